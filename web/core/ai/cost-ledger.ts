// The cost ledger on the page: newest record first, at most 5000.
import type { CostRecord } from '../base/bridge-types';

export const ledgerMax = 5000;
const fileMax = 128;

export const defaultLimitUsd = 0.1;

/** A new list with the record first (its file name cut to 128 characters), then the others. */
export function addCostRecord(records: readonly CostRecord[], record: CostRecord): CostRecord[] {
  const file = Array.from(record.file).slice(0, fileMax).join('');
  return [{ ...record, file }, ...records].slice(0, ledgerMax);
}
