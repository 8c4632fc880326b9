// The paragraphs of the reading view drawn near the viewport only, as editors do for very long
// files. Every paragraph has its place in the view at the height it had when drawn, or at one
// estimated from its length, so the scroll bar, offsets and jumps cover the whole text.
// Drawing or emptying blocks above the viewport keeps the first visible block where it was on
// the screen. The blocks stand in runs of 64 (`.para-run`): a block whose height changes lays
// out its run and the runs, not every block of the text (15,000 siblings at 1,000,000 units
// made each layout of a jump 15–20 ms longer). A run none of whose blocks is drawn stands as one
// empty element at the sum of their heights, carrying its first block's offset (`data-from`);
// its block elements (`data-at`) are made when one of them is drawn and dropped when the last
// drawn one is emptied, so that a reset makes a few hundred elements, not 15,000 (one task of
// 0.4 s at 1,000,000 units when they were all made). A reset, and a new size, draw what the
// viewport shows for the next frame and the blocks around it after that frame, as a scroll does:
// the frame does not wait for the layout of three more viewports of ruby.
import type { Span } from '../core/check/check-types';
import { blockOf } from './view-offsets';

export interface ViewWindow {
  /** Lays out one block per span and draws those near the viewport; `keepHeights` reuses the measured heights (same spans). */
  reset(blocks: readonly Span[], keepHeights: boolean): void;
  /** The element of block k when it is drawn, else null. */
  drawn(k: number): Element | null;
  /** Draws these blocks (for a jump), keeping the viewport where it is. */
  ensure(ks: readonly number[]): void;
  /** Draws block k again if it is drawn. */
  redraw(k: number): void;
  /** The content of drawn block k changed in place: it is measured again at the next fill. */
  changed(k: number): void;
  /** Draws the blocks near the viewport and empties those far from it. */
  fill(): void;
  /** The index of the block that holds the offset. */
  blockIndexAt(offset: number): number;
}

interface WindowParts {
  view: HTMLElement;
  win: Window;
  /** The inner markup of block k from the view's current source. */
  html(k: number): string;
  /** After blocks were drawn, emptied or measured (the marks drawn over the view follow). */
  moved(): void;
}

/** How far around the viewport blocks are drawn, and kept, in viewport heights. */
const drawAbove = 1;
const drawBelow = 2;
const keepAbove = 3;
const keepBelow = 4;
/** While scrolling: a little under the viewport, drawn at once; the rest after this pause. */
const scrollBelow = 0.25;
const restMs = 120;
/** Drawn blocks a scroll leaves standing until it rests; past this many it empties the far ones at once. */
const drawnWhileScrolling = 120;
const fallbackLineHeight = 37.4;
const fallbackFontSize = 17;
const fallbackWidth = 760;
/** Blocks per run. */
const runLength = 64;

export function createViewWindow({ view, win, html, moved }: WindowParts): ViewWindow {
  let blocks: readonly Span[] = [];
  let runs: HTMLElement[] = [];
  /** The element of each block while its run stands with its blocks. */
  let elements: (HTMLElement | undefined)[] = [];
  /** How many blocks of each run are drawn: a run stands with its blocks while this is above 0. */
  let drawnInRun = new Uint16Array(0);
  let heights = new Float64Array(0);
  let measured = new Uint8Array(0);
  let isDrawn = new Uint8Array(0);
  const drawnSet = new Set<number>();
  let tops = new Float64Array(1);
  let topsStale = true;
  let width = 0;

  const visible = (): boolean => view.clientHeight > 0;
  // The blocks are the view's until the next reset; when something else filled the view in
  // between, nothing here touches it or takes its heights.
  const intact = (): boolean => blocks.length > 0 && runs[0]?.parentNode === view;

  function contentWidth(): number {
    const style = win.getComputedStyle(view);
    const inner = view.clientWidth - (Number.parseFloat(style.paddingLeft) || 0) - (Number.parseFloat(style.paddingRight) || 0);
    return inner > 0 ? inner : width > 0 ? width : fallbackWidth;
  }

  /** A block's height from its length: full-width units per line, at least one line. */
  function estimator(): (k: number) => number {
    const style = win.getComputedStyle(view);
    const fontSize = Number.parseFloat(style.fontSize) || fallbackFontSize;
    const lineHeight = Number.parseFloat(style.lineHeight) || fallbackLineHeight;
    const perLine = Math.max(1, Math.floor(contentWidth() / fontSize));
    return (k) => {
      const { begin, end } = blocks[k]!;
      return Math.max(1, Math.ceil((end - begin - 1) / perLine)) * lineHeight;
    };
  }

  function computeTops(): void {
    if (!topsStale) return;
    if (tops.length !== blocks.length + 1) tops = new Float64Array(blocks.length + 1);
    for (let k = 0; k < blocks.length; k++) tops[k + 1] = tops[k]! + heights[k]!;
    topsStale = false;
  }

  /** The last block whose top is at or above y. */
  function indexAtY(y: number): number {
    let low = 0;
    let high = blocks.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (tops[mid]! <= y) low = mid + 1;
      else high = mid;
    }
    return Math.min(blocks.length - 1, Math.max(0, low - 1));
  }

  function blockIndexAt(offset: number): number {
    let low = 0;
    let high = blocks.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (blocks[mid]!.begin <= offset) low = mid + 1;
      else high = mid;
    }
    return Math.max(0, low - 1);
  }

  const element = (k: number): HTMLElement | undefined => elements[k];
  const runOf = (k: number): number => Math.floor(k / runLength);

  /** The height of a run that stands empty: the sum of its blocks' heights. */
  function runHeight(r: number): string {
    let sum = 0;
    for (let k = r * runLength; k < Math.min(blocks.length, (r + 1) * runLength); k++) sum += heights[k]!;
    return `${sum}px`;
  }

  /** Makes the empty block elements of run r in place of its height. */
  function openRun(r: number): void {
    const doc = view.ownerDocument;
    const made: HTMLElement[] = [];
    for (let k = r * runLength; k < Math.min(blocks.length, (r + 1) * runLength); k++) {
      const block = doc.createElement('div');
      block.className = 'para';
      block.setAttribute('data-at', String(blocks[k]!.begin));
      block.style.height = `${heights[k]}px`;
      elements[k] = block;
      made.push(block);
    }
    const run = runs[r]!;
    run.replaceChildren(...made);
    run.style.removeProperty('height');
  }

  /** Drops the block elements of run r (none of them drawn); the run stands at their heights. */
  function closeRun(r: number): void {
    const run = runs[r]!;
    run.style.height = runHeight(r);
    run.replaceChildren();
    elements.fill(undefined, r * runLength, Math.min(blocks.length, (r + 1) * runLength));
  }

  /** Measures the drawn blocks not measured yet (one layout for all of them). */
  function measure(): void {
    if (!visible()) return;
    for (const k of drawnSet) {
      if (measured[k]) continue;
      const height = element(k)!.getBoundingClientRect().height;
      if (height !== heights[k]) topsStale = true;
      heights[k] = height;
      measured[k] = 1;
    }
  }

  function draw(k: number): void {
    if (k < 0 || k >= blocks.length) return;
    const r = runOf(k);
    if (drawnInRun[r] === 0) openRun(r);
    const block = element(k)!;
    block.style.removeProperty('height');
    block.innerHTML = html(k);
    if (!isDrawn[k]) drawnInRun[r]!++;
    isDrawn[k] = 1;
    measured[k] = 0;
    drawnSet.add(k);
  }

  function empty(k: number): void {
    const block = element(k)!;
    block.textContent = '';
    block.style.height = `${heights[k]}px`;
    isDrawn[k] = 0;
    drawnSet.delete(k);
    const r = runOf(k);
    if (--drawnInRun[r]! === 0) closeRun(r);
  }

  /** The blocks that hold an end of the selection: emptying them would lose it. */
  function selectionBlocks(): Set<number> {
    const held = new Set<number>();
    const selection = win.getSelection();
    if (!selection || selection.rangeCount === 0) return held;
    for (const node of [selection.anchorNode, selection.focusNode]) {
      const block = node ? blockOf(view, node) : null;
      if (block) held.add(blockIndexAt(Number(block.getAttribute('data-at'))));
    }
    return held;
  }

  /** Runs a change of the drawn blocks, then keeps the block at the top of the viewport in place. */
  function keepingViewport(change: () => boolean): void {
    if (!intact()) return;
    measure();
    computeTops();
    const top = view.scrollTop;
    const anchor = indexAtY(top);
    const within = top - tops[anchor]!;
    if (!change()) return;
    measure();
    computeTops();
    const wanted = tops[anchor]! + within;
    if (visible() && Math.abs(wanted - top) >= 0.5) view.scrollTop = wanted;
    moved();
  }

  /**
   * Draws the blocks from `above` viewport heights above the viewport to `below` under it and,
   * with `emptyFar`, empties those far from it.
   */
  function fillAround(above: number, below: number, emptyFar = true): void {
    if (blocks.length === 0) return;
    keepingViewport(() => {
      const top = view.scrollTop;
      const height = visible() ? view.clientHeight : win.innerHeight || 800;
      const first = indexAtY(top - above * height);
      const last = indexAtY(top + (1 + below) * height);
      const keepFrom = indexAtY(top - keepAbove * height);
      const keepTo = indexAtY(top + (1 + keepBelow) * height);
      let changed = false;
      if (emptyFar) {
        const held = selectionBlocks();
        for (const k of [...drawnSet]) {
          if ((k < keepFrom || k > keepTo) && !held.has(k)) {
            empty(k);
            changed = true;
          }
        }
      }
      for (let k = first; k <= last; k++) {
        if (!isDrawn[k]) {
          draw(k);
          changed = true;
        }
      }
      return changed || drawnSet.size > 0;
    });
  }

  const fill = (): void => fillAround(drawAbove, drawBelow);

  /** Draws what the viewport shows for its next frame, and the blocks around it after that frame. */
  function fillForFrame(): void {
    fillAround(0, scrollBelow, false);
    afterNextFrame(fill);
  }

  // A scroll draws what comes into view at once. The blocks around it are drawn, and those far
  // away emptied, once the scrolling rests and a frame of the new place has been painted: a jump
  // far away then lays out one screen before its frame and nothing more.
  let rest: number | undefined;
  function scrolled(): void {
    fillAround(0, scrollBelow, drawnSet.size > drawnWhileScrolling);
    if (rest !== undefined) win.clearTimeout(rest);
    rest = win.setTimeout(() => {
      rest = undefined;
      afterNextFrame(fill);
    }, restMs);
  }

  /** Runs after the next frame is painted (at once where frames are not drawn). */
  function afterNextFrame(run: () => void): void {
    if (typeof win.requestAnimationFrame !== 'function') run();
    else win.requestAnimationFrame(() => win.setTimeout(run, 0));
  }

  function reset(next: readonly Span[], keepHeights: boolean): void {
    const kept = keepHeights && intact() && next.length === blocks.length ? { heights, measured } : null;
    blocks = next;
    const n = blocks.length;
    heights = kept?.heights ?? new Float64Array(n);
    measured = kept?.measured ?? new Uint8Array(n);
    isDrawn = new Uint8Array(n);
    drawnSet.clear();
    drawnInRun = new Uint16Array(Math.ceil(n / runLength));
    elements = new Array<HTMLElement | undefined>(n);
    topsStale = true;
    width = contentWidth();
    if (!kept) {
      const estimate = estimator();
      for (let k = 0; k < n; k++) heights[k] = estimate(k);
    }
    // Made as elements, their heights through the style object: the page's policy drops style
    // attributes in parsed markup.
    const doc = view.ownerDocument;
    runs = [];
    for (let r = 0; r < drawnInRun.length; r++) {
      const run = doc.createElement('div');
      run.className = 'para-run';
      run.setAttribute('data-from', String(blocks[r * runLength]!.begin));
      run.style.height = runHeight(r);
      runs.push(run);
    }
    view.replaceChildren(...runs);
    fillForFrame();
  }

  // A new width changes where lines break: the heights are estimated again, then measured.
  function resized(): void {
    if (!visible() || !intact()) return;
    const now = contentWidth();
    if (Math.abs(now - width) >= 1) {
      width = now;
      const estimate = estimator();
      for (let k = 0; k < blocks.length; k++) {
        measured[k] = 0;
        if (isDrawn[k]) continue;
        heights[k] = estimate(k);
        const block = element(k);
        if (block) block.style.height = `${heights[k]}px`;
      }
      for (let r = 0; r < runs.length; r++) if (drawnInRun[r] === 0) runs[r]!.style.height = runHeight(r);
      topsStale = true;
    }
    fillForFrame();
  }

  view.addEventListener('scroll', scrolled);
  // Showing the view (it is hidden behind the editor's tab) and a new width both resize it.
  const Observer = (win as Window & { ResizeObserver?: typeof ResizeObserver }).ResizeObserver;
  if (typeof Observer === 'function') new Observer(resized).observe(view);

  return {
    reset,
    drawn: (k) => (isDrawn[k] ? (element(k) ?? null) : null),
    ensure(ks) {
      keepingViewport(() => {
        let changed = false;
        for (const k of ks) {
          if (k >= 0 && k < blocks.length && !isDrawn[k]) {
            draw(k);
            changed = true;
          }
        }
        return changed;
      });
    },
    redraw(k) {
      if (!isDrawn[k]) return;
      keepingViewport(() => {
        draw(k);
        return true;
      });
    },
    changed(k) {
      if (isDrawn[k]) measured[k] = 0;
    },
    fill,
    blockIndexAt,
  };
}
