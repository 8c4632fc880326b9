import { describe, expect, it, vi } from 'vitest';
import type { CostRecord } from '../base/bridge-types';
import type { EstimateResponse, NormalizeResponse } from '../check/check-types';
import { createCostAccounting, type CostDeps } from './cost-accounting';
import type { OwnKeyCount } from './cost-texts';

const claude = (max: number | null, expected: number | null = 0.001) => ({
  model: 'm',
  sites_max: 4,
  sites_expected: 1,
  calls_max: 4,
  output_tokens_expected: 40,
  output_tokens_max: 160,
  input_tokens_max: 2400,
  input_tokens_expected: 600,
  cost_expected_usd: expected,
  cost_max_usd: max,
  output_basis: 'default' as const,
});
const estimate = (over: Partial<EstimateResponse> = {}): EstimateResponse => ({
  mode: 'careful',
  sites: 4,
  without_ai: 0,
  cached: 0,
  zel: { sites: 4, calls: 4 },
  claude: null,
  warnings: [],
  ...over,
});
const clientLlm = (sitesMax: number) => ({ sites_max: sitesMax, sites_expected: 1, calls_max: sitesMax, requests: [] });
const count = (max: number | null, sitesMax = 4): OwnKeyCount => ({
  calls: 2,
  sites_max: sitesMax,
  sites_expected: 1,
  input_tokens: max === null ? null : 1000,
  cost_expected: max === null ? null : max / 2,
  cost_max: max,
});

function setUp(over: Partial<CostDeps> = {}, records: CostRecord[] = []) {
  const slots = { costRecords: records, limitUsd: 0.1 };
  const messages: string[] = [];
  const writes: CostRecord[][] = [];
  const deps: CostDeps = {
    bridge: {
      costsSet: vi.fn(async (list: CostRecord[]) => {
        writes.push(list);
        return structuredClone(list);
      }),
    },
    slots,
    fileName: () => '猫.txt',
    isLocal: () => false,
    mode: () => 'careful',
    showMessage: (text) => void messages.push(text),
    confirmSend: vi.fn(async () => true),
    renderCosts: vi.fn(),
    estimate: vi.fn(async () => estimate()),
    countOwn: vi.fn(async () => count(0.01)),
    now: () => new Date('2026-12-17T10:20:30.456Z'),
    ...over,
  };
  return { costs: createCostAccounting(deps), deps, slots, messages, writes };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('recordCost', () => {
  it('records a run with the estimate taken before it and answers the cost part', async () => {
    const { costs, slots, writes } = setUp();
    costs.setPendingEstimate({ expected: 0.002, max: 0.01 });
    const text = costs.recordCost('check', { calls: 3, input: 12000, cacheRead: 20000, output: 180, cost: 0.0013, zel: 0, ai: 'openai' });
    expect(text).toBe('・OpenAI 入力 12,000・出力 180 トークン（$0.0013）');
    expect(slots.costRecords[0]).toEqual({
      at: '2026-12-17T10:20:30.456Z',
      kind: 'check',
      file: '猫.txt',
      mode: 'careful/openai',
      claude_calls: 3,
      input_tokens: 12000,
      cache_read_tokens: 12000,
      output_tokens: 180,
      usd: 0.0013,
      estimate_usd: 0.002,
      estimate_max_usd: 0.01,
      zel_questions: 0,
    });
    expect(costs.pendingEstimate()).toBeNull();
    await settle();
    expect(writes).toHaveLength(1);
  });

  it.each([
    ['a check in the local mode', 'check', true, 'max', undefined, 'local'],
    ['proofreading', 'proofread', false, 'fast', 'openai', 'proofread/openai'],
    ['a synthesis', 'synth', false, 'max', undefined, 'max'],
  ] as const)('names the mode of %s', (_, kind, local, mode, ai, expected) => {
    const { costs, slots } = setUp({ isLocal: () => local, mode: () => mode });
    costs.recordCost(kind, { calls: 1, input: 1, cacheRead: 0, output: 1, cost: 0, zel: 0, ai });
    expect(slots.costRecords[0]!.mode).toBe(expected);
  });

  it('records only-Zel runs at $0 with no text, and nothing at all for an empty run while still dropping the estimate', () => {
    const { costs, slots } = setUp({ fileName: () => null });
    costs.setPendingEstimate({ expected: 1, max: 2 });
    expect(costs.recordCost('check', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 0 })).toBe('');
    expect(slots.costRecords).toEqual([]);
    expect(costs.pendingEstimate()).toBeNull();
    expect(costs.recordCost('check', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 5 })).toBe('');
    expect(slots.costRecords[0]).toMatchObject({ usd: 0, zel_questions: 5, file: '', estimate_usd: null });
  });

  it('cuts a long file name to 128 code points and lets the 5001st record push out the oldest', () => {
    const old = Array.from({ length: 5000 }, (_, i) => ({ ...({} as CostRecord), at: `old ${i}` }) as CostRecord);
    const { costs, slots } = setUp({ fileName: () => '𠮷'.repeat(200) }, old);
    costs.recordCost('synth', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 1 });
    expect(Array.from(slots.costRecords[0]!.file)).toHaveLength(128);
    expect(slots.costRecords).toHaveLength(5000);
    expect(slots.costRecords.at(-1)!.at).toBe('old 4998');
  });

  it('keeps a newer record when the answer of an earlier write arrives late', async () => {
    const answers: ((list: CostRecord[]) => void)[] = [];
    const { costs, slots } = setUp({
      bridge: { costsSet: (list: CostRecord[]) => new Promise<CostRecord[]>((resolve) => answers.push(() => resolve(structuredClone(list)))) },
    });
    costs.recordCost('check', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 1 });
    costs.recordCost('check', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 2 });
    answers[1]!([]);
    await settle();
    answers[0]!([]);
    await settle();
    expect(slots.costRecords.map((r) => r.zel_questions)).toEqual([2, 1]);
  });

  it('keeps the record in memory when the write fails, and sends it with the next write', async () => {
    let fail = true;
    const sent: CostRecord[][] = [];
    const { costs, slots } = setUp({
      bridge: {
        costsSet: async (list: CostRecord[]) => {
          sent.push(list);
          if (fail) throw 'disk full';
          return list;
        },
      },
    });
    costs.recordCost('check', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 1 });
    await settle();
    fail = false;
    costs.recordCost('check', { calls: 0, input: 0, cacheRead: 0, output: 0, cost: null, zel: 2 });
    await settle();
    expect(slots.costRecords).toHaveLength(2);
    expect(sent.at(-1)!.map((r) => r.zel_questions)).toEqual([2, 1]);
  });
});

const meta = (over: Partial<NormalizeResponse['meta']>) => ({ decisions: [], sites: [], outputs: {}, meta: { degraded: false, warnings: [], ...over } }) as NormalizeResponse;

describe('recordServiceCost', () => {
  it('sums the answers; one unknown cost makes the whole cost unknown', () => {
    const { costs, slots } = setUp();
    const text = costs.recordServiceCost(
      [
        meta({ escalations: 1, escalation_input_tokens: 1000, escalation_output_tokens: 40, escalation_cost_usd: 0.01, zel_calls: 3 }),
        meta({ escalations: 2, escalation_input_tokens: 2000, escalation_output_tokens: 80, escalation_cost_usd: null, zel_calls: 1 }),
        meta({ escalations: 0, escalation_input_tokens: 0, escalation_output_tokens: 0, escalation_cost_usd: 0.02, zel_calls: 0 }),
      ],
      'check',
    );
    expect(slots.costRecords[0]).toMatchObject({ claude_calls: 3, input_tokens: 3000, output_tokens: 120, usd: null, zel_questions: 4, cache_read_tokens: 0 });
    expect(text).toBe('・上位の AI 入力 3,000・出力 120 トークン（不明）');
  });

  it.each([
    [[{ credits_charged: 3, credits_left: 90 }, { credits_charged: 2, credits_left: 88 }], '・5 クレジット使いました（残り 88）'],
    [[{ credits_charged: 4 }], '・4 クレジット使いました（残り ?）'],
    [[{}], ''],
  ])('tells the credits charged %#', (metas, credits) => {
    const { costs } = setUp();
    const text = costs.recordServiceCost(metas.map((m) => meta({ zel_calls: 1, escalation_cost_usd: 0, ...m })), 'synth');
    expect(text).toBe(credits);
  });
});

describe('confirmEstimate', () => {
  it.each([
    ['fast', false],
    ['standard', false],
    ['max', true],
  ])('in %s with the local analyzer asks for no estimate', async (mode) => {
    const { costs, deps } = setUp({ isLocal: () => true, mode: () => mode });
    expect(await costs.confirmEstimate()).toBe(true);
    expect(deps.estimate).not.toHaveBeenCalled();
  });

  it.each(['fast', 'standard'])('in %s on the service asks for no estimate', async (mode) => {
    const { costs, deps } = setUp({ mode: () => mode });
    expect(await costs.confirmEstimate()).toBe(true);
    expect(deps.estimate).not.toHaveBeenCalled();
  });

  it.each([
    ['no higher AI', null, false, null],
    ['an upper cost equal to the limit', claude(0.1), false, { expected: 0.001, max: 0.1 }],
    ['one cent above the limit', claude(0.11), true, { expected: 0.001, max: 0.11 }],
    ['an unknown upper cost', claude(null), true, { expected: 0.001, max: null }],
  ])('with %s asks: %s', async (_, upper, asks, pending) => {
    const { costs, deps, messages } = setUp({ estimate: vi.fn(async () => estimate({ claude: upper })) });
    expect(await costs.confirmEstimate([{ begin: 0, end: 1, reading: 'あ' }])).toBe(true);
    expect(deps.estimate).toHaveBeenCalledWith([{ begin: 0, end: 1, reading: 'あ' }]);
    expect(vi.mocked(deps.confirmSend).mock.calls.length).toBe(asks ? 1 : 0);
    expect(costs.pendingEstimate()).toEqual(pending);
    expect(messages[0]).toBe('見積もっています…（AI には問いません）');
    if (asks) expect(vi.mocked(deps.confirmSend).mock.calls[0]![0]).toMatch(/\n\n費用の上限（\$0\.10）を超えるかもしれません。AI に送りますか？$/);
    else expect(messages.at(-1)).toMatch(/^見積もり: Zel 4 箇所/);
  });

  it.each([
    ['within the limit', count(0.05), false],
    ['over the limit', count(0.2), true],
    ['a failed count', count(null), true],
    ['no sites, even with an unknown cost', count(null, 0), false],
  ])('with the own key and %s asks: %s', async (_, counted, asks) => {
    const { costs, deps } = setUp({ estimate: vi.fn(async () => estimate({ claude: claude(5), client_llm: clientLlm(counted.sites_max) })), countOwn: vi.fn(async () => counted) });
    expect(await costs.confirmEstimate()).toBe(true);
    expect(vi.mocked(deps.confirmSend).mock.calls.length).toBe(asks ? 1 : 0);
    expect(costs.pendingEstimate()).toEqual({ expected: counted.cost_expected, max: counted.cost_max });
    if (asks) expect(vi.mocked(deps.confirmSend).mock.calls[0]![0]).toMatch(/あなたの OpenAI に送りますか？$/);
  });

  it('on a refusal sends nothing more, says so and drops the estimate, so no later record carries it', async () => {
    const { costs, slots, messages } = setUp({
      estimate: vi.fn(async () => estimate({ claude: claude(1) })),
      confirmSend: vi.fn(async () => false),
    });
    expect(await costs.confirmEstimate()).toBe(false);
    expect(messages.at(-1)).toMatch(/^やめました（何も送っていません）。見積もり: /);
    expect(costs.pendingEstimate()).toBeNull();
    costs.recordCost('range', { calls: 1, input: 10, cacheRead: 0, output: 1, cost: 0.001, zel: 0 });
    expect(slots.costRecords[0]).toMatchObject({ estimate_usd: null, estimate_max_usd: null });
  });

  it('forgets an earlier estimate before a check that needs none', async () => {
    const { costs } = setUp({ mode: () => 'fast' });
    costs.setPendingEstimate({ expected: 1, max: 1 });
    await costs.confirmEstimate();
    expect(costs.pendingEstimate()).toBeNull();
  });

  it('lets an estimate failure reach the caller', async () => {
    const { costs } = setUp({ estimate: vi.fn(async () => Promise.reject(new RangeError('the script is empty'))) });
    await expect(costs.confirmEstimate()).rejects.toThrow('the script is empty');
  });
});

describe('clearLedger', () => {
  it('empties the ledger, and on a failed write brings the records back', async () => {
    const old = [{ at: 'a' } as CostRecord, { at: 'b' } as CostRecord];
    let fail = true;
    const { costs, slots } = setUp({
      bridge: {
        costsSet: async (list: CostRecord[]) => {
          if (fail) throw 'read-only folder';
          return list;
        },
      },
    }, old);
    await expect(costs.clearLedger()).rejects.toBe('read-only folder');
    expect(slots.costRecords).toEqual(old);
    fail = false;
    await costs.clearLedger();
    expect(slots.costRecords).toEqual([]);
  });
});
