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
import { forEachInSlices, type SliceClock } from '../base/slices';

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
export async function plainWordsInSlices(tokens: readonly AnalysisToken[], decisions: readonly Span[], clock: SliceClock): Promise<AnalysisToken[]> {
  const isPlain = plainWordTest(decisions);
  const words: AnalysisToken[] = [];
  await forEachInSlices(
    tokens.length,
    (i) => {
      const token = tokens[i]!;
      if (isPlain(token)) words.push(token);
    },
    clock,
  );
  return words;
}

function plainWordTest(decisions: readonly Span[]): (token: AnalysisToken) => boolean {
  const index = spanIndex(decisions);
  return (token) => (hasKanji(token.surface) || isOov(token)) && !index.overlaps(token);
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
  const lists = [names, decisions, words] as const;
  const kinds = ['name', 'site', 'word'] as const;
  // Each list is usually in `begin` order already (a check's records are): then the three are
  // merged in one pass; otherwise they are sorted.
  if (!lists.every(inBeginOrder)) {
    const items: ViewItem[] = [];
    lists.forEach((list, k) => list.forEach((s, index) => items.push({ kind: kinds[k]!, index, begin: s.begin, end: s.end })));
    return items.sort((a, b) => a.begin - b.begin || kindRank[a.kind] - kindRank[b.kind] || a.index - b.index);
  }
  const items = new Array<ViewItem>(names.length + decisions.length + words.length);
  const at = [0, 0, 0];
  for (let n = 0; n < items.length; n++) {
    let k = -1;
    for (let c = 0; c < 3; c++) {
      // Equal begins: the earlier list (lower rank) goes first.
      if (at[c]! < lists[c]!.length && (k < 0 || lists[c]![at[c]!]!.begin < lists[k]![at[k]!]!.begin)) k = c;
    }
    const index = at[k]!++;
    const s = lists[k]![index]!;
    items[n] = { kind: kinds[k]!, index, begin: s.begin, end: s.end };
  }
  return items;
}

function inBeginOrder(spans: readonly Span[]): boolean {
  for (let k = 1; k < spans.length; k++) if (spans[k - 1]!.begin > spans[k]!.begin) return false;
  return true;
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
  const { text, items } = source;
  const blocks: ViewBlock[] = [];
  let blockBegin = from;
  let html = '';
  let nextFeed = text.indexOf('\n', from);
  const gap = (begin: number, end: number) => {
    let at = begin;
    while (at < end) {
      if (nextFeed >= 0 && nextFeed < at) nextFeed = text.indexOf('\n', at);
      if (nextFeed < 0 || nextFeed >= end) {
        html += escapeHtml(text.slice(at, end));
        return;
      }
      html += escapeHtml(text.slice(at, nextFeed)) + '<br>';
      blocks.push({ begin: blockBegin, end: nextFeed + 1, html });
      html = '';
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
    html += itemHtml(source, item);
    position = item.end;
  }
  gap(position, to);
  if (html !== '' || blocks.length === 0) blocks.push({ begin: blockBegin, end: Math.max(blockBegin, to), html });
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
