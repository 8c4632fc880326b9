// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { CurrentReading, NormalizeOptions, PickedWord } from '../core/check/check-types';
import type { RelayRequest, RelayResponse, WordDict } from '../core/base/bridge-types';
import { FakeNative } from '../testing/fake-native';
import { fakeBridge, relayAnswer, testContext } from '../testing/test-page';
import { normalizeAnswer } from '../../tests/peers/readings.mjs';
import { dictSection } from './dict-section';
import { checkSection } from '../check/check-section';
import { accountSection } from '../account/account-section';
import { recheckStoppedText } from '../core/dict/page-texts';

const learnt: WordDict[] = [{ id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] }];

/** A page whose check turns the reading at [3, 5) from かんき into さむけ; `picked` after the check. */
function page(opts: { checkFails?: boolean; picked?: PickedWord | null } = {}) {
  const native = new FakeNative();
  const ctx = testContext(fakeBridge({}, native));
  dictSection.install(ctx);
  const order: string[] = [];
  let reading: CurrentReading = { reading: 'かんき', source: 'zel' };
  Object.assign(ctx.seams.records, {
    currentReading: vi.fn(() => reading),
    recordCorrection: vi.fn(async () => void order.push('record')),
  });
  ctx.seams.check.checkWithCosts = vi.fn(async () => {
    order.push(`check with ${native.dicts.dicts[0]!.entries.length} words`);
    if (opts.checkFails) throw new Error('SoruMika API 402: daily cap reached');
    reading = { reading: 'さむけ', source: 'user_fixed' };
    return { result: { decisions: [], sites: [], tokens: [], chunks: [], warnings: [] } as never, cost: '・上位の AI 入力 10・出力 2 トークン（$0.0010）' };
  });
  Object.assign(ctx.seams.view, {
    pickRange: vi.fn((b: number, e: number) => void order.push(`pick ${b}-${e}`)),
    renderView: vi.fn(() => void order.push('view')),
    renderPicked: vi.fn(() => void order.push('panel')),
    pickedWord: vi.fn(() => (opts.picked === undefined ? { surface: '寒気', begin: 3, end: 5, reading: 'さむけ！' } : opts.picked)),
  });
  return { ctx, native, order };
}

describe('applyDictChange', () => {
  it('stores, checks, picks the span again, redraws and records the learnt correction', async () => {
    const { ctx, native, order } = page();
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).resolves.toEqual({
      reading: 'さむけ！',
      cost: '・上位の AI 入力 10・出力 2 トークン（$0.0010）',
    });
    expect(native.dicts.dicts).toEqual(learnt);
    expect(order).toEqual(['check with 1 words', 'pick 3-5', 'view', 'panel', 'record']);
    expect(ctx.seams.records.recordCorrection).toHaveBeenCalledWith(3, 5, { reading: 'かんき', source: 'zel' }, 'さむけ', 'learn');
  });

  it('without a how records nothing, and answers the reading at the span when nothing is picked', async () => {
    const { ctx, order } = page({ picked: null });
    expect((await ctx.seams.dict.applyDictChange(learnt, 3, 5)).reading).toBe('さむけ');
    expect(order).not.toContain('record');
  });

  it('a failed check keeps the stored dictionaries, records nothing and fails to the caller', async () => {
    const { ctx, native, order } = page({ checkFails: true });
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).rejects.toThrow('daily cap');
    expect(native.dicts.dicts).toEqual(learnt);
    expect(ctx.state.dicts).toEqual(learnt);
    expect(order).toEqual(['check with 1 words']);
  });

  it('a refused store checks nothing', async () => {
    const { ctx, native, order } = page();
    native.failing.userdictSet = 'dictionary 0: bad reading';
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).rejects.toBe('dictionary 0: bad reading');
    expect(order).toEqual([]);
  });
});

/**
 * The re-check through the real check section against a relay that answers like the reading
 * stand-in: the estimate and the cost record are the check button's own seams.
 */
function spendingPage(opts: { mode: string; token?: boolean; estimateAnswer?: boolean }) {
  const native = new FakeNative();
  const sent: { text: string; options: NormalizeOptions }[] = [];
  const http = vi.fn(async (req: RelayRequest): Promise<RelayResponse> => {
    const body = JSON.parse(req.body ?? 'null') as { text: string; options: NormalizeOptions };
    sent.push(body);
    return relayAnswer(200, normalizeAnswer(body));
  });
  const ctx = testContext(fakeBridge({ http, tokenStatus: async () => opts.token ?? true }, native));
  ctx.seams.welcome.showWelcome = vi.fn();
  const confirmEstimate = vi.fn(async () => opts.estimateAnswer ?? true);
  const recordServiceCost = vi.fn(async () => '・上位の AI 入力 120・出力 8 トークン（$0.0031）');
  Object.assign(ctx.seams.costs, { confirmEstimate, recordServiceCost });
  Object.assign(ctx.seams.records, { recordCorrection: vi.fn(async () => {}) });
  accountSection.install(ctx);
  checkSection.install(ctx);
  dictSection.install(ctx);
  const text = '今朝は寒気がする。';
  ctx.el.editor.value = text;
  ctx.setText(text);
  ctx.el.mode.value = opts.mode;
  return { ctx, native, sent, confirmEstimate, recordServiceCost };
}

describe('the re-check after a dictionary change spends like the check button', () => {
  it.each([
    ['careful', true],
    ['max', true],
    ['standard', false],
  ])('in %s (estimate asked: %s) records the service cost and answers its message part', async (mode, estimated) => {
    const page = spendingPage({ mode });
    const outcome = await page.ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn');
    expect(page.confirmEstimate).toHaveBeenCalledTimes(estimated ? 1 : 0);
    expect(page.sent.length).toBeGreaterThan(0);
    expect(page.sent.at(-1)!.options.user_entries).toEqual([{ surface: '寒気', fixed: 'さむけ' }]);
    expect(page.recordServiceCost).toHaveBeenCalledTimes(1);
    const [answers, kind] = page.recordServiceCost.mock.calls[0] as unknown as [unknown[], string];
    expect(kind).toBe('check');
    expect(answers).toEqual(page.ctx.state.checked!.chunks.map((chunk) => chunk.response));
    expect(outcome.cost).toBe('・上位の AI 入力 120・出力 8 トークン（$0.0031）');
  });

  it.each([
    ['a declined estimate', { mode: 'careful', estimateAnswer: false }],
    ['a missing sign-in', { mode: 'careful', token: false }],
  ])('%s keeps the stored dictionary, sends nothing, records nothing and says so', async (_, opts) => {
    const page = spendingPage(opts);
    await expect(page.ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).rejects.toThrow(recheckStoppedText);
    expect(page.native.dicts.dicts).toEqual(learnt);
    expect(page.sent).toEqual([]);
    expect(page.recordServiceCost).not.toHaveBeenCalled();
    expect(page.ctx.seams.records.recordCorrection).not.toHaveBeenCalled();
  });
});
