import { describe, expect, it } from 'vitest';
import { carriedRecord, parseLegacyMonth } from './legacy-month';
import { addCostRecord } from './cost-ledger';
import type { CostRecord } from '../base/bridge-types';

describe('parseLegacyMonth', () => {
  it.each([
    ['null', null, null],
    ['empty text', '', null],
    ['not JSON', '{month', null],
    ['JSON null', 'null', null],
    ['month not a string', '{"month":202511,"usd":1}', null],
    ['usd not a number', '{"month":"2025-11","usd":"1"}', null],
  ])('%s gives null', (_, text, value) => {
    expect(parseLegacyMonth(text)).toBe(value);
  });

  it('gives the object unchanged, other members unchecked', () => {
    expect(parseLegacyMonth('{"month":"2025-11","usd":1.5,"calls":"3","extra":true}'))
      .toEqual({ month: '2025-11', usd: 1.5, calls: '3', extra: true });
  });
});

describe('carriedRecord and addCostRecord', () => {
  it('makes a carried record for the first day of the month', () => {
    expect(carriedRecord({ month: '2025-11', usd: 1.25, calls: 3, input_tokens: 100, output_tokens: 50 })).toEqual({
      at: '2025-11-01T00:00:00',
      kind: 'carried',
      file: '',
      mode: '',
      claude_calls: 3,
      input_tokens: 100,
      cache_read_tokens: 0,
      output_tokens: 50,
      usd: 1.25,
      estimate_usd: null,
      estimate_max_usd: null,
      zel_questions: 0,
    });
  });

  it('puts the record first, cuts its file name to 128 characters and the ledger to 5000', () => {
    const old = carriedRecord({ month: '2025-10', usd: 0, calls: 1, input_tokens: 0, output_tokens: 0 });
    const ledger: CostRecord[] = Array.from({ length: 5000 }, () => old);
    const record: CostRecord = { ...old, kind: 'check', file: '𠮷'.repeat(130) };
    const added = addCostRecord(ledger, record);
    expect(added).toHaveLength(5000);
    expect(added[0]?.file).toBe('𠮷'.repeat(128));
    expect(added[0]?.kind).toBe('check');
    expect(ledger).toHaveLength(5000);
  });
});
