// The reading view ("読み（確認）"): the checked text with its readings and marks, the tabs, and
// picking by click and by selection. Only the paragraphs near the viewport are drawn
// (`view-window`). A fix redraws only the word it changes; a pick moves the `picked` class,
// which changes nothing of the layout, and the ring drawn over the word's boxes. The result is
// the same as drawing the whole view again.
import type { CheckContext } from './context';
import type { ReadingDecision, Span } from '../core/check/check-types';
import { findingsShown } from '../core/base/preferences';
import { blockSpans, firstItemFrom, itemHtml, spanIndex, viewBlocks, viewItems, type SpanIndex, type ViewSource } from '../core/check/reading-html';
import { viewRange, viewSelection } from './view-offsets';
import { createViewWindow } from './view-window';
import { rangePickMax } from '../core/check/picked-texts';

export const notCheckedText = 'まだ確かめていません。「読みを確かめる」を押してください。';

type ViewParts = Pick<CheckContext, 'el' | 'state' | 'store' | 'seams' | 'win' | 'showTab'>;

interface Drawn {
  text: string;
  decisions: ReadingDecision[];
  source: ViewSource;
  blocks: Span[];
}

export interface ReadingView {
  renderView(): void;
  /** Redraws the paragraphs that hold these spans (the whole view when it is not current). */
  redrawSpans(spans: readonly Span[]): void;
  /** Moves the `picked` mark from the previous pick to the current one. */
  movePick(previous: CheckContext['state']['picked']): void;
  viewRange(begin: number, end: number): Range | null;
  /** Tabs and pointer handling; `renderPicked` redraws the panel after a pick. */
  wire(renderPicked: () => void): void;
}

const openStatuses = new Set(['open', 'accepted']);

export function createReadingView({ el, state, store, seams, win, showTab }: ViewParts): ReadingView {
  let drawn: Drawn | null = null;

  // The lists are replaced, never changed in place, when they change: an index is kept for as
  // long as its list stands, so that a fix or a pick does not sort the whole lists again.
  const indexes = new WeakMap<readonly Span[], SpanIndex>();
  const indexOf = (list: readonly Span[], spans: () => readonly Span[] = () => list): SpanIndex => {
    let index = indexes.get(list);
    if (!index) indexes.set(list, (index = spanIndex(spans())));
    return index;
  };

  /** The mark classes of the page state now, for the items of one drawing. */
  function markMaker(): ViewSource['marks'] {
    const suspects = indexOf(state.suspects);
    const rubyFixes = indexOf(state.fixes, () => state.fixes.filter((f) => f.from === 'ruby'));
    const misses = indexOf(state.rubyMisses);
    const findings = findingsShown(store) ? spanIndex(state.proof.records.filter((f) => openStatuses.has(f.status))) : null;
    const pick = state.picked;
    const decisions = state.checked?.decisions ?? [];
    const words = state.words;
    return (kind, index) => {
      const marks: string[] = [];
      if (kind === 'site') {
        const d = decisions[index]!;
        if (rubyFixes.exactly(d).length > 0) marks.push('src-ruby');
        if (findings?.overlaps(d)) marks.push('proof');
        if (pick?.kind === 'site' && pick.i === index) marks.push('picked');
      } else {
        const w = words[index]!;
        if (suspects.holds(w)) marks.push('suspect');
        if (misses.overlaps(w)) marks.push('ruby-miss');
        if (findings?.overlaps(w)) marks.push('proof');
        if (pick?.kind === 'word' && pick.j === index) marks.push('picked');
      }
      return marks;
    };
  }

  const paragraphs = createViewWindow({
    view: el.view,
    win,
    html: (k) => {
      if (!drawn) return '';
      const block = drawn.blocks[k]!;
      return viewBlocks(drawn.source, block.begin, block.end).map((b) => b.html).join('');
    },
    moved: () => placeRing(),
  });

  // The ring of the picked word: boxes over the word's line boxes, in the view's scrolled
  // content, so that a pick changes nothing the paragraph's layout depends on.
  const ring = el.view.ownerDocument.createElement('div');
  ring.className = 'pick-ring';
  ring.setAttribute('aria-hidden', 'true');

  function placeRing(): void {
    const element = pickElement(state.picked);
    const rects = element ? [...element.getClientRects()] : [];
    if (rects.length === 0) {
      if (ring.firstChild) ring.replaceChildren();
      return;
    }
    const box = el.view.getBoundingClientRect();
    const left = el.view.scrollLeft - box.left - el.view.clientLeft;
    const top = el.view.scrollTop - box.top - el.view.clientTop;
    ring.replaceChildren(
      ...rects.map((r) => {
        const part = el.view.ownerDocument.createElement('div');
        part.style.cssText = `left:${r.left + left}px;top:${r.top + top}px;width:${r.width}px;height:${r.height}px`;
        return part;
      }),
    );
  }

  function renderView(): void {
    const checked = state.checked;
    if (!checked) {
      const had = drawn !== null;
      drawn = null;
      if (had) paragraphs.reset([], false);
      el.view.textContent = notCheckedText;
      seams.ai.renderFindings();
      return;
    }
    const names = seams.speech.speakerNameSpans();
    const source: ViewSource = {
      text: state.text,
      decisions: checked.decisions,
      words: state.words,
      names,
      items: viewItems(checked.decisions, state.words, names),
      marks: markMaker(),
    };
    const blocks = blockSpans(source);
    const sameText = drawn !== null && drawn.text === state.text;
    drawn = { text: state.text, decisions: checked.decisions, source, blocks };
    paragraphs.reset(blocks, sameText);
    el.view.append(ring);
    placeRing();
    seams.ai.renderFindings();
  }

  const current = (d: Drawn | null): d is Drawn =>
    d !== null && d.text === state.text && d.decisions === state.checked?.decisions && d.source.words === state.words;

  function redrawSpans(spans: readonly Span[]): void {
    if (!current(drawn)) {
      renderView();
      return;
    }
    const view = drawn;
    const source: ViewSource = { ...view.source, marks: markMaker() };
    view.source = source;
    // A change at a span is the change of the decided word drawn there: only that element is
    // drawn again, so that the engine re-parses and restyles one word, not its paragraph. A
    // paragraph not drawn now is drawn from the new source when it comes into view.
    const blocksToDraw = new Set<number>();
    for (const span of spans) {
      const first = paragraphs.blockIndexAt(span.begin);
      const last = paragraphs.blockIndexAt(Math.max(span.begin, span.end - 1));
      const i = decisionWith(view.decisions, span);
      const element = i >= 0 ? pickElement({ kind: 'site', i }) : null;
      if (element) {
        element.outerHTML = itemHtml(source, { kind: 'site', index: i, begin: span.begin, end: span.end });
        paragraphs.changed(first);
      } else {
        for (let k = first; k <= last; k++) if (paragraphs.drawn(k)) blocksToDraw.add(k);
      }
    }
    for (const k of blocksToDraw) {
      const block = view.blocks[k]!;
      if (viewBlocks(source, block.begin, block.end).length !== 1) {
        renderView();
        return;
      }
      paragraphs.redraw(k);
    }
    placeRing();
    seams.ai.renderFindings();
  }

  /** The index of the decision with exactly this span, or -1 (the decisions are in `begin` order). */
  function decisionWith(decisions: readonly ReadingDecision[], span: Span): number {
    for (let i = firstItemFrom(decisions, span.begin); i < decisions.length && decisions[i]!.begin === span.begin; i++) {
      if (decisions[i]!.end === span.end) return i;
    }
    return -1;
  }

  /** The element of a site or word pick in the drawn view, or null. */
  function pickElement(pick: CheckContext['state']['picked']): Element | null {
    if (!drawn || !pick || (pick.kind !== 'site' && pick.kind !== 'word')) return null;
    const span = pick.kind === 'site' ? drawn.decisions[pick.i] : drawn.source.words[pick.j];
    if (!span) return null;
    const block = paragraphs.drawn(paragraphs.blockIndexAt(span.begin));
    return block?.querySelector(pick.kind === 'site' ? `[data-i="${pick.i}"]` : `[data-w="${pick.j}"]`) ?? null;
  }

  function movePick(previous: CheckContext['state']['picked']): void {
    if (!current(drawn)) {
      renderView();
      return;
    }
    pickElement(previous)?.classList.remove('picked');
    pickElement(state.picked)?.classList.add('picked');
    drawn.source = { ...drawn.source, marks: markMaker() };
    placeRing();
  }

  /** A document range over [begin, end) of the text, its end paragraphs drawn first. */
  function rangeOf(begin: number, end: number): Range | null {
    if (!drawn) return null;
    paragraphs.ensure([paragraphs.blockIndexAt(begin), paragraphs.blockIndexAt(Math.max(begin, end - 1))]);
    return viewRange(el.view, begin, end, drawn.text.length);
  }

  function wire(renderPicked: () => void): void {
    el.tabEdit.addEventListener('click', () => showTab('edit'));
    el.tabView.addEventListener('click', () => {
      renderView();
      showTab('view');
    });
    el.view.addEventListener('click', (event) => {
      const selection = win.getSelection();
      if (selection && !selection.isCollapsed && selection.toString() !== '') return;
      const target = event.target instanceof Element ? event.target : null;
      const hit = target?.closest('[data-i], [data-w]');
      if (!hit || !el.view.contains(hit)) return;
      const previous = state.picked;
      const i = hit.getAttribute('data-i');
      state.picked = i !== null ? { kind: 'site', i: Number(i) } : { kind: 'word', j: Number(hit.getAttribute('data-w')) };
      movePick(previous);
      renderPicked();
    });
    el.view.addEventListener('mouseup', () => {
      if (!state.checked) return;
      let span = viewSelection(el.view, win.getSelection(), state.text);
      if (span && state.script.on) span = seams.speech.skipName(span.begin, span.end);
      if (!span) return;
      const kind = span.end - span.begin > rangePickMax ? 'sentence' : 'range';
      state.picked = { kind, begin: span.begin, end: span.end };
      renderPicked();
    });
  }

  return {
    renderView,
    redrawSpans,
    movePick,
    viewRange: rangeOf,
    wire,
  };
}
