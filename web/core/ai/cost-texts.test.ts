import { readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { CostRecord } from '../base/bridge-types';
import type { EstimateResponse } from '../check/check-types';
import {
  costMonths,
  costsToCsv,
  estimateSummary,
  formatCount,
  formatUsd,
  monthOf,
  monthSummary,
  overLimit,
  ownKeySummary,
  parseCostLimit,
  plainDecimal,
  previousMonth,
  rangeEstimateSummary,
} from './cost-texts';

export const record = (over: Partial<CostRecord> = {}): CostRecord => ({
  at: '2026-12-17T10:00:00.000Z',
  kind: 'check',
  file: '',
  mode: 'careful',
  claude_calls: 0,
  input_tokens: 0,
  cache_read_tokens: 0,
  output_tokens: 0,
  usd: 0,
  estimate_usd: null,
  estimate_max_usd: null,
  zel_questions: 0,
  ...over,
});

describe('formats', () => {
  it.each([
    [null, '不明'],
    [0, '$0.0000'],
    [0.004, '$0.0040'],
    [0.00006, '$0.0001'],
    [0.01, '$0.01'],
    [0.5, '$0.50'],
    [12.345, '$12.35'],
  ])('formatUsd(%s) is %s', (usd, text) => expect(formatUsd(usd)).toBe(text));

  it.each([
    [null, '不明'],
    [0, '0'],
    [999, '999'],
    [1234567, '1,234,567'],
  ])('formatCount(%s) is %s', (n, text) => expect(formatCount(n)).toBe(text));

  it.each([
    [5e-7, '0.0000005'],
    [1.5e-10, '0.00000000015'],
    [0.00006, '0.00006'],
    [1e21, '1000000000000000000000'],
    [0.1, '0.1'],
    [42, '42'],
    [null, ''],
  ])('plainDecimal(%s) is %s', (n, text) => {
    expect(plainDecimal(n)).toBe(text);
    if (n !== null) expect(Number(plainDecimal(n))).toBe(n);
  });
});

describe('the limit', () => {
  it.each([
    ['0', 0.1],
    ['-1', 0.1],
    ['abc', 0.1],
    ['', 0.1],
    [null, 0.1],
    ['Infinity', 0.1],
    ['0.5', 0.5],
    [' 2 ', 2],
  ])('parseCostLimit(%j) is %s', (text, limit) => expect(parseCostLimit(text)).toBe(limit));

  it.each([
    [0.1, 0.1, false],
    [0.11, 0.1, true],
    [null, 0.1, true],
    [0, 0.1, false],
  ])('overLimit(%s, %s) is %s', (cost, limit, over) => expect(overLimit(cost, limit)).toBe(over));
});

describe('months', () => {
  it.each([
    ['2026-01', '2025-12'],
    ['2026-12', '2026-11'],
    ['2026-10', '2026-09'],
  ])('before %s is %s', (month, before) => expect(previousMonth(month)).toBe(before));

  it('takes the local month of a time and the first 7 characters of anything else', () => {
    const at = new Date(2026, 4, 31, 23, 30);
    expect(monthOf(at.toISOString())).toBe('2026-05');
    expect(monthOf('2025-08-01T00:00:00')).toBe('2025-08');
    expect(monthOf('sometime 2024')).toBe('sometim');
    expect(costMonths([record({ at: '2026-11-02T00:00:00' }), record({ at: '2026-12-02T00:00:00' }), record({ at: '2026-11-20T00:00:00' })])).toEqual(['2026-12', '2026-11']);
  });

  it('sums a month and tells apart the records without a cost', () => {
    const records = [
      record({ at: '2026-12-01T10:00:00', claude_calls: 3, input_tokens: 12345, cache_read_tokens: 1000, output_tokens: 2000, usd: 0.5, zel_questions: 7 }),
      record({ at: '2026-12-02T10:00:00', claude_calls: 1, input_tokens: 5, output_tokens: 5, usd: null, zel_questions: 1 }),
      record({ at: '2026-11-02T10:00:00', claude_calls: 9, usd: 9 }),
    ];
    expect(monthSummary(records, '2026-12', '今月')).toBe(
      '今月（2026-12）: 上位の AI 4 回・入力 12,350（うちキャッシュから 1,000）・出力 2,005 トークン・$0.50（ほかに費用の分からない 1 件）・Zel 8 回',
    );
    expect(monthSummary(records, '2026-10', '先月')).toBe('先月（2026-10）: まだ使っていません');
  });
});

describe('costsToCsv', () => {
  it('writes the header alone for an empty ledger', () => {
    expect(costsToCsv([])).toBe(
      '日時,したこと,原稿,段階,上位の AI の回数,入力トークン,うちキャッシュから,出力トークン,費用（USD）,見積もりの目安（USD）,見積もりの上限（USD）,Zel に問うた回数\n',
    );
  });

  it('matches the golden file: quotes, commas, line feeds, nulls and small decimals', () => {
    const records = [
      record({ file: '"吾輩",猫.txt', mode: 'careful/openai', claude_calls: 2, input_tokens: 1200, cache_read_tokens: 200, output_tokens: 60, usd: 5e-7, estimate_usd: 0.00006, estimate_max_usd: 0.0021 }),
      record({ kind: 'synth', file: '一行目\n二行目', mode: 'max', usd: null, zel_questions: 12 }),
      record({ at: '2026-09-01T00:00:00', kind: 'carried', mode: '', claude_calls: 3, input_tokens: 10, output_tokens: 20, usd: 0.25 }),
    ];
    const file = new URL('../../../tests/fixtures/costs.csv', import.meta.url);
    const text = costsToCsv(records);
    if (process.env.UPDATE_FIXTURES === '1') writeFileSync(file, text);
    expect(text).toBe(readFileSync(file, 'utf8'));
    expect(text.split('\n')).toHaveLength(records.length + 3); // the second file name holds a line feed
  });
});

const estimate = (over: Partial<EstimateResponse> = {}): EstimateResponse => ({
  mode: 'careful',
  sites: 10,
  without_ai: 0,
  cached: 0,
  zel: { sites: 10, calls: 10 },
  claude: null,
  warnings: [],
  ...over,
});

describe('estimate summaries', () => {
  it.each([
    [estimate({ zel: null }), '見積もり: Zel なし（上位の AI は使わない）'],
    [estimate({ cached: 3 }), '見積もり: Zel 10 箇所・キャッシュ 3（上位の AI は使わない）'],
    [
      estimate({
        claude: {
          model: 'm',
          sites_max: 10,
          sites_expected: 3,
          calls_max: 10,
          output_tokens_expected: 120,
          output_tokens_max: 4000,
          input_tokens_max: 6000,
          input_tokens_expected: 1800,
          cost_expected_usd: 0.0012,
          cost_max_usd: null,
          output_basis: 'default',
        },
      }),
      '見積もり: Zel 10 箇所・上位の AI 最大 10 箇所（目安 3）、入力 6,000 トークン・出力 目安 120（上限 4,000）、費用 目安 $0.0012（上限 不明）',
    ],
  ])('service estimate %#', (answer, text) => expect(estimateSummary(answer)).toBe(text));

  it('own-key estimate names the paragraphs and the user’s bill', () => {
    const count = { calls: 2, sites_max: 5, sites_expected: 2, input_tokens: 12000, cost_expected: 0.0013, cost_max: 0.0053 };
    expect(ownKeySummary(estimate(), count)).toBe(
      '見積もり: Zel 10 箇所・あなたの OpenAI 最大 5 箇所（目安 2）・2 段落、入力 12,000 トークン、費用 目安 $0.0013（上限 $0.0053。あなたの OpenAI の請求）',
    );
    expect(ownKeySummary(estimate({ zel: null }), { ...count, input_tokens: null, cost_expected: null, cost_max: null })).toBe(
      '見積もり: Zel なし・あなたの OpenAI 最大 5 箇所（目安 2）・2 段落、入力 不明 トークン、費用 目安 不明（上限 不明。あなたの OpenAI の請求）',
    );
  });

  it.each([
    [{ zel: { status: 'would_ask', candidates: ['a', 'b'], cached: true }, claude: { status: 'would_ask', cached: true } }, 'Zel: 候補 2 個（キャッシュから答える） / 上位の AI: キャッシュから答える（費用 0）'],
    [{ zel: { status: 'cut_token' }, claude: { status: 'key_rejected' } }, 'Zel: 範囲が語の途中で切れているので候補を作れない / 上位の AI: 鍵が使えない'],
    [{ zel: { status: 'no_readings' }, claude: { status: 'not_configured' } }, 'Zel: 候補を作れない（読みの無い部分か、読みが 1 つ） / 上位の AI: なし'],
    [{ zel: { status: 'not_configured' }, claude: null }, 'Zel: なし'],
    [
      { zel: { status: 'error' }, claude: { status: 'would_ask', input_tokens: 1500, output_tokens_expected: 40, output_tokens_max: 1024, cost_expected_usd: 0.001, cost_max_usd: 0.02 } },
      '上位の AI: 入力 1,500 トークン・出力 目安 40（上限 1,024）、費用 目安 $0.0010（上限 $0.02）',
    ],
  ])('range estimate %#', (answer, text) => expect(rangeEstimateSummary(answer)).toBe(text));
});
