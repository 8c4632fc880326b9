// @vitest-environment happy-dom
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { AppContext } from '../app/seams';
import type { CheckResult, NormalizeResponse } from '../core/check/check-types';
import { testContext } from '../testing/test-page';
import { readingViewSection } from './reading-view-section';
import { plainWords } from '../core/check/reading-html';
import { normalizeAnswer } from '../../tests/peers/readings.mjs';
import { viewOffset, viewSelection } from './view-offsets';
import { notCheckedText } from './reading-view';

/** The page with the reading view installed and the text checked by the stand-in (mode standard). */
function checkedPage(text: string, edit?: (result: CheckResult) => void): AppContext {
  const ctx = testContext();
  document.getSelection()?.removeAllRanges();
  readingViewSection.install(ctx);
  ctx.state.text = text;
  const answer = normalizeAnswer({ text, options: { mode: 'standard', outputs: ['tokens'] } }) as unknown as NormalizeResponse;
  const result: CheckResult = {
    chunks: [],
    decisions: answer.decisions,
    sites: answer.sites,
    tokens: answer.outputs.tokens!,
    degraded: false,
    warnings: [],
  };
  edit?.(result);
  ctx.state.checked = result;
  ctx.state.words = plainWords(result.tokens, result.decisions);
  ctx.seams.view.renderView();
  return ctx;
}

const site = (ctx: AppContext, surface: string) => ctx.state.checked!.decisions.findIndex((d) => d.surface === surface);
const click = (element: Element) => element.dispatchEvent(new MouseEvent('click', { bubbles: true }));
const panelText = (ctx: AppContext) => ctx.el.picked.textContent ?? '';
const button = (ctx: AppContext, id: string) => ctx.el.picked.querySelector<HTMLButtonElement>(`#${id}`)!;
const radios = (ctx: AppContext) => [...ctx.el.picked.querySelectorAll<HTMLInputElement>('input[name="reading"]')];

/** Picks the decision of that surface by a click in the view (its paragraph brought into view first). */
function pickSite(ctx: AppContext, surface: string): number {
  const i = site(ctx, surface);
  const d = ctx.state.checked!.decisions[i]!;
  ctx.seams.view.viewRange(d.begin, d.end);
  click(ctx.el.view.querySelector(`[data-i="${i}"] rt`)!);
  return i;
}

/** What a full redraw gives now. */
function redrawnWhole(ctx: AppContext): string {
  const copy = document.createElement('div');
  const saved = ctx.el.view.innerHTML;
  ctx.seams.view.renderView();
  copy.innerHTML = ctx.el.view.innerHTML;
  ctx.el.view.innerHTML = saved;
  return copy.innerHTML;
}

describe('the reading view', () => {
  it('says that nothing was checked yet', () => {
    const ctx = testContext();
    readingViewSection.install(ctx);
    ctx.el.tabView.click();
    expect([ctx.el.view.textContent, ctx.el.view.hidden, ctx.el.editor.hidden]).toEqual([notCheckedText, false, true]);
    ctx.el.tabEdit.click();
    expect([ctx.el.view.hidden, ctx.el.editor.hidden]).toEqual([true, false]);
  });

  it('a click picks a decided word, marks it and fills the panel; a click on plain text does nothing', () => {
    const ctx = checkedPage('今日は雨。\n明日も大事な日。');
    const i = pickSite(ctx, '大事');
    expect(ctx.state.picked).toEqual({ kind: 'site', i });
    expect(ctx.el.view.querySelector('.picked')?.getAttribute('data-i')).toBe(String(i));
    expect(ctx.el.picked.querySelector('h3')?.textContent).toBe('大事（2 行目）');
    expect(ctx.el.picked.querySelector('.reading-now')?.textContent).toBe('いまの読み: だいじ（Zel・自信が無い）');
    click(ctx.el.view.querySelector('.para')!);
    expect(ctx.state.picked).toEqual({ kind: 'site', i });
  });

  it('moves the mark to the next pick exactly as a full redraw draws it', () => {
    const ctx = checkedPage('今日は雨。\n\n明日も人気の市場。');
    pickSite(ctx, '今日');
    pickSite(ctx, '市場');
    click(ctx.el.view.querySelector('[data-w]')!);
    expect(ctx.state.picked?.kind).toBe('word');
    expect(ctx.el.view.querySelectorAll('.picked')).toHaveLength(1);
    expect(ctx.el.view.innerHTML).toBe(redrawnWhole(ctx));
  });

  it('marks suspects, ruby fixes, unplaced ruby and open findings', () => {
    const text = '今日は獰悪な書生と明日の人気。';
    const ctx = checkedPage(text);
    ctx.state.suspects = [{ begin: 3, end: 5, surface: '獰悪', tokenizer: 'どうあく', voicevox: ['ねいあく'] }];
    ctx.state.fixes = [{ begin: 9, end: 11, reading: 'あす', from: 'ruby' }];
    ctx.state.rubyMisses = [{ begin: 7, end: 8 }];
    ctx.state.proof.records = [
      { begin: 12, end: 14, surface: '人気', current: 'にんき', suggested: 'ひとけ', kind: 'k', note: '', zel: null, status: 'open' },
      { begin: 0, end: 2, surface: '今日', current: 'きょう', suggested: 'こんにち', kind: 'k', note: '', zel: null, status: 'rejected' },
    ];
    ctx.seams.view.renderView();
    const classesOf = (surface: string) => {
      const at = text.indexOf(surface);
      const el = [...ctx.el.view.querySelectorAll('[data-i], [data-w]')].find((e) => viewOffset(ctx.el.view, e, 0) === at);
      return el?.className;
    };
    expect(classesOf('獰悪')).toBe('word suspect');
    expect(classesOf('書生')).toBe('word ruby-miss');
    expect(classesOf('明日')).toBe('site src-zel src-ruby');
    expect(classesOf('人気')).toBe('site src-zel proof');
    expect(classesOf('今日')).toBe('site src-zel');
    ctx.store.set('sorumika.showProof', '0');
    ctx.seams.view.renderView();
    expect(ctx.el.view.querySelectorAll('.proof')).toHaveLength(0);
  });
});

describe('offsets in the view', () => {
  const text = '𠮷野の今日は\n雨  \n明日';
  let ctx: AppContext;
  beforeAll(() => {
    ctx = checkedPage(text);
  });
  const view = () => ctx.el.view;

  it('counts a line break as one unit and ruby text as nothing, after an astral character', () => {
    const today = view().querySelector(`[data-i="${site(ctx, '今日')}"]`)!;
    expect(viewOffset(view(), today, 0)).toBe(text.indexOf('今日'));
    const rt = today.querySelector('rt')!;
    expect(viewOffset(view(), rt.firstChild!, 2)).toBe(text.indexOf('今日') + 2);
    const tomorrow = view().querySelector(`[data-i="${site(ctx, '明日')}"]`)!;
    expect(viewOffset(view(), tomorrow, 0)).toBe(text.indexOf('明日'));
    expect(viewOffset(view(), view(), view().childNodes.length)).toBe(text.length);
  });

  it.each([
    [0, 3],
    [3, 5],
    [5, 9],
    [7, 12],
    [12, 14],
    [0, 14],
  ])('a range over [%i, %i) covers that text', (begin, end) => {
    const range = ctx.seams.view.viewRange(begin, end)!;
    expect(viewOffset(view(), range.startContainer, range.startOffset)).toBe(begin);
    expect(viewOffset(view(), range.endContainer, range.endOffset)).toBe(end);
  });

  it('places nothing outside the text', () => {
    expect(ctx.seams.view.viewRange(3, 15)).toBeNull();
  });

  it.each([
    ['a selection is trimmed of white space and line feeds', 7, 11, { begin: 8, end: 9 }],
    ['a selection over a line break counts it as one unit', 6, 13, { begin: 6, end: 13 }],
    ['a selection of spaces only is nothing', 9, 12, null],
    ['a collapsed selection is nothing', 5, 5, null],
  ])('%s', (_, begin, end, expected) => {
    const range = ctx.seams.view.viewRange(begin, end)!;
    const selection = document.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
    expect(viewSelection(view(), selection, text)).toEqual(expected);
  });

describe('offsets in a view whose blocks stand in several runs', () => {
  const lines = Array.from({ length: 150 }, (_, k) => `第${k}行の今日`);
  const text = lines.join('\n');
  const lineStart = (k: number) => lines.slice(0, k).join('\n').length + (k > 0 ? 1 : 0);
  let ctx: AppContext;
  beforeAll(() => {
    ctx = checkedPage(text);
  });
  const runs = () => [...ctx.el.view.querySelectorAll(':scope > .para-run')];

  it('gathers the blocks in runs, every paragraph one block, those of runs far from the view not made', () => {
    expect(runs().map((run) => Number(run.getAttribute('data-from')))).toEqual([0, lineStart(64), lineStart(128)]);
    expect(runs().map((run) => run.childElementCount)).toEqual([64, 0, 0]);
    ctx.seams.view.viewRange(lineStart(149), lineStart(149) + 1);
    expect([...runs()[2]!.children].map((b) => Number(b.getAttribute('data-at')))).toEqual(lines.slice(128).map((_, k) => lineStart(128 + k)));
  });

  it.each([
    ['the first run, before its first block', 0, 'start', 0],
    ['the first run, after its last block (the next run follows)', 0, 'end', lineStart(64)],
    ['the second run, not drawn, before it', 1, 'start', lineStart(64)],
    ['the last run, after its last block', -1, 'end', text.length],
  ] as const)('a point on %s', (_, which, where, expected) => {
    // The last run's blocks made (a fill after a frame may have dropped them again).
    if (which === -1) ctx.seams.view.viewRange(lineStart(149), lineStart(149) + 1);
    const run = runs().at(which)!;
    const offset = where === 'start' ? 0 : run.childNodes.length;
    expect(viewOffset(ctx.el.view, run, offset, text.length)).toBe(expected);
  });

  it.each([
    [60, 70],
    [63, 64],
    [0, 149],
    [127, 130],
  ])('a range from line %i to line %i, across runs, covers that text', (first, last) => {
    const begin = lineStart(first) + 1;
    const end = lineStart(last) + 3;
    const range = ctx.seams.view.viewRange(begin, end)!;
    expect(viewOffset(ctx.el.view, range.startContainer, range.startOffset)).toBe(begin);
    expect(viewOffset(ctx.el.view, range.endContainer, range.endOffset)).toBe(end);
    const selection = ctx.win.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
    expect(viewSelection(ctx.el.view, selection, text)).toEqual({ begin, end });
    selection.removeAllRanges();
  });
});
});

describe('picking by selection', () => {
  const text = '一二三四五六七八九十一二三四五六七八九十';
  it.each([
    [16, 'range'],
    [17, 'sentence'],
  ])('a selection of %i units becomes a %s pick', (length, kind) => {
    const ctx = checkedPage(text);
    const range = ctx.seams.view.viewRange(1, 1 + length)!;
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    ctx.el.view.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    expect(ctx.state.picked).toEqual({ kind, begin: 1, end: 1 + length });
  });

  it('a sentence pick of 250 units shows 200 and an ellipsis', () => {
    const long = '雨'.repeat(250) + '\n' + '空'.repeat(20);
    const ctx = checkedPage(long);
    ctx.state.picked = { kind: 'sentence', begin: 251, end: 271 };
    ctx.seams.view.renderPicked();
    expect(ctx.el.picked.querySelector('h3')?.textContent).toBe('選んだ文（2 行目・20 字）');
    ctx.state.picked = { kind: 'sentence', begin: 0, end: 250 };
    ctx.seams.view.renderPicked();
    expect(ctx.el.picked.querySelector('.picked-sentence')?.textContent).toBe('雨'.repeat(200) + '…');
    expect(button(ctx, 'proof-sentence').textContent).toBe('この文を AI に校閲させる');
  });
});

describe('the picked-word panel', () => {
  const text = '今日は獰悪な書生と会う。';

  it.each([
    ['an unknown word', '獰悪', 'いまの読み: なし（解析器の辞書に無い未知語です。'],
    ['a known word', '書生', 'いまの読み: しょせい（解析器。AI には問うていません）'],
  ])('tells the reading of %s', (_, surface, line) => {
    const ctx = checkedPage(text);
    const j = ctx.state.words.findIndex((w) => w.surface === surface);
    ctx.state.words[j] = { ...ctx.state.words[j]!, reading: surface === '獰悪' ? '' : 'しょせい' };
    ctx.state.picked = { kind: 'word', j };
    ctx.seams.view.renderPicked();
    expect(ctx.el.picked.querySelector('.reading-now')?.textContent?.startsWith(line)).toBe(true);
  });

  it('shows a ruby fix at the span as the writer\'s reading', () => {
    const ctx = checkedPage(text);
    ctx.state.fixes = [{ begin: 0, end: 2, reading: 'きょう', from: 'ruby' }];
    pickSite(ctx, '今日');
    expect(ctx.el.picked.querySelector('.reading-now')?.textContent).toBe('いまの読み: きょう（原稿のルビ。書いた人の読み）');
  });

  it('a picked index that no longer exists shows the hint', () => {
    const ctx = checkedPage(text);
    ctx.state.picked = { kind: 'site', i: 99 };
    ctx.seams.view.renderPicked();
    expect(panelText(ctx)).toBe('「読み（確認）」で語をクリックすると、候補が出ます。');
    expect(ctx.seams.view.pickedWord()).toBeNull();
  });

  it('offers the candidates with their probabilities and applies the chosen one as a fix', async () => {
    const ctx = checkedPage(text, (result) => {
      const d = result.decisions[0]!;
      result.decisions[0] = { ...d, reading: 'こんにち', probabilities: { きょう: 0.31, こんにち: 0.69 }, tokenizer_reading: 'きょう' };
    });
    const record = vi.spyOn(ctx.seams.records, 'recordCorrection');
    pickSite(ctx, '今日');
    expect(radios(ctx).map((r) => [r.parentElement!.textContent, r.checked])).toEqual([
      [' きょう（0.31）', false],
      [' こんにち（0.69）', true],
    ]);
    radios(ctx)[0]!.checked = true;
    radios(ctx)[0]!.dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(ctx.state.fixes).toEqual([{ begin: 0, end: 2, reading: 'きょう' }]));
    const d = ctx.state.checked!.decisions[0]!;
    expect([d.reading, d.source, d.changed_from_tokenizer]).toEqual(['きょう', 'override', false]);
    expect(record).toHaveBeenCalledWith(0, 2, { reading: '', source: '' }, 'きょう', 'fix');
    expect(ctx.el.message.textContent).toBe('直しました（今日 → きょう）。音声は次の「合成する」で直ります');
    expect(ctx.el.view.querySelector('[data-i="0"]')?.className).toBe('site src-override picked');
    expect(ctx.el.view.innerHTML).toBe(redrawnWhole(ctx));
    expect(button(ctx, 'remove-fix').disabled).toBe(false);
  });

  it('keeps one fix for two applies and takes it back to the checked decision', async () => {
    const ctx = checkedPage(text);
    const checked = { ...ctx.state.checked!.decisions[0]! };
    pickSite(ctx, '今日');
    for (const reading of ['こんにち', 'きょう']) {
      (ctx.el.picked.querySelector('#custom-reading') as HTMLInputElement).value = `${reading} `;
      button(ctx, 'apply-fix').click();
      await vi.waitFor(() => expect(ctx.state.fixes.map((f) => f.reading)).toEqual([reading]));
    }
    button(ctx, 'remove-fix').click();
    expect(ctx.state.fixes).toEqual([]);
    expect(ctx.state.checked!.decisions[0]).toEqual(checked);
    expect(ctx.el.message.textContent).toBe('直しを外しました（確かめたときの読みに戻しました）');
    expect(ctx.el.view.innerHTML).toBe(redrawnWhole(ctx));
  });

  it('takes a fix back without a saved decision and says the next check restores it', () => {
    const ctx = checkedPage(text);
    ctx.state.fixes = [{ begin: 0, end: 2, reading: 'こんにち' }];
    pickSite(ctx, '今日');
    button(ctx, 'remove-fix').click();
    expect(ctx.state.fixes).toEqual([]);
    expect(ctx.el.message.textContent).toBe('直しを外しました（「読みを確かめる」で直す前の読みになります）');
  });

  it.each([
    ['katakana', 'キョウ'],
    ['nothing', ''],
  ])('refuses a typed reading in %s', (_, typed) => {
    const ctx = checkedPage(text, (result) => {
      result.decisions[0] = { ...result.decisions[0]!, reading: 'きょう' };
    });
    pickSite(ctx, '今日');
    for (const radio of radios(ctx)) radio.checked = false;
    (ctx.el.picked.querySelector('#custom-reading') as HTMLInputElement).value = typed;
    button(ctx, 'apply-fix').click();
    expect(ctx.el.message.textContent).toBe('読みはひらがなで入れてください');
    expect(ctx.state.fixes).toEqual([]);
  });

  it('reports a word of the second chunk with that chunk and the span in it', async () => {
    const long = '雨の日。'.repeat(5100) + '\n今日は晴れ。';
    const ctx = checkedPage(long);
    const feedback = vi.spyOn(ctx.serviceClient, 'feedback').mockResolvedValue({ known_site: true });
    pickSite(ctx, '今日');
    (ctx.el.picked.querySelector('#custom-reading') as HTMLInputElement).value = 'こんにち';
    button(ctx, 'report').click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('報告しました（辞書の語）'));
    const sent = feedback.mock.calls[0]![0] as { text: string; begin: number; end: number; expected: string };
    expect(sent.text.length).toBeLessThanOrEqual(20000);
    expect(long.endsWith(sent.text)).toBe(true);
    expect([sent.text.slice(sent.begin, sent.end), sent.expected]).toEqual(['今日', 'こんにち']);
  });

  it('a decision from the service\'s dictionary offers no learning', () => {
    const ctx = checkedPage(text);
    const learn = vi.spyOn(ctx.seams.dict, 'learnPanel');
    pickSite(ctx, '今日');
    expect(learn).not.toHaveBeenCalled();
    expect(panelText(ctx)).toContain('この語は SoruMika の辞書の語です。');
  });

  it('a fixed word of the user\'s dictionary says so, asks the service for more readings and can be unfixed', async () => {
    const ctx = checkedPage(text, (result) => {
      result.decisions[0] = { ...result.decisions[0]!, source: 'user_fixed', entry_id: 'u_0', reading: 'こんにち' };
      result.sites = [];
    });
    ctx.state.dicts = [{ id: 'mine', name: 'マイ辞書', entries: [{ surface: '今日', fixed: 'こんにち' }] }];
    vi.spyOn(ctx.serviceClient, 'candidates').mockResolvedValue({ readings: ['きょう', 'こんにち', 'キョウ'] });
    const change = vi.spyOn(ctx.seams.dict, 'applyDictChange').mockResolvedValue({ reading: 'きょう', cost: '' });
    const learn = vi.spyOn(ctx.seams.dict, 'learnPanel');
    pickSite(ctx, '今日');
    expect(ctx.el.picked.querySelector('.reading-now')?.textContent).toBe('いまの読み: こんにち（あなたの直し・マイ辞書の固定の読み）');
    expect(ctx.el.picked.querySelector('#fixed-note')?.textContent).toContain('あなたの辞書（マイ辞書）で「こんにち」に固定しています。');
    await vi.waitFor(() => expect(radios(ctx).map((r) => r.value)).toEqual(['こんにち', 'きょう']));
    expect(learn).toHaveBeenCalledTimes(1);
    button(ctx, 'unfix-dict').click();
    await vi.waitFor(() =>
      expect(ctx.el.message.textContent).toBe('固定を外しました（マイ辞書から 今日 を消しました。いまの読み: きょう）'),
    );
    expect(change.mock.calls[0]).toEqual([[{ id: 'mine', name: 'マイ辞書', entries: [] }], 0, 2]);
  });

  it('names the own OpenAI on the proofreading button when a key is stored, and disables it in local mode', () => {
    const ctx = checkedPage(text);
    vi.spyOn(ctx.seams.ai, 'ownKeyStored').mockReturnValue(true);
    pickSite(ctx, '今日');
    expect(button(ctx, 'proof-sentence').textContent).toBe('この語を含む文を あなたの OpenAI に校閲させる');
    expect(button(ctx, 'proof-sentence').disabled).toBe(false);
    ctx.el.dictionary.value = 'kindai_bungo';
    ctx.seams.view.renderPicked();
    expect(button(ctx, 'proof-sentence').disabled).toBe(true);
    expect(button(ctx, 'report').hidden).toBe(true);
  });

  it('keeps the proofreading button disabled, with the toolbar reason, while proofreading cannot be used', () => {
    const ctx = checkedPage(text);
    ctx.el.proofread.disabled = true;
    ctx.el.proofread.title = 'まだ使えません（この機能は準備中です）';
    pickSite(ctx, '今日');
    expect(button(ctx, 'proof-sentence').disabled).toBe(true);
    expect(button(ctx, 'proof-sentence').title).toBe('まだ使えません（この機能は準備中です）');
  });
});
