// Between points in the reading view and offsets in the editor text. The view's text is the
// editor text when ruby text is left out and every line break counts as one unit. The view is
// made of paragraph blocks that carry their start offset (`data-at`), either as its children or
// gathered in runs (`.para-run`, children of the view), so each step finds its block by a binary
// search and walks that one paragraph only. Blocks far from the viewport may stand empty, and a
// run of them may stand without its blocks, carrying its first block's offset (`data-from`); the
// view's own marks may follow the blocks as children without `data-at`.
import type { Span } from '../core/check/check-types';

const blockOffset = (block: Element): number => Number(block.getAttribute('data-at'));

const isRun = (node: Node | null | undefined): node is Element => node instanceof Element && node.classList.contains('para-run');

/** A block or a run of blocks: the children of the view that hold the text. */
const holdsText = (node: Node | null | undefined): node is Element => node instanceof Element && (node.hasAttribute('data-at') || isRun(node));

/** The block (a child of the view or of one of its runs, carrying `data-at`) that holds the node, or null. */
export function blockOf(view: Node, node: Node): Element | null {
  for (let at: Node | null = node; at && at !== view; at = at.parentNode) {
    const parent = at.parentNode;
    if (parent === view || (isRun(parent) && parent.parentNode === view)) return at instanceof Element && at.hasAttribute('data-at') ? at : null;
  }
  return null;
}

/** Text units of the content of a range: its text without ruby text, each line break one unit. */
function unitsOf(range: Range): number {
  const content = range.cloneContents();
  for (const rt of content.querySelectorAll('rt')) rt.remove();
  return (content.textContent ?? '').length + content.querySelectorAll('br').length;
}

/** The number of children that hold the text: those before the first one that does not. */
function heldCount(parent: Element): number {
  const children = parent.children;
  let count = children.length;
  while (count > 0 && !holdsText(children[count - 1])) count--;
  return count;
}

/** The offset where a child of the view (or of a run) begins: its own, or its run's first block's. */
function startOf(child: Element): number | null {
  if (!isRun(child)) return blockOffset(child);
  const from = child.getAttribute('data-from');
  if (from !== null) return Number(from);
  const first = child.firstElementChild;
  return first ? blockOffset(first) : null;
}

/** The last block of the view, or null (also when its run stands without its blocks). */
function lastBlock(view: HTMLElement): Element | null {
  const count = heldCount(view);
  const last = count > 0 ? view.children[count - 1]! : null;
  return last && isRun(last) ? last.lastElementChild : last;
}

/** The text offset of the point before `child` of the view or of a run (null: after the last). */
function offsetBefore(view: HTMLElement, child: Node | undefined, length: number | undefined, range: Range): number | null {
  if (child instanceof Element && holdsText(child)) {
    const at = startOf(child);
    if (at !== null) return at;
  }
  if (heldCount(view) === 0) return null;
  if (length !== undefined) return length;
  const last = lastBlock(view);
  if (!last) return null;
  range.selectNodeContents(last);
  return blockOffset(last) + unitsOf(range);
}

/** The text offset of a point in the view; `length` (the text's) answers a point after the last block. */
export function viewOffset(view: HTMLElement, node: Node, offset: number, length?: number): number {
  const doc = view.ownerDocument;
  const range = doc.createRange();
  if (node === view || (isRun(node) && node.parentNode === view)) {
    // After a run's last block comes the next run's first; a run without its blocks is its start.
    const run = node === view ? null : (node as Element);
    const child = node.childNodes[offset] ?? (run?.hasChildNodes() ? (run.nextElementSibling ?? undefined) : (run ?? undefined));
    const at = offsetBefore(view, child, length, range);
    if (at !== null) return at;
    range.setStart(view, 0);
    range.setEnd(node, offset);
    return unitsOf(range);
  }
  const block = blockOf(view, node);
  range.setStart(block ?? view, 0);
  range.setEnd(node, offset);
  return (block ? blockOffset(block) : 0) + unitsOf(range);
}

const isSpace = (unit: string): boolean => /\s/.test(unit);

/** The trimmed text span of the selection in the view, or null. */
export function viewSelection(view: HTMLElement, selection: Selection | null, text: string): Span | null {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const { anchorNode, focusNode } = selection;
  if (!anchorNode || !focusNode || !view.contains(anchorNode) || !view.contains(focusNode)) return null;
  const a = viewOffset(view, anchorNode, selection.anchorOffset, text.length);
  const b = viewOffset(view, focusNode, selection.focusOffset, text.length);
  let begin = Math.max(0, Math.min(a, b, text.length));
  let end = Math.min(text.length, Math.max(a, b, 0));
  while (begin < end && isSpace(text[begin]!)) begin++;
  while (end > begin && isSpace(text[end - 1]!)) end--;
  return begin < end ? { begin, end } : null;
}

interface Place {
  node: Node;
  offset: number;
}

/** The last of the first `count` children of `parent` that starts at or before the offset. */
function lastFrom(parent: Element, count: number, offset: number): Element | null {
  const children = parent.children;
  let low = 0;
  let high = count;
  while (low < high) {
    const mid = (low + high) >>> 1;
    const at = startOf(children[mid]!);
    if (at !== null && at <= offset) low = mid + 1;
    else high = mid;
  }
  return low > 0 ? children[low - 1]! : null;
}

/** The last block that starts at or before the offset. */
function blockAt(view: HTMLElement, offset: number): Element | null {
  const child = lastFrom(view, heldCount(view), offset);
  return child && isRun(child) ? lastFrom(child, child.children.length, offset) : child;
}

/** Walks `root` from `start`: the first text node reaching the offset, or the line break at it. */
function placeIn(root: Node, start: number, offset: number): Place | null {
  const doc = root.ownerDocument!;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.nodeName === 'RT' ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  let at = start;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      const length = (node as Text).length;
      if (at + length >= offset) return { node, offset: offset - at };
      at += length;
    } else if (node.nodeName === 'BR') {
      if (at === offset) {
        const parent = node.parentNode!;
        return { node: parent, offset: Array.prototype.indexOf.call(parent.childNodes, node) };
      }
      at += 1;
    }
  }
  return null;
}

function place(view: HTMLElement, offset: number, length: number): Place | null {
  if (offset === length) {
    const count = heldCount(view);
    return { node: view, offset: count > 0 ? Array.prototype.indexOf.call(view.childNodes, view.children[count - 1]) + 1 : view.childNodes.length };
  }
  const block = blockAt(view, offset);
  if (block) return placeIn(block, blockOffset(block), offset);
  return holdsText(view.firstElementChild) ? null : placeIn(view, 0, offset);
}

/** A document range over [begin, end) of the text in the view, or null. */
export function viewRange(view: HTMLElement, begin: number, end: number, length: number): Range | null {
  if (!(begin >= 0 && begin <= end && end <= length)) return null;
  const start = place(view, begin, length);
  const stop = place(view, end, length);
  if (!start || !stop) return null;
  const range = view.ownerDocument.createRange();
  range.setStart(start.node, start.offset);
  range.setEnd(stop.node, stop.offset);
  return range;
}
