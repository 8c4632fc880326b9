// @vitest-environment happy-dom
// The reading view of a novel-length manuscript (1,000,000 units made of the corpus texts): only
// paragraphs near the viewport are drawn, and every paragraph drawn, wherever a jump or a pick
// takes the view, is the manuscript with its decided words in their colours.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { AppContext } from '../app/seams';
import type { AnalysisToken, CheckResult, ReadingDecision } from '../core/check/check-types';
import { firstItemFrom } from '../core/check/reading-html';
import { testContext } from '../testing/test-page';
import { readingViewSection } from './reading-view-section';

const length = 1_000_000;

/** The corpus texts without their notation, longest first, joined again and again up to `length` units. */
function novelText(): string {
  const dir = join(import.meta.dirname, '..', '..', '..', 'shared', 'corpus');
  const texts = readdirSync(dir)
    .filter((name) => name.endsWith('.utf8.txt'))
    .map((name) => readFileSync(join(dir, name), 'utf8').replace(/《[^》]*》|｜|［＃[^］]*］/gu, ''))
    .sort((a, b) => b.length - a.length);
  let text = '';
  while (text.length < length) text += texts.join('\n');
  return text.slice(0, length);
}

// Decision sources and the colour class each is drawn in.
const sourceClasses: [string, string][] = [
  ['zel', 'src-zel'],
  ['cache', 'src-cache'],
  ['escalated', 'src-claude'],
  ['openai', 'src-openai'],
  ['rule', 'src-rule'],
  ['user_fixed', 'src-override'],
  ['fallback_error', 'src-tokenizer'],
];

/** Every other kanji run a decision (sources in turn), the others plain words. */
function checkedNovel(text: string): { decisions: ReadingDecision[]; words: AnalysisToken[] } {
  const decisions: ReadingDecision[] = [];
  const words: AnalysisToken[] = [];
  let k = 0;
  for (const match of text.matchAll(/[\p{Script=Han}々]+/gu)) {
    const begin = match.index;
    const end = begin + match[0].length;
    if (k++ % 2 === 0) {
      decisions.push({
        begin,
        end,
        site_id: `s${k}`,
        entry_id: 'e',
        surface: match[0],
        reading: 'よみ',
        source: sourceClasses[decisions.length % sourceClasses.length]![0],
        confidence: null,
        probabilities: null,
        tokenizer_reading: 'よみ',
        changed_from_tokenizer: false,
        latency_ms: null,
      });
    } else {
      words.push({ begin, end, index: k, surface: match[0], reading: 'かな', reading_raw: 'カナ', pos: [], dictionary_form: match[0], is_oov: false });
    }
  }
  return { decisions, words };
}

let text = '';
let checked: { decisions: ReadingDecision[]; words: AnalysisToken[] };
// One page for all: the test DOM takes seconds to parse ten thousand paragraph blocks.
let ctx: AppContext;
beforeAll(() => {
  text = novelText();
  checked = checkedNovel(text);
  ctx = novelPage();
}, 120_000);

function novelPage(): AppContext {
  const ctx = testContext();
  document.getSelection()?.removeAllRanges();
  readingViewSection.install(ctx);
  ctx.state.text = text;
  const result: CheckResult = { chunks: [], decisions: checked.decisions.map((d) => ({ ...d })), sites: [], tokens: [], degraded: false, warnings: [] };
  ctx.state.checked = result;
  ctx.state.words = checked.words;
  ctx.seams.view.renderView();
  return ctx;
}

const blocks = (ctx: AppContext) => [...ctx.el.view.querySelectorAll<HTMLElement>('[data-at]')];
/** Where the paragraph of a block ends: after its line break, or at the end of the text. */
const endOf = (block: HTMLElement): number => {
  const feed = text.indexOf('\n', Number(block.dataset.at));
  return feed < 0 ? text.length : feed + 1;
};
/** The start of every paragraph (line) of the text. */
const paragraphStarts = (): number[] => [0, ...[...text.matchAll(/\n/g)].map((m) => m.index + 1).filter((at) => at < text.length)];
const drawnBlocks = (ctx: AppContext) => blocks(ctx).filter((b) => b.childNodes.length > 0);
const withoutRuby = (node: Node): string => {
  const copy = node.cloneNode(true) as Element | DocumentFragment;
  for (const rt of copy.querySelectorAll('rt')) rt.remove();
  for (const br of copy.querySelectorAll('br')) br.replaceWith('\n');
  return copy.textContent ?? '';
};

/** The first decision that begins at or after the offset (decisions are in text order). */
function firstDecisionFrom(ctx: AppContext, offset: number): number {
  return firstItemFrom(ctx.state.checked!.decisions, offset);
}

/** Checks every drawn paragraph against the manuscript and the decisions; answers how many were drawn. */
function expectDrawnParagraphsTrue(ctx: AppContext): number {
  const drawn = drawnBlocks(ctx);
  for (const block of drawn) {
    const begin = Number(block.dataset.at);
    const end = endOf(block);
    expect(withoutRuby(block)).toBe(text.slice(begin, end));
    const inside: number[] = [];
    const decisions = ctx.state.checked!.decisions;
    for (let i = firstDecisionFrom(ctx, begin); i < decisions.length && decisions[i]!.end <= end; i++) inside.push(i);
    const sites = [...block.querySelectorAll('.site')];
    expect(sites.map((s) => Number(s.getAttribute('data-i')))).toEqual(inside);
    for (const site of sites) {
      const d = decisions[Number(site.getAttribute('data-i'))]!;
      const wanted = d.source === 'override' ? 'src-override' : sourceClasses.find(([source]) => source === d.source)![1];
      expect(site.classList.contains(wanted)).toBe(true);
      expect(site.querySelector('rt')?.textContent).toBe(d.reading);
    }
  }
  return drawn.length;
}

const siteNear = (ctx: AppContext, offset: number): number => firstDecisionFrom(ctx, offset);

/** Jumps to decision i (as a chapter jump or playback does) and clicks it. */
function pickSite(ctx: AppContext, i: number): Element {
  const d = ctx.state.checked!.decisions[i]!;
  expect(ctx.seams.view.viewRange(d.begin, d.end)).not.toBeNull();
  const element = ctx.el.view.querySelector(`[data-i="${i}"]`)!;
  element.querySelector('rt')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  return element;
}

describe('the reading view of a 1,000,000-unit manuscript', { timeout: 120_000 }, () => {
  it('has a place for every paragraph, in runs of 64, draws only some of them, and draws them as the manuscript', () => {
    const starts = paragraphStarts();
    const runs = [...ctx.el.view.querySelectorAll<HTMLElement>(':scope > .para-run')];
    expect(runs.map((run) => Number(run.dataset.from))).toEqual(starts.filter((_, k) => k % 64 === 0));
    // The runs drawn have their 64 blocks; the others stand without them.
    const open = runs.filter((run) => run.childElementCount > 0);
    for (const run of open) expect([...run.children].map((b) => Number(b.getAttribute('data-at')))).toEqual(starts.slice(runs.indexOf(run) * 64, runs.indexOf(run) * 64 + 64));
    expect(open.length).toBeLessThan(runs.length / 20);
    const first = expectDrawnParagraphsTrue(ctx);
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(starts.length / 20);
  });

  it.each([0.1, 0.5, 0.9, 0.999])('a jump to %s of the text draws the paragraphs there truly', (where) => {
    const begin = Math.floor(text.length * where);
    const range = ctx.seams.view.viewRange(begin, begin + 40)!;
    // The range starts in a drawn paragraph that holds the offset (its text is checked below).
    const block = range.startContainer.parentElement!.closest<HTMLElement>('[data-at]')!;
    expect(Number(block.dataset.at) <= begin && begin < endOf(block)).toBe(true);
    const drawn = expectDrawnParagraphsTrue(ctx);
    expect(drawnBlocks(ctx)).toContain(block);
    expect(drawn).toBeLessThan(paragraphStarts().length / 20);
  });

  it('picks, applies and takes back words far apart, redrawing only the word', async () => {
    const far = siteNear(ctx, text.length * 0.95);
    const near = siteNear(ctx, text.length * 0.05);
    const farElement = pickSite(ctx, far);
    expect(ctx.state.picked).toEqual({ kind: 'site', i: far });
    expect(farElement.classList.contains('picked')).toBe(true);
    pickSite(ctx, near);
    expect(ctx.state.picked).toEqual({ kind: 'site', i: near });
    expect([...ctx.el.view.querySelectorAll('.picked')].map((e) => Number(e.getAttribute('data-i')))).toEqual([near]);

    const d = ctx.state.checked!.decisions[near]!;
    const others = drawnBlocks(ctx).filter((b) => !b.contains(ctx.el.view.querySelector(`[data-i="${near}"]`)));
    const othersBefore = others.map((b) => b.innerHTML);
    (ctx.el.picked.querySelector('#custom-reading') as HTMLInputElement).value = 'なおした';
    ctx.el.picked.querySelector<HTMLButtonElement>('#apply-fix')!.click();
    await vi.waitFor(() => expect(ctx.state.fixes).toEqual([{ begin: d.begin, end: d.end, reading: 'なおした' }]));
    const fixed = ctx.el.view.querySelector(`[data-i="${near}"]`)!;
    expect([fixed.className, fixed.querySelector('rt')?.textContent]).toEqual(['site src-override picked', 'なおした']);
    expect(others.map((b) => b.innerHTML)).toEqual(othersBefore);
    expect(others.every((b) => b.isConnected)).toBe(true);

    ctx.el.picked.querySelector<HTMLButtonElement>('#remove-fix')!.click();
    const back = ctx.el.view.querySelector(`[data-i="${near}"]`)!;
    expect(back.querySelector('rt')?.textContent).toBe(d.reading);
    expect(back.classList.contains(sourceClasses.find(([source]) => source === d.source)![1])).toBe(true);
    expectDrawnParagraphsTrue(ctx);
  });

  it('keeps the paragraphs that hold the ends of a selection drawn while the view moves away', async () => {
    const from = siteNear(ctx, text.length * 0.2);
    const to = siteNear(ctx, text.length * 0.21);
    for (const i of [from, to]) {
      const d = ctx.state.checked!.decisions[i]!;
      ctx.seams.view.viewRange(d.begin, d.end);
    }
    const start = ctx.el.view.querySelector(`[data-i="${from}"] ruby`)!.firstChild!;
    const end = ctx.el.view.querySelector(`[data-i="${to}"] ruby`)!.firstChild!;
    const middle = ctx.seams.view.viewRange(text.length * 0.205, text.length * 0.205 + 1)!.startContainer;
    document.getSelection()!.setBaseAndExtent(start, 0, end, 1);
    // A jump elsewhere and a scroll draw other paragraphs; once the scrolling rests the far ones
    // are emptied, but not these two.
    ctx.seams.view.viewRange(text.length / 2, text.length / 2 + 1);
    ctx.el.view.dispatchEvent(new Event('scroll'));
    await vi.waitFor(() => expect(middle.isConnected).toBe(false));
    expect([start.isConnected, end.isConnected]).toEqual([true, true]);
    expectDrawnParagraphsTrue(ctx);
    document.getSelection()!.removeAllRanges();
  });
});
