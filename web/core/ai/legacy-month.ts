// The month total that earlier page versions kept in local storage, carried into the ledger once.
import type { CostRecord } from '../base/bridge-types';

export const legacyMonthKey = 'sorumika.claudeMonth';

/** `month` (YYYY-MM) and `usd` are checked; the other members are taken as they are. */
export interface LegacyMonth {
  month: string;
  usd: number;
  calls?: number;
  input_tokens?: number;
  output_tokens?: number;
}

export function parseLegacyMonth(text: string | null): LegacyMonth | null {
  if (text === null || text === '') return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { month, usd } = value as { month?: unknown; usd?: unknown };
  return typeof month === 'string' && typeof usd === 'number' ? (value as LegacyMonth) : null;
}

export function carriedRecord(legacy: LegacyMonth): CostRecord {
  return {
    at: `${legacy.month}-01T00:00:00`,
    kind: 'carried',
    file: '',
    mode: '',
    claude_calls: legacy.calls as number,
    input_tokens: legacy.input_tokens as number,
    cache_read_tokens: 0,
    output_tokens: legacy.output_tokens as number,
    usd: legacy.usd,
    estimate_usd: null,
    estimate_max_usd: null,
    zel_questions: 0,
  };
}
