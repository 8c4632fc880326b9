// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnalysisToken, CheckResult } from '../core/check/check-types';
import { FakeNative, type Answer } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { answers } from '../../tests/peers/openai.mjs';
import { costsSection } from './costs-section';
import { createProofreading, proofreadSection } from './proofread-section';
import { proofTexts } from '../core/ai/proofread-run';
import { paragraphKey, proofParagraphs, proofWords } from '../core/ai/proof-paragraphs';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// Two lines: 今日は晴れ / 明日は雨。
const text = '今日は晴れ\n明日は雨。';
const token = (begin: number, end: number, reading: string): AnalysisToken => ({
  index: begin, surface: text.slice(begin, end), begin, end, reading, reading_raw: '', pos: [], dictionary_form: '', is_oov: false,
});
const tokens = [token(0, 2, 'きょう'), token(2, 3, 'は'), token(3, 5, 'はれ'), token(6, 8, 'あした'), token(8, 9, 'は'), token(9, 10, 'あめ'), token(10, 11, '。')];
const checked = (): CheckResult => ({ chunks: [], decisions: [], sites: [], tokens: tokens.map((t) => ({ ...t })), degraded: false, warnings: [] });

/** The service's answers to "/v1/proofread": an estimate, or one issue over 明日 on the second line. */
function serviceAnswer(body: { text: string; dry_run: boolean }) {
  if (body.dry_run) return { status: 'would_ask', input_tokens: 1000, cost_expected_usd: 0.001, cost_max_usd: 0.002 };
  const issues = body.text.startsWith('明日')
    ? [{ begin: 0, end: 2, surface: '明日', current: 'あした', suggested: 'あす', kind: '読み違い', note: '' }]
    : [];
  return { status: 'ok', input_tokens: 300, cache_write_tokens: 0, cache_read_tokens: 0, output_tokens: 24, cost_usd: 0.001, issues, dropped: {} };
}

async function page(native = new FakeNative()) {
  const ctx = testContext(fakeBridge({}, native));
  Object.assign(ctx, { confirmSend: vi.fn(async () => true) });
  costsSection.install(ctx);
  proofreadSection.install(ctx);
  ctx.state.text = text;
  ctx.seams.check.analysedText = () => text;
  ctx.state.checked = checked();
  const sent: Record<string, unknown>[] = [];
  const proofread = vi.spyOn(ctx.serviceClient, 'proofread').mockImplementation(async (body) => {
    sent.push(body as Record<string, unknown>);
    return serviceAnswer(body as { text: string; dry_run: boolean });
  });
  await flush();
  return { ctx, native, sent, proofread, el: ctx.el };
}

beforeEach(() => localStorage.clear());

describe('the whole-text run', () => {
  it('claims the toolbar button and keeps the stop button hidden', async () => {
    const { el } = await page();
    expect(el.proofread.disabled).toBe(false);
    expect(el.proofreadStop.hidden).toBe(true);
  });

  it.each<[string, (p: Awaited<ReturnType<typeof page>>) => void, string]>([
    ['in local mode', ({ el }) => (el.dictionary.value = 'kindai_bungo'), proofTexts.local],
    ['without a check result', ({ ctx }) => (ctx.state.checked = null), proofTexts.noCheck],
  ])('fails %s, for the whole text and for a sentence', async (_name, arrange, text) => {
    const p = await page();
    arrange(p);
    p.el.proofread.click();
    await flush();
    expect(p.el.message.textContent).toBe(text);
    await p.ctx.seams.ai.proofreadSentence(0, 2);
    expect(p.el.message.textContent).toBe(text);
    expect(p.proofread).not.toHaveBeenCalled();
  });

  it('sends each paragraph to the service, accepts the finding, and sends nothing the second time', async () => {
    const { ctx, el, sent } = await page();
    Object.assign(ctx.seams.check, { withDomain: (body: object) => ({ ...body, domain: '天気' }) });
    el.proofread.click();
    await vi.waitFor(() => expect(el.message.textContent).toMatch(/^校閲しました/));
    expect(sent.map((b) => Object.keys(b).join(','))).toEqual(Array(4).fill('text,readings,dry_run,domain'));
    expect(sent.map((b) => [b.text, b.dry_run])).toEqual([['今日は晴れ', true], ['明日は雨。', true], ['今日は晴れ', false], ['明日は雨。', false]]);
    expect(sent[3]!.readings).toEqual([{ begin: 0, end: 2, reading: 'あした' }, { begin: 3, end: 4, reading: 'あめ' }]);
    expect(ctx.state.proof.records.map((r) => [r.begin, r.end, r.suggested, r.status])).toEqual([[6, 8, 'あす', 'accepted']]);
    expect(ctx.state.fixes).toEqual([{ begin: 6, end: 8, reading: 'あす' }]);
    expect(el.message.textContent).toBe(`校閲しました（2 段落・指摘 1 件・AI の読みにした 1・上位の AI 入力 600・出力 48 トークン（$0.0020））。${proofTexts.undoHint}`);
    expect(ctx.state.costRecords[0]).toMatchObject({ kind: 'proofread', mode: 'proofread', claude_calls: 2, estimate_usd: 0.002 });
    expect(el.proofreadStop.hidden).toBe(true);
    expect(el.progress.textContent).toBe('');
    // Both paragraphs, the second with its accepted reading, are done.
    const now = proofParagraphs(text, proofWords(text, ctx.state.checked!.decisions, tokens, ctx.state.fixes)).map(paragraphKey);
    expect(now.every((key) => ctx.state.proof.done.includes(key))).toBe(true);

    sent.length = 0;
    el.proofread.click();
    await flush();
    expect(sent).toEqual([]);
    expect(el.message.textContent).toBe(proofTexts.nothingToSend);
  });

  it('the stop button ends the run after the answer in flight', async () => {
    const { el, proofread, sent } = await page();
    let release = () => {};
    proofread.mockImplementation(async (body) => {
      const b = body as { text: string; dry_run: boolean };
      sent.push(b);
      if (!b.dry_run) await new Promise<void>((resolve) => (release = resolve));
      return serviceAnswer(b);
    });
    el.proofread.click();
    await vi.waitFor(() => expect(el.proofreadStop.hidden).toBe(false));
    expect(el.proofreadStop.disabled).toBe(false);
    expect(el.progress.textContent).toBe('校閲 1 / 2 段落');
    el.proofreadStop.click();
    expect(el.proofreadStop.disabled).toBe(true);
    expect(el.message.textContent).toBe(proofTexts.stopping);
    release();
    await vi.waitFor(() => expect(el.message.textContent).toMatch(/^校閲しました/));
    expect(sent.filter((b) => b.dry_run === false)).toHaveLength(1);
    expect(el.message.textContent).toMatch(/・途中でやめました・上位の AI .*）。$/u);
    expect(el.proofreadStop.hidden).toBe(true);
  });
});

describe('the sentence run and the own key', () => {
  it('a selection across two lines cannot be sent', async () => {
    const { ctx, el, proofread } = await page();
    await ctx.seams.ai.proofreadSentence(3, 8);
    expect(el.message.textContent).toBe(proofTexts.notASentence);
    expect(proofread).not.toHaveBeenCalled();
  });

  it('with an own key stored, the sentence goes to OpenAI and the service is not asked', async () => {
    const native = new FakeNative();
    native.aiKey = 'sk-test-0123456789abcdef';
    const asked: string[] = [];
    native.aiAnswer = (kind, body): Answer => {
      asked.push(kind);
      const sentBody = JSON.parse(body ?? 'null');
      const peer =
        kind === 'count'
          ? { status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify({ input_tokens: 900 }) }
          : answers.completed({ json: () => sentBody }, { issues: [{ from: 1, to: 1, reading: 'あす', kind: '読み違い', note: '' }] });
      return { ok: { status: peer.status, content_type: 'application/json', body_base64: btoa(String.fromCharCode(...new TextEncoder().encode(peer.body))) } };
    };
    const { ctx, el, proofread } = await page(native);
    expect(el.proofread.textContent).toBe('あなたの OpenAI に校閲させる');
    await ctx.seams.ai.proofreadSentence(6, 8);
    expect(proofread).not.toHaveBeenCalled();
    expect(asked).toEqual(['count', 'respond']);
    expect(ctx.state.proof.records.map((r) => [r.begin, r.suggested, r.status])).toEqual([[6, 'あす', 'accepted']]);
    expect(ctx.state.proof.done).toEqual([]);
    expect(el.message.textContent).toMatch(/^校閲しました（選んだ文・指摘 1 件・あなたの OpenAI の読みにした 1・OpenAI 入力/u);
    expect(ctx.state.costRecords[0]).toMatchObject({ kind: 'proofread', mode: 'proofread/openai', claude_calls: 1 });
  });
});

describe('a text change while a novel\'s paragraphs are made', () => {
  it.each([
    ['the whole text', (run: ReturnType<typeof createProofreading>) => run.proofreadAll()],
    ['a sentence whose line holds a word that reaches past it', (run: ReturnType<typeof createProofreading>) => run.proofreadSentence(0, 2)],
  ])('sends nothing for %s and says the check result is gone', async (_name, start) => {
    const { ctx, el, proofread } = await page();
    // The two lines 1,000 times over: 7,000 tokens, so that making the words pauses.
    const long = (text + '\n').repeat(1000);
    const many = Array.from({ length: 1000 }, (_, k) => tokens.map((t) => ({ ...t, begin: t.begin + 12 * k, end: t.end + 12 * k }))).flat();
    // 晴れ and the line feed after it as one token: the sentence's line alone cannot say its words.
    many[2] = { ...many[2]!, end: 6 };
    ctx.state.text = long;
    ctx.seams.check.analysedText = () => long;
    ctx.state.checked = { ...checked(), tokens: many };
    // The text changes at the first pause: its check result goes.
    const clock = { due: () => true, pause: async () => void (ctx.state.checked = null) };
    await start(createProofreading(ctx, () => clock));
    expect(el.message.textContent).toBe(proofTexts.noCheck);
    expect(proofread).not.toHaveBeenCalled();
  });
});
