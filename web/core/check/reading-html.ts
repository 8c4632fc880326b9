// What the reading view shows: which tokens are plain words, which decisions look doubtful, and
// the markup of the view. The view is built as one block per paragraph (a block ends after the
// line break of its line feed), so that a change redraws one paragraph and the engine lays out
// only the paragraphs near the viewport; the text of the blocks, read in order with ruby text
// left out and each line break counted as one unit, is the editor text.
import type { AnalysisToken, ReadingDecision, ReadingFix, Span } from './check-types';
import type { UserEntry } from '../base/bridge-types';
import { displaySource, isUnsure } from './decision-sources';
import { escapeHtml } from '../base/escape-html';
import { isReading, rubySplit } from './kana';
import { collectInSlices, forEachInSlices, inBeginOrder, mergeStep, type SliceClock } from '../base/slices';

const kanjiPattern = /[\p{Script=Han}々〆ヵヶ]/u;
const latinPattern = /[A-Za-zＡ-Ｚａ-ｚ]/;
const kanaTextPattern = /^[\u3041-\u3096\u30a1-\u30fa\u30fc]+$/;

export const hasKanji = (text: string): boolean => kanjiPattern.test(text);
export const hasLatin = (text: string): boolean => latinPattern.test(text);

/** A word the analyzer has no reading for: kanji without reading, or Latin letters without kana. */
export function isOov(token: Pick<AnalysisToken, 'surface' | 'reading'>): boolean {
  if (hasKanji(token.surface) && token.reading === '') return true;
  return hasLatin(token.surface) && !kanaTextPattern.test(token.reading);
}

const userEntryPrefixes = ['u_', 'a_', 'c_', 'o_'];

/** True for a reading from the service's own dictionary. */
export function isBuiltinEntry(entryId: string): boolean {
  return entryId !== 'proofread' && !userEntryPrefixes.some((prefix) => entryId.startsWith(prefix));
}

/** A candidates entry of the usable readings, or null when fewer than two remain. */
export function candidateEntry(surface: string, readings: readonly string[], current?: string): UserEntry | null {
  const kept = [...new Set(readings.filter(isReading))];
  if (kept.length < 2) return null;
  const candidates = kept.slice(0, 8);
  if (current !== undefined && kept.includes(current) && !candidates.includes(current)) candidates[7] = current;
  return { surface, candidates };
}

export function entryLabel(entry: UserEntry): string {
  if (entry.candidates) return '候補 ' + entry.candidates.join('・');
  return '固定の読み ' + (entry.fixed ?? '');
}

/** Indexes of spans sorted by `begin` (stable), for the overlap steps. */
export function sortedOrder(spans: readonly Span[]): number[] {
  const order = spans.map((_, k) => k);
  let sorted = true;
  for (let k = 1; k < spans.length && sorted; k++) sorted = spans[k - 1]!.begin <= spans[k]!.begin;
  if (!sorted) order.sort((a, b) => spans[a]!.begin - spans[b]!.begin);
  return order;
}

/** The tokens shown as plain words: kanji or no usable reading, and overlapping no decision. */
export function plainWords(tokens: readonly AnalysisToken[], decisions: readonly Span[]): AnalysisToken[] {
  const isPlain = plainWordTest(decisions);
  return tokens.filter(isPlain);
}

/** `plainWords` in slices that give the thread back (a manuscript has a token per one or two units). */
export function plainWordsInSlices(tokens: readonly AnalysisToken[], decisions: readonly Span[], clock: SliceClock): Promise<AnalysisToken[]> {
  const isPlain = plainWordTest(decisions);
  return collectInSlices(tokens, (token) => (isPlain(token) ? token : null), clock);
}

/** How a list of spans is ordered, and its longest span: what a search over it may rely on. */
export interface SpanOrder {
  /** Begins never fall. */
  sorted: boolean;
  /** Begins always rise. */
  strict: boolean;
  /** The longest span's length. */
  longest: number;
}

// A list's order is found in one pass over it and kept: a novel's lists are long, and walking
// their records costs far more than searching them.
const orders = new WeakMap<readonly Span[], SpanOrder>();

export function spanOrder(list: readonly Span[]): SpanOrder {
  let order = orders.get(list);
  if (!order) {
    order = { sorted: true, strict: true, longest: 0 };
    for (let k = 0; k < list.length; k++) {
      const span = list[k]!;
      order.longest = Math.max(order.longest, span.end - span.begin);
      if (k === 0) continue;
      const previous = list[k - 1]!.begin;
      if (previous > span.begin) order.sorted = order.strict = false;
      else if (previous === span.begin) order.strict = false;
    }
    orders.set(list, order);
  }
  return order;
}

/** Records the order of a list made from an ordered one, so that it is not walked to find it. */
export function keepOrder(list: readonly Span[], order: SpanOrder): void {
  orders.set(list, order);
}

/**
 * The indexes, rising, of the spans that overlap `span` in a list in begin order whose spans
 * are at most `longest` long: a binary search and a look back as far as such a span can reach.
 */
export function overlappingIndexes(list: readonly Span[], span: Span, longest: number): number[] {
  const found: number[] = [];
  for (let k = firstItemFrom(list, span.end) - 1; k >= 0 && list[k]!.begin + longest > span.begin; k--) {
    if (list[k]!.end > span.begin) found.push(k);
  }
  return found.reverse();
}

/**
 * The plain words once the decisions changed only at some spans: `words` are the plain words of
 * the tokens before the change, `changed` the spans of every decision taken out or put in. Only
 * the tokens over a changed span are looked at again (a novel has half a million tokens, and
 * one reading changed touches a few); the answer is `plainWords(tokens, decisions)`.
 */
export function plainWordsAfter(
  tokens: readonly AnalysisToken[],
  decisions: readonly Span[],
  words: readonly AnalysisToken[],
  changed: readonly Span[],
): AnalysisToken[] {
  const tokenOrder = spanOrder(tokens);
  const decisionOrder = spanOrder(decisions);
  if (!tokenOrder.strict || !decisionOrder.sorted) return plainWords(tokens, decisions);
  const touched = new Set<number>();
  for (const span of changed) for (const k of overlappingIndexes(tokens, span, tokenOrder.longest)) touched.add(k);
  if (touched.size === 0) return words.slice();
  const firstToken = Math.min(...touched);
  const lastToken = Math.max(...touched);
  const stretch = { begin: tokens[firstToken]!.begin, end: Math.max(...[...touched].map((k) => tokens[k]!.end)) };
  // Only the decisions over the touched tokens' stretch can lie over one of them.
  const isPlain = plainWordTest(overlappingIndexes(decisions, stretch, decisionOrder.longest).map((k) => decisions[k]!));
  // The words are the plain tokens in order: those before the first touched token stay, those
  // from it to the last one are looked at, those after stay.
  const at = firstItemFrom(words, stretch.begin);
  const middle: AnalysisToken[] = [];
  let next = at;
  for (let k = firstToken; k <= lastToken; k++) {
    const token = tokens[k]!;
    const was = words[next] === token;
    if (was) next++;
    if (touched.has(k) ? isPlain(token) : was) middle.push(token);
  }
  return words.slice(0, at).concat(middle, words.slice(next));
}

function plainWordTest(decisions: readonly Span[]): (token: AnalysisToken) => boolean {
  const index = spanIndex(decisions);
  // `hasKanji || isOov`, with kanji looked for once: a novel has half a million tokens.
  return (token) =>
    (hasKanji(token.surface) || (hasLatin(token.surface) && !kanaTextPattern.test(token.reading))) && !index.overlaps(token);
}

/** A speaker's name at the start of a script line. */
export interface NameSpan extends Span {
  who: number;
}

/** Something drawn over a span of the text; `index` is its place in its own list. */
export interface ViewItem extends Span {
  kind: 'name' | 'site' | 'word';
  index: number;
}

const kindRank = { name: 0, site: 1, word: 2 } as const;

/** Names, then decisions, then words, sorted by `begin`; equal begins keep that order. */
export function viewItems(
  decisions: readonly Span[],
  words: readonly Span[],
  names: readonly Span[] = [],
): ViewItem[] {
  const built = builtItems.get(words);
  if (built && built.decisions === decisions && names.length === 0) return built.items;
  // Each list is usually in `begin` order already (a check's records are): then they are merged
  // in one pass each; otherwise they are sorted.
  if (!(inBeginOrder(names) && inBeginOrder(decisions) && inBeginOrder(words))) {
    const items: ViewItem[] = [];
    names.forEach((n, index) => items.push({ kind: 'name', index, begin: n.begin, end: n.end }));
    decisions.forEach((d, index) => items.push({ kind: 'site', index, begin: d.begin, end: d.end }));
    words.forEach((w, index) => items.push({ kind: 'word', index, begin: w.begin, end: w.end }));
    return items.sort((a, b) => a.begin - b.begin || kindRank[a.kind] - kindRank[b.kind] || a.index - b.index);
  }
  const build = itemBuild(decisions, words, names);
  for (const phase of build.phases) for (let i = 0; i < phase.count; i++) phase.step(i);
  return build.items();
}

/**
 * The items of a check's decisions and words (no names), built in slices that give the thread
 * back; `viewItems` of the same two lists then answers these items without building them again.
 */
export async function viewItemsInSlices(decisions: readonly Span[], words: readonly Span[], clock: SliceClock): Promise<readonly ViewItem[]> {
  if (!(inBeginOrder(decisions) && inBeginOrder(words))) return viewItems(decisions, words);
  const build = itemBuild(decisions, words, []);
  for (const phase of build.phases) await forEachInSlices(phase.count, phase.step, clock);
  const items = build.items();
  builtItems.set(words, { decisions, items });
  return items;
}

/**
 * The plain words of a check's tokens and decisions, with the view's items of both built ahead,
 * all in slices: a page that takes the check with these words then builds neither at once.
 */
export async function checkedWordsInSlices(
  checked: { tokens: readonly AnalysisToken[]; decisions: readonly Span[] } | null,
  clock: SliceClock,
): Promise<AnalysisToken[]> {
  if (checked === null) return [];
  const words = await plainWordsInSlices(checked.tokens, checked.decisions, clock);
  await viewItemsInSlices(checked.decisions, words, clock);
  return words;
}

/** The items built last for a word list, with the decisions they were built with. */
const builtItems = new WeakMap<readonly Span[], { decisions: readonly Span[]; items: ViewItem[] }>();

interface Phase {
  count: number;
  step(index: number): void;
}

/** The steps that build the items of lists in `begin` order, phase after phase. */
function itemBuild(decisions: readonly Span[], words: readonly Span[], names: readonly Span[]): { phases: Phase[]; items(): ViewItem[] } {
  const sites = new Array<ViewItem>(decisions.length);
  const plain = new Array<ViewItem>(words.length);
  const drawn = new Array<ViewItem>(sites.length + plain.length);
  const phases = [fill('site', decisions, sites), fill('word', words, plain), merge(sites, plain, drawn)];
  if (names.length === 0) return { phases, items: () => drawn };
  const named = new Array<ViewItem>(names.length);
  const all = new Array<ViewItem>(named.length + drawn.length);
  phases.push(fill('name', names, named), merge(named, drawn, all));
  return { phases, items: () => all };
}

function fill(kind: ViewItem['kind'], spans: readonly Span[], items: ViewItem[]): Phase {
  return {
    count: spans.length,
    step(index) {
      const { begin, end } = spans[index]!;
      items[index] = { kind, index, begin, end };
    },
  };
}

/** Two lists in `begin` order as one, an item a step; at equal begins the first list's go first. */
function merge(first: readonly ViewItem[], second: readonly ViewItem[], merged: ViewItem[]): Phase {
  return { count: merged.length, step: mergeStep(first, second, merged) };
}

/** The first item whose `begin` is at or after the offset. */
export function firstItemFrom(items: readonly Span[], offset: number): number {
  let low = 0;
  let high = items.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (items[mid]!.begin < offset) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** Escaped text with every line feed as a line break. */
export function escapedText(text: string): string {
  return escapeHtml(text).replace(/\n/g, '<br>');
}

/** What the view draws from. */
export interface ViewSource {
  text: string;
  decisions: readonly ReadingDecision[];
  words: readonly AnalysisToken[];
  names: readonly NameSpan[];
  /** The items of the three lists (`viewItems`). */
  items: readonly ViewItem[];
  /** Classes a mark adds to a decided word or a plain word. */
  marks?: (kind: 'site' | 'word', index: number) => string[];
}

export const fixedTitle = 'あなたの辞書で固定した読み';

function siteHtml(source: ViewSource, i: number): string {
  const d = source.decisions[i]!;
  const classes = ['site', 'src-' + displaySource(d)];
  if (isUnsure(d)) classes.push('unsure');
  if (d.source === 'user_fixed') classes.push('dict-fixed');
  if (source.marks) classes.push(...source.marks('site', i));
  const text = source.text.slice(d.begin, d.end);
  if (hasLatin(text) && !hasKanji(text)) {
    classes.push('latin');
    return `<span class="${classes.join(' ')}" data-i="${i}" title="${escapeHtml(d.reading)}">${escapedText(text)}</span>`;
  }
  const title = d.source === 'user_fixed' ? ` title="${fixedTitle}"` : '';
  return `<span class="${classes.join(' ')}" data-i="${i}"${title}><ruby>${escapedText(text)}<rt>${escapeHtml(d.reading)}</rt></ruby></span>`;
}

// The inner markup of a plain word depends only on its text and reading, and a manuscript
// repeats its words: one drawing keeps what it made.
const wordInners = new WeakMap<readonly AnalysisToken[], Map<string, string>>();

function wordInner(text: string, reading: string): string {
  let inner = '';
  for (const piece of rubySplit(text, reading)) {
    inner += piece.rt === undefined ? escapedText(piece.base) : `<ruby>${escapedText(piece.base)}<rt>${escapeHtml(piece.rt)}</rt></ruby>`;
  }
  return inner;
}

function wordHtml(source: ViewSource, j: number): string {
  const w = source.words[j]!;
  const oov = isOov(w);
  const classes = oov ? ['word', 'oov'] : ['word'];
  if (source.marks) classes.push(...source.marks('word', j));
  const text = source.text.slice(w.begin, w.end);
  const reading = oov ? '' : w.reading;
  let inners = wordInners.get(source.words);
  if (!inners) wordInners.set(source.words, (inners = new Map()));
  const key = `${reading}\u0000${text}`;
  let inner = inners.get(key);
  if (inner === undefined) inners.set(key, (inner = wordInner(text, reading)));
  return `<span class="${classes.join(' ')}" data-w="${j}">${inner}</span>`;
}

function nameHtml(source: ViewSource, k: number): string {
  const n = source.names[k]!;
  return `<span class="speaker-name" data-who="${n.who}">${escapedText(source.text.slice(n.begin, n.end))}</span>`;
}

/** The markup of one drawn item. */
export function itemHtml(source: ViewSource, item: ViewItem): string {
  if (item.kind === 'site') return siteHtml(source, item.index);
  if (item.kind === 'word') return wordHtml(source, item.index);
  return nameHtml(source, item.index);
}

/** One paragraph of the view: [begin, end) of the text and its inner markup. */
export interface ViewBlock extends Span {
  html: string;
}

/**
 * The blocks of [from, to): `from` is 0 or the start of a block, `to` the text's length or the
 * end of a block. Items are drawn whole in the order of `items`; one that begins before the
 * position reached is skipped; a block ends after a line feed of the text between items.
 */
export function viewBlocks(source: ViewSource, from = 0, to = source.text.length): ViewBlock[] {
  return walkBlocks(source, from, to, true) as ViewBlock[];
}

/** The spans of the blocks `viewBlocks` makes of the whole text, without their markup. */
export function blockSpans(source: Pick<ViewSource, 'text' | 'items'>): Span[] {
  return walkBlocks(source, 0, source.text.length, false);
}

/** One walk for both: with `withHtml` false no markup is made (the view's outline of a novel). */
function walkBlocks(source: Pick<ViewSource, 'text' | 'items'>, from: number, to: number, withHtml: boolean): (Span & { html?: string })[] {
  const { text, items } = source;
  const blocks: (Span & { html?: string })[] = [];
  let blockBegin = from;
  let html = '';
  // Whether the open block has content (markup when it is made).
  let pending = false;
  const push = (end: number) => {
    blocks.push(withHtml ? { begin: blockBegin, end, html } : { begin: blockBegin, end });
    html = '';
    pending = false;
  };
  let nextFeed = text.indexOf('\n', from);
  const gap = (begin: number, end: number) => {
    let at = begin;
    while (at < end) {
      if (nextFeed >= 0 && nextFeed < at) nextFeed = text.indexOf('\n', at);
      if (nextFeed < 0 || nextFeed >= end) {
        if (withHtml) html += escapeHtml(text.slice(at, end));
        pending = true;
        return;
      }
      if (withHtml) html += escapeHtml(text.slice(at, nextFeed)) + '<br>';
      push(nextFeed + 1);
      at = blockBegin = nextFeed + 1;
      nextFeed = text.indexOf('\n', at);
    }
  };
  let position = from;
  for (let k = firstItemFrom(items, from); k < items.length; k++) {
    const item = items[k]!;
    if (item.begin >= to) break;
    if (item.begin < position) continue;
    gap(position, item.begin);
    if (withHtml) html += itemHtml(source as ViewSource, item);
    pending = true;
    position = item.end;
  }
  gap(position, to);
  if (pending || blocks.length === 0) push(Math.max(blockBegin, to));
  return blocks;
}

/** The markup of one block element. */
export function blockHtml(block: ViewBlock): string {
  return `<div class="para" data-at="${block.begin}">${block.html}</div>`;
}

/** The whole view's markup. */
export function readingHtml(
  text: string,
  decisions: readonly ReadingDecision[],
  words: readonly AnalysisToken[],
  names: readonly NameSpan[] = [],
): string {
  const items = viewItems(decisions, words, names);
  return viewBlocks({ text, decisions, words, names, items }).map(blockHtml).join('');
}

/** The decided readings that no fix covers, and all fixes, in `begin` order. */
export function decidedReadings(decisions: readonly ReadingDecision[], fixes: readonly ReadingFix[]): ReadingFix[] {
  const index = spanIndex(fixes);
  const out: ReadingFix[] = [];
  for (const d of decisions) {
    if (!index.overlaps(d)) out.push({ begin: d.begin, end: d.end, reading: d.reading });
  }
  out.push(...fixes);
  return out.sort((a, b) => a.begin - b.begin);
}

/** Overlap and containment questions over a list of spans, each answered by a binary search. */
export interface SpanIndex {
  /** Whether any span overlaps `span` (a.begin < b.end and a.end > b.begin). */
  overlaps(span: Span): boolean;
  /** Whether any span holds `span` wholly. */
  holds(span: Span): boolean;
  /** The indexes (into the list) of the spans with exactly this span. */
  exactly(span: Span): number[];
}

export function spanIndex(spans: readonly Span[]): SpanIndex {
  const order = sortedOrder(spans);
  // reach[k]: the furthest end among the first k + 1 spans in begin order
  const reach = new Float64Array(order.length);
  let furthest = -Infinity;
  order.forEach((s, k) => {
    furthest = Math.max(furthest, spans[s]!.end);
    reach[k] = furthest;
  });
  const beginBefore = (offset: number) => {
    let low = 0;
    let high = order.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (spans[order[mid]!]!.begin < offset) low = mid + 1;
      else high = mid;
    }
    return low;
  };
  // Looks back from the last span that begins before `limit`, while a span could still reach `past`.
  const any = (limit: number, past: number, test: (other: Span) => boolean) => {
    for (let k = beginBefore(limit) - 1; k >= 0 && reach[k]! > past; k--) {
      if (test(spans[order[k]!]!)) return true;
    }
    return false;
  };
  return {
    overlaps: (span) => any(span.end, span.begin, (other) => other.end > span.begin),
    holds: (span) => any(span.begin + 1, span.end - 1, (other) => other.begin <= span.begin && other.end >= span.end),
    exactly(span) {
      const found: number[] = [];
      for (let k = beginBefore(span.begin); k < order.length && spans[order[k]!]!.begin === span.begin; k++) {
        if (spans[order[k]!]!.end === span.end) found.push(order[k]!);
      }
      return found;
    },
  };
}
