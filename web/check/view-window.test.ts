// @vitest-environment happy-dom
// The paragraph window over a laid-out view. The test DOM lays nothing out, so a small layout
// stands in for the engine's: a drawn block is as high as its lines (30 units a line, 40 px),
// an empty one as its style says, a run as its blocks or, standing without them, as its style.
// The window estimates at 40 units a line, so a drawn block is higher than it was estimated.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Span } from '../core/check/check-types';
import { createViewWindow, type ViewWindow } from './view-window';
import { viewOffset, viewRange } from './view-offsets';

const lineHeight = 40;
const fontSize = 20;
const drawnPerLine = 30;
const viewportHeight = 800;

/** Lines of 1 to 150 units (a spread of lengths), up to `length` units in all. */
function linesText(length: number): { text: string; blocks: Span[] } {
  const lines: string[] = [];
  let total = 0;
  for (let i = 0; total < length; i++) {
    const line = String.fromCharCode(0x3042 + (i % 80)).repeat(1 + ((i * 7919) % 150));
    lines.push(line);
    total += line.length + 1;
  }
  const text = lines.join('\n').slice(0, length);
  const blocks: Span[] = [];
  for (let begin = 0; begin < text.length; ) {
    const feed = text.indexOf('\n', begin);
    const end = feed < 0 ? text.length : feed + 1;
    blocks.push({ begin, end });
    begin = end;
  }
  return { text, blocks };
}

const isBlock = (e: Element) => e.classList.contains('para');
const styled = (e: HTMLElement) => Number.parseFloat(e.style.height) || 0;

/** The height the stand-in layout gives an element of the view. */
function heightOf(e: HTMLElement): number {
  if (isBlock(e)) return e.firstChild ? Math.max(1, Math.ceil((e.textContent ?? '').length / drawnPerLine)) * lineHeight : styled(e);
  if (!e.firstElementChild) return styled(e);
  let sum = 0;
  for (const child of e.children) sum += heightOf(child as HTMLElement);
  return sum;
}

/** The top of an element of the view in its scrolled content. */
function topOf(e: HTMLElement): number {
  let top = 0;
  for (let at = e.previousElementSibling; at; at = at.previousElementSibling) top += heightOf(at as HTMLElement);
  return isBlock(e) ? top + topOf(e.parentElement!) : top;
}

interface Page {
  view: HTMLElement;
  paragraphs: ViewWindow;
  text: string;
  blocks: Span[];
  width: { now: number };
  /** Calls the resize observers, as the engine does after a new width. */
  resize(): void;
  /** Paints a frame (with `frames`; without, what waits for a frame runs at once). */
  frame(): Promise<void>;
}

function page(length: number, frames = false): Page {
  const { text, blocks } = linesText(length);
  const view = document.createElement('div');
  document.body.replaceChildren(view);
  const width = { now: 800 };
  let scrollTop = 0;
  const scrollHeight = () => [...view.children].reduce((sum, e) => sum + heightOf(e as HTMLElement), 0);
  Object.defineProperties(view, {
    clientHeight: { get: () => viewportHeight },
    clientWidth: { get: () => width.now },
    scrollHeight: { get: scrollHeight },
    scrollTop: {
      get: () => scrollTop,
      set: (y: number) => (scrollTop = Math.max(0, Math.min(y, scrollHeight() - viewportHeight))),
    },
  });
  const observers: (() => void)[] = [];
  const queued: FrameRequestCallback[] = [];
  const win = {
    requestAnimationFrame: frames ? (run: FrameRequestCallback) => queued.push(run) : undefined,
    getComputedStyle: () => ({ paddingLeft: '0px', paddingRight: '0px', fontSize: `${fontSize}px`, lineHeight: `${lineHeight}px` }),
    innerHeight: viewportHeight,
    getSelection: () => document.getSelection(),
    setTimeout: (run: () => void, ms: number) => window.setTimeout(run, ms),
    clearTimeout: (id: number) => window.clearTimeout(id),
    ResizeObserver: class {
      constructor(run: () => void) {
        observers.push(run);
      }
      observe(): void {}
    },
  } as unknown as Window;
  const html = (k: number) => {
    const { begin, end } = blocks[k]!;
    return text.slice(begin, end).replace('\n', '<br>');
  };
  const paragraphs = createViewWindow({ view, win, html, moved: () => {} });
  paragraphs.reset(blocks, false);
  const frame = async () => {
    for (const run of queued.splice(0)) run(0);
    await new Promise((done) => window.setTimeout(done, 0));
  };
  return { view, paragraphs, text, blocks, width, resize: () => observers.forEach((run) => run()), frame };
}

const estimated = (p: Page, k: number) => {
  const { begin, end } = p.blocks[k]!;
  return Math.max(1, Math.ceil((end - begin - 1) / Math.floor(p.width.now / fontSize))) * lineHeight;
};
const drawnHeight = (p: Page, k: number) => {
  const { begin, end } = p.blocks[k]!;
  return Math.max(1, Math.ceil(p.text.slice(begin, end).replace('\n', '').length / drawnPerLine)) * lineHeight;
};
const drawnNow = (p: Page) => p.blocks.flatMap((_, k) => (p.paragraphs.drawn(k) ? [k] : []));
/** The height of the whole text: drawn (or once drawn, in `measured`) blocks as laid out, the others as estimated. */
const expectedHeight = (p: Page, measured: ReadonlySet<number>) =>
  p.blocks.reduce((sum, _, k) => sum + (measured.has(k) || p.paragraphs.drawn(k) ? drawnHeight(p, k) : estimated(p, k)), 0);
const runs = (p: Page) => [...p.view.querySelectorAll<HTMLElement>(':scope > .para-run')];
/** Moves the viewport and lets the window fill it, as a scroll that has come to rest does. */
const scrollTo = (p: Page, y: number) => {
  p.view.scrollTop = y;
  p.paragraphs.fill();
};
/** A block in a run without its blocks, far above the viewport, that is higher drawn than estimated. */
const farAbove = (p: Page) => {
  for (let k = Math.floor(drawnNow(p)[0]! / 2); k >= 0; k--) if (runs(p)[Math.floor(k / 64)]!.childElementCount === 0 && drawnHeight(p, k) > estimated(p, k)) return k;
  throw new Error('no such block');
};

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const top = topOf(this) - (this.closest('.para-run')?.parentElement?.scrollTop ?? 0);
    const height = heightOf(this);
    return { top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  document.getSelection()?.removeAllRanges();
});

describe.each([
  ['a short text', 12_000],
  ['1,000,000 units', 1_000_000],
])('the paragraph window over %s', (_, length) => {
  it('stands the runs far from the viewport without their blocks, at the sum of their heights', () => {
    const p = page(length);
    const all = runs(p);
    expect(all).toHaveLength(Math.ceil(p.blocks.length / 64));
    expect(all.map((run) => Number(run.dataset.from))).toEqual(all.map((_, r) => p.blocks[r * 64]!.begin));
    const open = all.filter((run) => run.childElementCount > 0);
    expect(open.length).toBeGreaterThan(0);
    expect(open.length).toBeLessThan(4);
    expect(p.view.querySelectorAll('[data-at]')).toHaveLength(open.reduce((sum, run) => sum + run.childElementCount, 0));
    expect(p.view.scrollHeight).toBe(expectedHeight(p, new Set()));
  });

  it('draws the viewport for the first frame after a reset, and the paragraphs around it after that frame', async () => {
    const p = page(length, true);
    const reach = () => Math.max(...drawnNow(p).map((k) => topOf(p.paragraphs.drawn(k) as HTMLElement) + drawnHeight(p, k)));
    expect(drawnNow(p)[0]).toBe(0);
    expect(reach()).toBeGreaterThanOrEqual(viewportHeight);
    // A quarter of a viewport under it by the estimates; drawn, a block is up to 4/3 of its
    // estimate, and the last one may be a whole line of 150 units.
    expect(reach()).toBeLessThan((viewportHeight * 1.25 * 4) / 3 + (150 / drawnPerLine) * lineHeight);
    await p.frame();
    expect(reach()).toBeGreaterThanOrEqual(3 * viewportHeight);
  });

  it('makes the blocks of runs far apart when they are drawn, and finds them by offset', () => {
    const p = page(length);
    const n = p.blocks.length;
    // The last run stands without blocks; a point before it is at its first block.
    const last = runs(p).at(-1)!;
    expect(last.childElementCount).toBe(0);
    expect(viewOffset(p.view, p.view, runs(p).length - 1, p.text.length)).toBe(Number(last.dataset.from));
    expect(viewRange(p.view, Number(last.dataset.from), Number(last.dataset.from) + 1, p.text.length)).toBeNull();
    const far = [Math.floor(n * 0.4), Math.floor(n / 64) * 64 - 1, n - 1];
    p.paragraphs.ensure(far);
    for (const k of far) {
      const { begin, end } = p.blocks[k]!;
      const block = p.paragraphs.drawn(k)!;
      expect(block.getAttribute('data-at')).toBe(String(begin));
      expect(block.parentElement!.childElementCount).toBe(Math.min(64, n - Math.floor(k / 64) * 64));
      expect(p.paragraphs.blockIndexAt(end - 1)).toBe(k);
      const range = viewRange(p.view, begin, end - 1, p.text.length)!;
      expect(range.toString()).toBe(p.text.slice(begin, end - 1));
      expect([viewOffset(p.view, range.startContainer, range.startOffset), viewOffset(p.view, range.endContainer, range.endOffset)]).toEqual([begin, end - 1]);
    }
  });

  it('keeps the viewport still when a run above it is made and drawn, and sums the heights it measured', () => {
    const p = page(length);
    const measured = new Set(drawnNow(p));
    scrollTo(p, p.view.scrollHeight / 2);
    for (const k of drawnNow(p)) measured.add(k);
    const anchorAt = drawnNow(p).find((k) => topOf(p.paragraphs.drawn(k) as HTMLElement) >= p.view.scrollTop)!;
    const anchor = p.paragraphs.drawn(anchorAt) as HTMLElement;
    const onScreen = () => topOf(anchor) - p.view.scrollTop;
    const before = onScreen();
    const k = farAbove(p);
    p.paragraphs.ensure([k]);
    measured.add(k);
    expect(p.paragraphs.drawn(k)).not.toBeNull();
    expect(Math.abs(onScreen() - before)).toBeLessThan(0.5);
    expect(p.view.scrollHeight).toBe(expectedHeight(p, measured));
    // Back to the top: the blocks drawn in the middle are emptied at their measured heights and
    // their runs stand without them again.
    scrollTo(p, 0);
    expect(p.paragraphs.drawn(anchorAt)).toBeNull();
    expect(runs(p)[Math.floor(anchorAt / 64)]!.childElementCount).toBe(0);
    expect(p.view.scrollHeight).toBe(expectedHeight(p, measured));
  });

  it('keeps the measured heights at a reset that asks for it, and estimates them again at one that does not', () => {
    const p = page(length);
    const measured = new Set(drawnNow(p));
    const n = p.blocks.length;
    for (const k of [Math.floor(n / 3), Math.floor(n / 2)]) {
      p.paragraphs.ensure([k]);
      measured.add(k);
    }
    scrollTo(p, 0);
    const height = p.view.scrollHeight;
    expect(height).toBe(expectedHeight(p, measured));
    p.paragraphs.reset(p.blocks, true);
    expect(p.view.scrollHeight).toBe(height);
    p.paragraphs.reset(p.blocks, false);
    expect(p.view.scrollHeight).toBe(expectedHeight(p, new Set()));
    // Other blocks (another text) are estimated whatever is asked.
    p.paragraphs.ensure([Math.floor(n / 2)]);
    scrollTo(p, 0);
    const shorter = p.blocks.slice(0, -1);
    p.paragraphs.reset(shorter, true);
    expect(p.view.scrollHeight).toBe(expectedHeight({ ...p, blocks: shorter }, new Set()));
  });

  it('estimates the blocks not drawn again at a new width, in runs with and without their blocks', () => {
    const p = page(length);
    const n = p.blocks.length;
    const far = Math.floor(n * 0.7);
    p.paragraphs.ensure([far]);
    const measured = new Set(drawnNow(p));
    p.width.now = 400;
    p.resize();
    expect(p.view.scrollHeight).toBe(expectedHeight(p, measured));
    expect(p.paragraphs.drawn(far)).toBeNull();
  });

  it('keeps the block that holds an end of the selection, and its run, while the view fills elsewhere', () => {
    const p = page(length);
    const k = Math.floor(p.blocks.length * 0.6);
    p.paragraphs.ensure([k]);
    const text = p.paragraphs.drawn(k)!.firstChild!;
    document.getSelection()!.setBaseAndExtent(text, 0, text, 1);
    scrollTo(p, 0);
    expect(p.paragraphs.drawn(k)?.firstChild).toBe(text);
    document.getSelection()!.removeAllRanges();
    const height = p.view.scrollHeight;
    scrollTo(p, 0);
    expect(p.paragraphs.drawn(k)).toBeNull();
    expect(runs(p)[Math.floor(k / 64)]!.childElementCount).toBe(0);
    expect(p.view.scrollHeight).toBe(height);
  });
});
