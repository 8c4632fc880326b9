// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CostRecord } from '../core/base/bridge-types';
import type { CheckResult, NormalizeResponse } from '../core/check/check-types';
import { FakeNative, type Answer } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { answers, errors } from '../../tests/peers/openai.mjs';
import { costsOf, costsSection } from './costs-section';
import { costsToCsv } from '../core/ai/cost-texts';
import { keyClearedText, keySavedText, keyStopText, keyStoredText, noKeyText, noticeText } from './own-key';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const secret = 'sk-proj-abcdefghijklmnopqrstuvwxyz0123456789';

/** The stand-in's answer to an `aiRequest`, as the native relay hands it over. */
function standIn(answer: { status: number; headers?: Record<string, string>; body: string }): Answer {
  return {
    ok: {
      status: answer.status,
      content_type: answer.headers?.['content-type'] ?? null,
      body_base64: btoa(String.fromCharCode(...new TextEncoder().encode(answer.body))),
    },
  };
}

async function page(native = new FakeNative()) {
  const ctx = testContext(fakeBridge({}, native));
  const confirmDialog = vi.fn(async () => true);
  const confirmSend = vi.fn(async () => true);
  Object.assign(ctx, { confirmDialog, confirmSend });
  costsSection.install(ctx);
  await flush();
  return { ctx, native, confirmDialog, confirmSend, el: ctx.el };
}

beforeEach(() => localStorage.clear());

describe('the key box', () => {
  it('shows that no key is stored and keeps the box closed', async () => {
    const { el } = await page();
    expect(el.aiKeyState.textContent).toBe(noKeyText);
    expect((document.getElementById('ai-key-box') as HTMLDetailsElement).open).toBe(false);
    expect(el.proofread.textContent).toBe('AI に校閲させる');
  });

  it('saves a key, empties the input, shows the notice once and never puts the key on the page', async () => {
    const { ctx, el, native, confirmDialog } = await page();
    for (const round of [1, 2]) {
      el.aiKey.value = `  ${secret}\n`;
      el.aiKeySave.click();
      await flush();
      await flush();
      expect(native.aiKey).toBe(secret);
      expect(el.aiKey.value).toBe('');
      expect(el.settingsMessage.textContent).toBe(keySavedText);
      expect(confirmDialog).toHaveBeenCalledTimes(1);
      expect(round === 1 || localStorage.getItem('sorumika.aiNoticed') === '1').toBe(true);
    }
    expect(confirmDialog).toHaveBeenCalledWith(noticeText, { title: '自分の OpenAI の鍵', ok: 'わかりました', cancel: '閉じる' });
    expect(el.aiKeyState.textContent).toBe(keyStoredText);
    expect((document.getElementById('ai-key-box') as HTMLDetailsElement).open).toBe(true);
    expect(el.proofread.textContent).toBe('あなたの OpenAI に校閲させる');
    expect(ctx.seams.ai.ownKeyStored()).toBe(true);
    expect(document.documentElement.outerHTML).not.toContain('abcdefghijklmnop');
    expect(JSON.stringify(localStorage)).not.toContain('abcdefghijklmnop');
  });

  it('shows the refusal of a key of the wrong form, keeps the stored key and still empties the input', async () => {
    const native = new FakeNative();
    native.aiKey = secret;
    const { el, confirmDialog } = await page(native);
    el.aiKey.value = 'not-a-key';
    el.aiKeySave.click();
    await flush();
    await flush();
    expect(el.settingsMessage.textContent).toMatch(/^OpenAI の鍵は sk- で始まります/);
    expect(native.aiKey).toBe(secret);
    expect(el.aiKey.value).toBe('');
    expect(confirmDialog).not.toHaveBeenCalled();
  });

  it('clears the key', async () => {
    const native = new FakeNative();
    native.aiKey = secret;
    const { el, ctx } = await page(native);
    expect(ctx.seams.ai.usesOwnOpenAi('careful')).toBe(true);
    el.aiKeyClear.click();
    await flush();
    await flush();
    expect([native.aiKey, el.settingsMessage.textContent, el.aiKeyState.textContent]).toEqual([null, keyClearedText, noKeyText]);
    expect(ctx.seams.ai.usesOwnOpenAi('careful')).toBe(false);
  });

  it('counts a failing secret store as no key', async () => {
    const native = new FakeNative();
    native.failing.aiKeyStatus = 'the keyring is locked';
    const { el, ctx } = await page(native);
    expect(el.aiKeyState.textContent).toBe(noKeyText);
    expect(ctx.seams.ai.ownKeyStored()).toBe(false);
  });

  it('keeps the model choice and replaces an unknown stored one by the default', async () => {
    localStorage.setItem('sorumika.aiModel', 'gpt-4o');
    const { el } = await page();
    expect(el.aiModel.value).toBe('gpt-6-luna');
    el.aiModel.value = 'gpt-6-astra';
    el.aiModel.dispatchEvent(new Event('change'));
    expect(localStorage.getItem('sorumika.aiModel')).toBe('gpt-6-astra');
    expect(el.settingsMessage.textContent).toBe('OpenAI のモデル: GPT-6 Astra（高い。入力 $10・出力 $50）');
  });

  it.each([
    ['careful', false, true],
    ['max', false, true],
    ['standard', false, false],
    ['max', true, false],
  ])('uses the own key in %s (local %s): %s', async (mode, local, uses) => {
    const native = new FakeNative();
    native.aiKey = secret;
    const { ctx, el } = await page(native);
    el.dictionary.value = local ? 'kindai_bungo' : 'modern';
    expect(ctx.seams.ai.usesOwnOpenAi(mode)).toBe(uses);
  });
});

/** A check result of one chunk whose answer carries `n` AI questions of one site each. */
function checkResult(n: number): CheckResult {
  const response = {
    decisions: Array.from({ length: n }, (_, i) => ({
      site_id: `s${i}`,
      entry_id: 'h',
      surface: '今日',
      begin: i * 6,
      end: i * 6 + 2,
      reading: 'きょう',
      source: 'zel',
      confidence: 0.9,
      probabilities: null,
      tokenizer_reading: 'きょう',
      changed_from_tokenizer: false,
      latency_ms: 1,
    })),
    sites: [],
    outputs: {},
    llm_requests: Array.from({ length: n }, (_, i) => ({
      paragraph: '今日は晴れ',
      sites: [{ site_id: `s${i}`, begin: 0, end: 2, surface: '今日', candidates: [{ key: 'a', reading: 'こんにち', description: '' }, { key: 'b', reading: 'きょう', description: '' }], copies: [] }],
    })),
    meta: { degraded: false, warnings: [] },
  } as NormalizeResponse;
  return {
    chunks: [{ offset: 0, response }],
    decisions: response.decisions.map((d) => ({ ...d })),
    sites: [],
    tokens: [],
    degraded: false,
    warnings: [],
  };
}

describe('the own-key pass of a check', () => {
  async function ownKeyPage(answer: (call: number, body: unknown) => Answer) {
    const native = new FakeNative();
    native.aiKey = secret;
    let calls = 0;
    native.aiAnswer = (kind, body) => answer(calls++, { kind, ...(JSON.parse(body ?? 'null') as object) });
    const found = await page(native);
    found.el.mode.value = 'careful';
    return found;
  }

  it('writes the answers as "openai" decisions, records the cost and leaves the note', async () => {
    const { ctx, el } = await ownKeyPage((_, body) => standIn(answers.completed({ json: () => body })));
    const result = checkResult(3);
    await ctx.seams.ai.askOwnOpenAi(result);
    expect(result.decisions.map((d) => [d.source, d.reading, d.confidence, d.changed_from_tokenizer])).toEqual(
      Array(3).fill(['openai', 'こんにち', null, true]),
    );
    const record = ctx.state.costRecords[0]!;
    expect(record).toMatchObject({ kind: 'check', mode: 'careful/openai', claude_calls: 3, zel_questions: 0 });
    expect(record.input_tokens).toBeGreaterThan(0);
    expect(ctx.seams.ai.ownAiNote()).toMatch(/^・あなたの OpenAI が 3 語を決めました・OpenAI 入力 [\d,]+・出力 [\d,]+ トークン（\$0\.\d{4}）$/);
    expect(el.progress.textContent).toBe('');
  });

  it('tells why the rest kept the service reading when the key is refused', async () => {
    const { ctx } = await ownKeyPage((n, body) => (n === 0 ? standIn(errors.badKey(secret)) : standIn(answers.completed({ json: () => body }))));
    const result = checkResult(1);
    await ctx.seams.ai.askOwnOpenAi(result);
    expect(result.decisions[0]!.source).toBe('zel');
    expect(ctx.seams.ai.ownAiNote()).toBe(`・あなたの OpenAI が 0 語を決めました${keyStopText}`);
    expect(ctx.state.costRecords).toEqual([]);
  });

  it('asks nothing, records nothing and leaves no note for a result without questions', async () => {
    const { ctx, native } = await ownKeyPage((_, body) => standIn(answers.completed({ json: () => body })));
    await ctx.seams.ai.askOwnOpenAi(checkResult(2));
    expect(ctx.seams.ai.ownAiNote()).not.toBe('');
    const calls = native.callsOf('aiRequest').length;
    await ctx.seams.ai.askOwnOpenAi(checkResult(0));
    expect(ctx.seams.ai.ownAiNote()).toBe('');
    expect(native.callsOf('aiRequest')).toHaveLength(calls);
    expect(ctx.state.costRecords).toHaveLength(1);
  });
});

const rec = (at: string, over: Partial<CostRecord> = {}): CostRecord => ({
  at,
  kind: 'check',
  file: '猫.txt',
  mode: 'careful',
  claude_calls: 1,
  input_tokens: 1200,
  cache_read_tokens: 100,
  output_tokens: 40,
  usd: 0.002,
  estimate_usd: null,
  estimate_max_usd: null,
  zel_questions: 2,
  ...over,
});

describe('the cost page', () => {
  function ledger() {
    const now = new Date();
    const thisMonth = Array.from({ length: 60 }, (_, i) => rec(new Date(now.getTime() - i * 1000).toISOString()));
    const old = [rec('2020-03-05T10:00:00.000Z', { mode: 'max/openai', estimate_usd: 0.001, estimate_max_usd: 0.004 }), rec('not a time')];
    const native = new FakeNative();
    native.costs = { records: [...thisMonth, ...old], broken: false };
    return native;
  }

  async function costPage(native = ledger()) {
    const found = await page(native);
    found.ctx.state.costRecords = native.costs.records;
    found.ctx.seams.costs.renderCosts();
    return found;
  }

  const rows = () => [...document.querySelectorAll('#cost-table tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent));

  it('shows at most 50 rows, filters by month and labels the own-key records', async () => {
    const { el } = await costPage();
    expect(rows()).toHaveLength(50);
    expect([...el.costFilter.options].map((o) => o.value)).toEqual(expect.arrayContaining(['all', '2020-03', 'not a t']));
    expect(el.costMonth.textContent).toMatch(/^今月（\d{4}-\d{2}）: 上位の AI 60 回・入力 72,000（うちキャッシュから 6,000）・出力 2,400 トークン・\$0\.12・Zel 120 回$/);
    el.costFilter.value = '2020-03';
    el.costFilter.dispatchEvent(new Event('change'));
    expect(rows()).toEqual([[expect.any(String), '読みを確かめる（あなたの OpenAI）', '猫.txt', '1 回', '1,200（100）', '40', '$0.0020', '$0.0010／$0.0040', '2 回']]);
    expect([...document.querySelectorAll('#cost-table tbody td')].map((td) => td.className)).toEqual(['', '', '', 'num', 'num', 'num', 'num', 'num', 'num']);
    el.costFilter.value = 'not a t';
    el.costFilter.dispatchEvent(new Event('change'));
    expect(rows()[0]![0]).toBe('not a time');
    expect(rows()[0]![7]).toBe('—');
  });

  it('hides the table when there is nothing to show', async () => {
    const native = new FakeNative();
    const { el } = await costPage(native);
    expect([el.costTable.hidden, el.costEmpty.hidden]).toEqual([true, false]);
    expect(el.costMonth.textContent).toMatch(/^今月（\d{4}-\d{2}）: まだ使っていません$/);
  });

  it.each([
    ['0', '0.1', '$0.10'],
    ['-3', '0.1', '$0.10'],
    ['たくさん', '0.1', '$0.10'],
    ['0.5', '0.5', '$0.50'],
  ])('saves the limit %s as %s', async (typed, stored, shown) => {
    const { el, ctx } = await costPage(new FakeNative());
    el.costLimit.value = typed;
    el.costSave.click();
    expect([localStorage.getItem('sorumika.costLimitUsd'), el.costLimit.value, ctx.state.limitUsd]).toEqual([stored, stored, Number(stored)]);
    expect(el.settingsMessage.textContent).toBe(`費用の上限を ${shown} にしました`);
  });

  it('exports every record, not only the month shown, as "AI の費用.csv"', async () => {
    const native = ledger();
    const { el, ctx } = await costPage(native);
    el.costFilter.value = '2020-03';
    el.costFilter.dispatchEvent(new Event('change'));
    el.costsCsv.click();
    await flush();
    expect(native.savedTexts).toEqual([{ name: 'AI の費用.csv', text: costsToCsv(ctx.state.costRecords) }]);
    expect(el.settingsMessage.textContent).toBe('費用の記録を書き出しました');
    native.saveTextAnswer = false;
    el.costsCsv.click();
    await flush();
    expect(el.settingsMessage.textContent).toBe('');
    native.failing.saveText = '書き込めませんでした: 容量が足りません';
    el.costsCsv.click();
    await flush();
    expect(el.settingsMessage.textContent).toBe('書き込めませんでした: 容量が足りません');
  });

  it('clears everything only on the second click', async () => {
    const native = ledger();
    const { el, ctx } = await costPage(native);
    el.costsClear.click();
    await flush();
    expect([el.costsClear.dataset['sure'], el.costsClear.textContent]).toEqual(['1', '本当に全部消す']);
    expect(native.callsOf('costsSet')).toHaveLength(0);
    el.costsClear.click();
    await flush();
    expect(native.callsOf('costsSet').map((c) => c.args[0])).toEqual([[]]);
    expect([el.costsClear.dataset['sure'], el.costsClear.textContent]).toEqual([undefined, '全部消す']);
    expect(ctx.state.costRecords).toEqual([]);
    expect(native.costs.records).toEqual([]);
    expect(el.settingsMessage.textContent).toBe('費用の記録を全部消しました');
    expect(el.costTable.hidden).toBe(true);
  });

  it('shows a failed clear and keeps the records', async () => {
    const native = ledger();
    native.costsSetError = 'Permission denied';
    const { el, ctx } = await costPage(native);
    el.costsClear.click();
    el.costsClear.click();
    await flush();
    expect(el.settingsMessage.textContent).toBe('Permission denied');
    expect(ctx.state.costRecords).toHaveLength(62);
  });
});

describe('the estimate and the busy guard', () => {
  it('drops an estimate whose action ended without a record', async () => {
    const { ctx } = await page();
    costsOf(ctx).setPendingEstimate({ expected: 0.01, max: 0.02 });
    await ctx.runBusy('読みを確かめています…', async () => {
      throw new Error('API が 500 を返しました');
    });
    expect(costsOf(ctx).pendingEstimate()).toBeNull();
  });

  it('reads the limit from storage at start', async () => {
    localStorage.setItem('sorumika.costLimitUsd', '0.25');
    const ctx = testContext(fakeBridge());
    localStorage.setItem('sorumika.costLimitUsd', '0.25');
    costsSection.install(ctx);
    expect(ctx.state.limitUsd).toBe(0.25);
  });
});

describe('the cost page', () => {
  it('tells where the tokens of each kind of row come from and where to check the bill, for both AIs', async () => {
    const { ctx } = await page();
    const note = ctx.doc.querySelector('[data-page="cost"] #cost-month')!.previousElementSibling!.textContent!;
    expect(note).toMatch(/上位の AI の行は Anthropic/);
    expect(note).toMatch(/「あなたの OpenAI」の行は OpenAI/);
    expect(note).toMatch(/Anthropic の Console/);
    expect(note).toMatch(/OpenAI の Usage/);
  });
});
