// @vitest-environment happy-dom
// The check button over the page's real context and a native side whose relay answers like the
// reading stand-in; the sections not built here answer through fake seams.
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, relayAnswer, testContext } from '../testing/test-page';
import type { RelayRequest, RelayResponse } from '../core/base/bridge-types';
import type { CheckContext } from './context';
import { normalizeAnswer } from '../../tests/peers/readings.mjs';
import { checkSection } from './check-section';
import { accountSection } from '../account/account-section';
import { loadSample } from '../core/check/sample-project';
import { checkTexts } from '../core/check/check-message';
import type { CheckResult, NormalizeOptions, Suspect } from '../core/check/check-types';

interface Sent {
  text: string;
  options: NormalizeOptions;
}

function checkPage(opts: { token?: boolean; fail?: (n: number) => RelayResponse | undefined } = {}) {
  const sent: Sent[] = [];
  const http = vi.fn(async (req: RelayRequest): Promise<RelayResponse> => {
    if (req.path !== '/v1/normalize') throw { kind: 'forbidden', message: `${req.path} is not allowed here` };
    const body = JSON.parse(req.body ?? 'null') as Sent;
    sent.push(body);
    return opts.fail?.(sent.length - 1) ?? relayAnswer(200, normalizeAnswer(body));
  });
  const bridge = fakeBridge({ http, tokenStatus: async () => opts.token ?? true });
  const ctx = testContext(bridge);
  const welcome = vi.fn();
  ctx.seams.welcome.showWelcome = welcome;
  const view = { renderView: vi.fn(), renderPicked: vi.fn() };
  Object.assign(ctx.seams.view, view);
  accountSection.install(ctx);
  checkSection.install(ctx);
  ctx.el.mode.value = 'standard';
  return { ctx, sent, http, welcome, view };
}

function write(ctx: CheckContext, text: string): void {
  ctx.el.editor.value = text;
  ctx.setText(text);
}

async function press(ctx: CheckContext): Promise<string> {
  ctx.el.check.click();
  await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
  // The click starts the guarded action on the next turn; wait until it has ended.
  await new Promise((resolve) => setTimeout(resolve, 0));
  await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
  return ctx.el.message.textContent ?? '';
}

describe('the check button', () => {
  it.each([['an empty text', ''], ['only spaces and line feeds', ' \n\u3000\n ']])('refuses %s and sends nothing', async (_, text) => {
    const { ctx, http } = checkPage();
    write(ctx, text);
    expect(await press(ctx)).toBe(checkTexts.empty);
    expect(http).not.toHaveBeenCalled();
    expect(ctx.state.checked).toBeNull();
  });

  it('in standard without a token asks for a sign-in, opens the welcome dialog and sends nothing', async () => {
    const { ctx, http, welcome } = checkPage({ token: false });
    write(ctx, '今日は晴れ。');
    await press(ctx);
    expect(welcome).toHaveBeenCalledWith(true);
    expect(http).not.toHaveBeenCalled();
  });

  it('in careful sends nothing when the estimate is declined, and keeps the previous result', async () => {
    const { ctx, http } = checkPage();
    write(ctx, '今日は晴れ。');
    const previous: CheckResult = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };
    ctx.state.checked = previous;
    const confirm = vi.fn(async () => false);
    ctx.seams.costs.confirmEstimate = confirm;
    ctx.el.mode.value = 'careful';
    await press(ctx);
    expect(confirm).toHaveBeenCalled();
    expect(http).not.toHaveBeenCalled();
    expect(ctx.state.checked).toBe(previous);
  });

  it('checks the analysed text and keeps the result at editor offsets after a blanked heading and an astral character', async () => {
    const { ctx, sent, view } = checkPage();
    const text = '# 𠮷田の章\n𠮷田は今日、市場へ行った。';
    write(ctx, text);
    ctx.state.chapters.read_headings = false;
    ctx.el.domain.value = ' 経済 ';
    ctx.el.autoDepth.value = '1';
    const cost = vi.fn(async () => '・費用の部分');
    ctx.seams.costs.recordServiceCost = cost;
    const message = await press(ctx);

    expect(sent).toHaveLength(1);
    expect(sent[0]!.text).toBe('\u3000'.repeat(7) + '\n𠮷田は今日、市場へ行った。');
    expect(Object.keys(sent[0]!.options)).toEqual(['domain', 'mode', 'auto_depth', 'user_entries', 'outputs', 'overrides']);
    expect(sent[0]!.options).toMatchObject({ domain: '経済', mode: 'standard', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] });

    const checked = ctx.state.checked!;
    expect(checked.decisions.map((d) => [d.surface, text.slice(d.begin, d.end)])).toEqual([
      ['今日', '今日'],
      ['市場', '市場'],
    ]);
    expect(ctx.state.pinned).toEqual(checked.decisions.map((d) => ({ begin: d.begin, end: d.end, reading: d.reading })));
    expect(ctx.state.words.every((w) => text.slice(w.begin, w.end) === w.surface)).toBe(true);
    expect(view.renderView).toHaveBeenCalled();
    expect(view.renderPicked).toHaveBeenCalled();
    expect(ctx.el.view.hidden).toBe(false);
    expect(cost).toHaveBeenCalledWith(checked.chunks.map((c) => c.response), 'check');
    expect(message).toBe('確かめました（読みを決めた語 2、自信の無い語 0・費用の部分）');
  });

  it('moves a ruby fix inside a longer word onto the word and checks once more', async () => {
    const { ctx, sent } = checkPage();
    write(ctx, '今日は辛い。');
    ctx.state.fixes = [{ begin: 3, end: 4, reading: 'つら', from: 'ruby' }];
    await press(ctx);
    expect(sent).toHaveLength(2);
    expect(sent[1]!.options.overrides).toEqual([{ surface: '辛い', reading: 'つらい', scope: 'span', begin: 3, end: 5 }]);
    expect(ctx.state.fixes).toEqual([{ begin: 3, end: 5, reading: 'つらい', from: 'ruby' }]);
    expect(ctx.state.checked!.decisions.find((d) => d.begin === 3)).toMatchObject({ source: 'override', reading: 'つらい' });
    expect(ctx.state.pinned.some((p) => p.begin === 3)).toBe(false);
  });

  it('runs one pass when the ruby fixes already lie on word boundaries', async () => {
    const { ctx, sent } = checkPage();
    write(ctx, '今日は辛い。');
    ctx.state.fixes = [{ begin: 3, end: 5, reading: 'つらい', from: 'ruby' }];
    await press(ctx);
    expect(sent).toHaveLength(1);
  });

  describe('with the second reader', () => {
    const finds: Suspect[] = [
      { surface: '市場', begin: 0, end: 2, tokenizer: 'いちば', voicevox: ['しじょう'] },
      { surface: '寒気', begin: 3, end: 5, tokenizer: 'さむけ', voicevox: ['かんき'] },
    ];
    function secondPage(mode: string, engineOk = true) {
      const page = checkPage();
      write(page.ctx, '市場の寒気。');
      page.ctx.el.speaker.innerHTML = '<option value="3">ずんだもん</option>';
      page.ctx.el.speaker.value = '3';
      page.ctx.el.mode.value = mode;
      const secondReading = vi.fn(async () => ({ found: engineOk ? finds : [], engineOk }));
      page.ctx.seams.speech.secondReading = secondReading;
      return { ...page, secondReading };
    }

    it('in standard checks a third time with both readings as candidates', async () => {
      const { ctx, sent, secondReading } = secondPage('standard');
      const message = await press(ctx);
      expect(secondReading).toHaveBeenCalledWith('市場の寒気。', expect.any(Array), expect.any(Array), 3, expect.any(Function));
      expect(sent).toHaveLength(2);
      expect(sent[0]!.options.user_entries).toEqual([]);
      expect(sent[1]!.options.user_entries).toEqual([
        { surface: '市場', candidates: ['いちば', 'しじょう'] },
        { surface: '寒気', candidates: ['さむけ', 'かんき'] },
      ]);
      expect(ctx.state.suspects).toEqual(finds);
      expect(message).toContain('・VOICEVOX と読みが違う語 2（両方の読みを候補にして AI に問いました）');
    });

    it('in fast lists the suspects without a further pass', async () => {
      const { ctx, sent } = secondPage('fast');
      const message = await press(ctx);
      expect(sent).toHaveLength(1);
      expect(ctx.state.suspects).toEqual(finds);
      expect(message).toContain('・VOICEVOX と読みが違う語 2（fast なので AI には問うていません。橙の点線の語）');
    });

    it('says so when the engine could not be reached, and the check still ends', async () => {
      const { ctx, sent } = secondPage('standard', false);
      const message = await press(ctx);
      expect(sent).toHaveLength(1);
      expect(ctx.state.checked).not.toBeNull();
      expect(message).toContain('・VOICEVOX と読み合わせられませんでした');
    });

    it('is skipped when switched off', async () => {
      const { ctx, secondReading } = secondPage('standard');
      localStorage.setItem('sorumika.secondReader', '0');
      await press(ctx);
      expect(secondReading).not.toHaveBeenCalled();
    });
  });

  it('sends the first 500 of 600 dictionary words in the text and tells of the rest', async () => {
    const { ctx, sent } = checkPage();
    const words = Array.from({ length: 600 }, (_, i) => `語${String(i).padStart(3, '0')}`);
    write(ctx, words.join('、'));
    ctx.state.dicts = [{ id: 'mine', name: 'マイ辞書', entries: words.map((surface) => ({ surface, fixed: 'ご' })) }];
    const message = await press(ctx);
    expect(sent[0]!.options.user_entries).toHaveLength(500);
    expect(message).toContain('・あなたの辞書の 100 語は送れませんでした（1 回 500 語まで。上の辞書が先）');
  });

  it('keeps the first pass when a later one fails, with the moved ruby fix', async () => {
    const { ctx } = checkPage({ fail: (n) => (n === 1 ? relayAnswer(500, { error: 'boom' }) : undefined) });
    write(ctx, '今日は辛い。');
    ctx.state.fixes = [{ begin: 3, end: 4, reading: 'つら', from: 'ruby' }];
    await press(ctx);
    // The first pass sent the ruby fix as it was.
    expect(ctx.state.checked!.decisions.map((d) => [d.surface, d.source])).toEqual([
      ['今日', 'zel'],
      ['辛', 'override'],
    ]);
    expect(ctx.state.fixes).toEqual([{ begin: 3, end: 5, reading: 'つらい', from: 'ruby' }]);
  });

  it('shows the sample’s stored result without any request, sign-in or estimate', async () => {
    const { ctx, http, welcome } = checkPage({ token: false });
    const sample = loadSample();
    write(ctx, sample.project.text);
    ctx.state.openedSample = sample;
    ctx.el.mode.value = 'careful';
    const confirm = vi.fn(async () => true);
    ctx.seams.costs.confirmEstimate = confirm;
    expect(await press(ctx)).toBe(checkTexts.sampleChecked);
    expect(http).not.toHaveBeenCalled();
    expect(welcome).not.toHaveBeenCalled();
    expect(confirm).not.toHaveBeenCalled();
    expect(ctx.state.checked!.decisions).toEqual(sample.project.checked!.decisions);
    expect(ctx.state.checked!.chunks).toEqual([]);
    expect(ctx.state.pinned).toHaveLength(4);
    expect(ctx.state.words.map((w) => w.surface)).toContain('紙');
  });

  it('takes the local road through the local section and pins nothing', async () => {
    const { ctx, http } = checkPage();
    write(ctx, '# 章\n今日は晴れ。');
    ctx.el.dictionary.value = 'kindai_bungo';
    ctx.state.pinned = [{ begin: 5, end: 7, reading: 'きょう' }];
    const local: CheckResult = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };
    const checkLocal = vi.fn(async () => ({ result: local, notes: ['・ローカルの注'] }));
    ctx.seams.local.checkLocal = checkLocal;
    const message = await press(ctx);
    expect(checkLocal).toHaveBeenCalledWith('\u3000\u3000章\n今日は晴れ。');
    expect(http).not.toHaveBeenCalled();
    expect(ctx.state.checked).toBe(local);
    expect(ctx.state.pinned).toEqual([]);
    expect(message).toBe('確かめました（読みを決めた語 0、自信の無い語 0・ローカルの注）');
  });

  it('gives the own-key note only for a check that ran the own-key pass', async () => {
    const { ctx } = checkPage();
    write(ctx, '今日は晴れ。');
    ctx.seams.ai.usesOwnOpenAi = (mode) => mode === 'careful';
    ctx.seams.ai.askOwnOpenAi = vi.fn(async () => {});
    ctx.seams.ai.ownAiNote = () => '・あなたの OpenAI の注';
    ctx.el.mode.value = 'careful';
    expect(await press(ctx)).toContain('・あなたの OpenAI の注');
    ctx.el.mode.value = 'standard';
    expect(await press(ctx)).not.toContain('あなたの OpenAI');
  });
});

describe('the progress line of a long check', () => {
  it('counts the chunks answered, with the time left once the first is in', async () => {
    const { ctx, sent, http } = checkPage();
    const seen: string[] = [];
    const answer = http.getMockImplementation()!;
    http.mockImplementation(async (req) => {
      seen.push(ctx.el.message.textContent ?? '');
      return answer(req);
    });
    // Three chunks: paragraphs of 9,000 units, cut at the paragraph before 20,000.
    write(ctx, Array.from({ length: 5 }, () => 'きょうは晴れ。あしたもはれるでしょう。'.repeat(450)).join('\n'));
    ctx.el.check.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toMatch(/^確かめました（/), { timeout: 30_000 });
    const message = ctx.el.message.textContent;
    expect(sent).toHaveLength(3);
    expect(seen[0]).toBe('読みを確かめています… 0 / 3');
    expect(seen[1]).toMatch(/^読みを確かめています… 1 \/ 3・残り約 \d+ (秒|分)$/);
    expect(seen[2]).toMatch(/^読みを確かめています… 2 \/ 3・残り約 \d+ (秒|分)$/);
    expect(message).toContain('読みを決めた語');
  });
});

describe('a text changed while the check runs', () => {
  it('drops the answer about the older text and says so', async () => {
    let typed: () => void = () => {};
    const { ctx } = checkPage({
      fail: () => {
        typed();
        return undefined;
      },
    });
    write(ctx, '今日は晴れ。');
    typed = () => write(ctx, '今日は晴れ。明日も。');
    const message = await press(ctx);
    expect(message).toBe(checkTexts.textChanged);
    expect(ctx.state.checked).toBeNull();
    expect(ctx.state.text).toBe('今日は晴れ。明日も。');
  });
});
