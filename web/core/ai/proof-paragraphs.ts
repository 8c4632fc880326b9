// What a proofreading run sends: the words of the checked text with their readings, cut into
// paragraphs of at most 2000 code units and 400 words, each known by a key that does not move
// with the paragraph; and how the findings that come back join the earlier ones.
import type { AnalysisToken, ReadingDecision, ReadingFix, Span } from '../check/check-types';
import { hasKanji, toHiragana } from '../check/kana';
import { splitsPair } from '../dict/characters';
import { changeKey } from '../speech/chapters';
import type { ProofFinding } from './proofread-state';
import type { ProofIssue, ProofWord } from './proofread-task';
import { forEachInSlices, inBeginOrder, mergeStep, type SliceClock } from '../base/slices';

export interface ProofParagraph {
  /** Where the paragraph starts in the text. */
  offset: number;
  text: string;
  /** Offsets relative to the paragraph. */
  words: ProofWord[];
}

export const paragraphUnits = 2000;
export const paragraphWords = 400;
const readingUnits = 32;

const onlyKana = /^[\u3041-\u3096\u30a1-\u30fa\u30fc]*$/u;
const hiraganaReading = /^[\u3041-\u3096\u30fc]+$/u;
const notInWord = /[［］《》\s]/u;
const sentenceEnd = /[。！？]/gu;

function keep(text: string, word: ProofWord): boolean {
  if (word.begin >= word.end) return false;
  const surface = text.slice(word.begin, word.end);
  if (onlyKana.test(surface) || notInWord.test(surface)) return false;
  if (word.reading.length > readingUnits) return false;
  return word.reading === '' ? hasKanji(surface) : hiraganaReading.test(word.reading);
}

/** The words of the text: the user's fixes, then the decisions, then the analyzer's tokens. */
export function proofWords(
  text: string,
  decisions: readonly ReadingDecision[],
  tokens: readonly AnalysisToken[],
  fixes: readonly ReadingFix[],
): ProofWord[] {
  const n = text.length;
  const taken = new Uint8Array(n);
  const words: ProofWord[] = [];
  const offer = (begin: number, end: number, reading: string) => {
    const from = Math.max(0, Math.min(begin, n));
    const to = Math.max(from, Math.min(end, n));
    if (taken.subarray(from, to).includes(1)) return;
    taken.fill(1, from, to);
    words.push({ begin, end, reading });
  };
  for (const fix of fixes) offer(fix.begin, fix.end, fix.reading);
  for (const decision of decisions) offer(decision.begin, decision.end, decision.reading);
  for (const token of tokens) offer(token.begin, token.end, toHiragana(token.reading));
  return words.filter((word) => keep(text, word)).sort((a, b) => a.begin - b.begin);
}

/** What `proofWords` takes the words from, in the order they are offered. */
export interface WordSources {
  decisions: readonly ReadingDecision[];
  tokens: readonly AnalysisToken[];
  fixes: readonly ReadingFix[];
}

/**
 * The offering of `proofWords` over the three lists, each list's kept words apart: a step per
 * item, so that a novel's half a million tokens can be offered in slices.
 */
function wordOffers(text: string, { decisions, tokens, fixes }: WordSources) {
  const n = text.length;
  const taken = new Uint8Array(n);
  const lists: ProofWord[][] = [[], [], []];
  const offer = (list: ProofWord[], begin: number, end: number, reading: string) => {
    const from = Math.max(0, Math.min(begin, n));
    const to = Math.max(from, Math.min(end, n));
    for (let k = from; k < to; k++) if (taken[k] === 1) return;
    taken.fill(1, from, to);
    const word = { begin, end, reading };
    if (keep(text, word)) list.push(word);
  };
  const [fromFixes, fromDecisions, fromTokens] = lists as [ProofWord[], ProofWord[], ProofWord[]];
  return {
    phases: [
      { count: fixes.length, step: (i: number) => offer(fromFixes, fixes[i]!.begin, fixes[i]!.end, fixes[i]!.reading) },
      { count: decisions.length, step: (i: number) => offer(fromDecisions, decisions[i]!.begin, decisions[i]!.end, decisions[i]!.reading) },
      { count: tokens.length, step: (i: number) => offer(fromTokens, tokens[i]!.begin, tokens[i]!.end, toHiragana(tokens[i]!.reading)) },
    ],
    lists,
  };
}

/**
 * `proofWords` in slices that give the thread back. The words of each list come in its order,
 * which for a check's lists is already the text's: they are merged, not sorted (no two kept
 * words share a begin, so the merge is the sort).
 */
export async function proofWordsInSlices(
  text: string,
  decisions: readonly ReadingDecision[],
  tokens: readonly AnalysisToken[],
  fixes: readonly ReadingFix[],
  clock: SliceClock,
): Promise<ProofWord[]> {
  const offers = wordOffers(text, { decisions, tokens, fixes });
  for (const phase of offers.phases) await forEachInSlices(phase.count, phase.step, clock);
  const [fromFixes, fromDecisions, fromTokens] = offers.lists as [ProofWord[], ProofWord[], ProofWord[]];
  if (!offers.lists.every(inBeginOrder)) return [...fromFixes, ...fromDecisions, ...fromTokens].sort((a, b) => a.begin - b.begin);
  const firstTwo = new Array<ProofWord>(fromFixes.length + fromDecisions.length);
  await forEachInSlices(firstTwo.length, mergeStep(fromFixes, fromDecisions, firstTwo), clock);
  const all = new Array<ProofWord>(firstTwo.length + fromTokens.length);
  await forEachInSlices(all.length, mergeStep(firstTwo, fromTokens, all), clock);
  return all;
}

/**
 * The words `proofWords` finds in the line [lineStart, lineEnd), found from the items over that
 * line alone; null when an item over the line reaches past its edges (then what it takes could
 * depend on items of other lines). A sentence or one paragraph needs no more than its line.
 */
export function lineProofWords(
  text: string,
  sources: WordSources,
  lineStart: number,
  lineEnd: number,
): ProofWord[] | null {
  let crossing = false;
  const overLine = <T extends Span>(items: readonly T[]): T[] =>
    items.filter((item) => {
      const over = item.begin < lineEnd && item.end > lineStart;
      if (over && (item.begin < lineStart || item.end > lineEnd)) crossing = true;
      return over;
    });
  const inside: WordSources = { fixes: overLine(sources.fixes), decisions: overLine(sources.decisions), tokens: overLine(sources.tokens) };
  if (crossing) return null;
  const offers = wordOffers(text, inside);
  for (const phase of offers.phases) for (let i = 0; i < phase.count; i++) phase.step(i);
  return offers.lists.flat().sort((a, b) => a.begin - b.begin);
}

/** The line around `at`: from after the line feed before it to the next line feed (or the end). */
export function lineAround(text: string, at: number): Span {
  const feed = text.indexOf('\n', at);
  return { begin: text.lastIndexOf('\n', at - 1) + 1, end: feed < 0 ? text.length : feed };
}

/** Sorted, non-overlapping words: how many lie wholly inside [from, to), by binary search. */
function wordIndex(words: readonly ProofWord[]) {
  const firstAtOrAfter = (at: number): number => {
    let low = 0;
    let high = words.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if ((words[middle] as ProofWord).begin < at) low = middle + 1;
      else high = middle;
    }
    return low;
  };
  const endingBy = (at: number): number => {
    let low = 0;
    let high = words.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if ((words[middle] as ProofWord).end <= at) low = middle + 1;
      else high = middle;
    }
    return low;
  };
  return {
    firstAtOrAfter,
    inside: (from: number, to: number) => ({ first: firstAtOrAfter(from), count: Math.max(0, endingBy(to) - firstAtOrAfter(from)) }),
    /** The word that begins before `at` and ends after it, if any. */
    straddling: (at: number): ProofWord | undefined => {
      const i = firstAtOrAfter(at) - 1;
      const word = words[i];
      return word && word.begin < at && word.end > at ? word : undefined;
    },
  };
}

function paragraphOf(text: string, words: readonly ProofWord[], index: ReturnType<typeof wordIndex>, from: number, to: number) {
  const { first, count } = index.inside(from, to);
  if (count === 0) return null;
  return {
    offset: from,
    text: text.slice(from, to),
    words: words.slice(first, first + count).map((w) => ({ begin: w.begin - from, end: w.end - from, reading: w.reading })),
  };
}

/** The line's boundaries after `start`: each position after a sentence end, then the line end. */
function boundaries(text: string, start: number, lineEnd: number): number[] {
  const found: number[] = [];
  const line = text.slice(start, lineEnd);
  for (const match of line.matchAll(sentenceEnd)) found.push(start + match.index + 1);
  if (found[found.length - 1] !== lineEnd) found.push(lineEnd);
  return found;
}

/** Cuts the line [lineStart, lineEnd) into paragraphs, each handed to `close` as its span. */
function cutLine(
  text: string,
  words: readonly ProofWord[],
  index: ReturnType<typeof wordIndex>,
  lineStart: number,
  lineEnd: number,
  close: (from: number, to: number) => void,
): void {
  const tooBig = (from: number, to: number) => to - from > paragraphUnits || index.inside(from, to).count > paragraphWords;
  let start = lineStart;
  let previous = start;
  for (const boundary of boundaries(text, lineStart, lineEnd)) {
    while (tooBig(start, boundary)) {
      if (previous > start) {
        close(start, previous);
        start = previous;
        continue;
      }
      // One sentence alone is too big: cut it.
      let cut = Math.min(start + paragraphUnits, boundary);
      const { first, count } = index.inside(start, boundary);
      if (count > paragraphWords) cut = Math.min(cut, (words[first + paragraphWords] as ProofWord).begin);
      if (cut - 1 > start && splitsPair(text, cut)) cut--; // never send half a surrogate pair
      const across = index.straddling(cut);
      if (across && across.begin > start) cut = across.begin;
      close(start, cut);
      start = cut;
      previous = start;
    }
    previous = boundary;
  }
  if (start < lineEnd) close(start, lineEnd);
}

/** The paragraphs of the lines given by their spans, in a step per line. */
function paragraphSteps(text: string, words: readonly ProofWord[], lines: readonly Span[]) {
  const index = wordIndex(words);
  const paragraphs: ProofParagraph[] = [];
  const close = (from: number, to: number) => {
    const paragraph = paragraphOf(text, words, index, from, to);
    if (paragraph) paragraphs.push(paragraph);
  };
  return { paragraphs, step: (i: number) => cutLine(text, words, index, lines[i]!.begin, lines[i]!.end, close) };
}

/** The spans of the text's lines, without their line feeds. */
function lineSpans(text: string): Span[] {
  const lines: Span[] = [];
  for (let start = 0; ; ) {
    const feed = text.indexOf('\n', start);
    lines.push({ begin: start, end: feed < 0 ? text.length : feed });
    if (feed < 0) return lines;
    start = feed + 1;
  }
}

export function proofParagraphs(text: string, words: readonly ProofWord[]): ProofParagraph[] {
  const lines = lineSpans(text);
  const { paragraphs, step } = paragraphSteps(text, words, lines);
  for (let i = 0; i < lines.length; i++) step(i);
  return paragraphs;
}

/** A line of a novel can hold thousands of units: the clock is looked at every few lines. */
const linesPerLook = 16;

/** A paragraph's key reads its whole text: the clock is looked at every few keys. */
export const keysPerLook = 16;

/** `proofParagraphs` in slices that give the thread back, a line a step. */
export async function proofParagraphsInSlices(text: string, words: readonly ProofWord[], clock: SliceClock): Promise<ProofParagraph[]> {
  const lines = lineSpans(text);
  const { paragraphs, step } = paragraphSteps(text, words, lines);
  await forEachInSlices(lines.length, step, clock, linesPerLook);
  return paragraphs;
}

/** The paragraphs `proofParagraphs` makes of one line, given the words of that line. */
export function lineParagraphs(text: string, words: readonly ProofWord[], line: Span): ProofParagraph[] {
  const { paragraphs, step } = paragraphSteps(text, words, [line]);
  step(0);
  return paragraphs;
}

/**
 * The paragraphs of the lines that hold the offsets, in text order, found from those lines
 * alone; null when a line's words need the whole text (`lineProofWords`).
 */
export function paragraphsOfLines(text: string, sources: WordSources, offsets: readonly number[]): ProofParagraph[] | null {
  const lines = new Map<number, Span>();
  for (const at of offsets) {
    const line = lineAround(text, at);
    lines.set(line.begin, line);
  }
  const paragraphs: ProofParagraph[] = [];
  for (const line of [...lines.values()].sort((a, b) => a.begin - b.begin)) {
    const words = lineProofWords(text, sources, line.begin, line.end);
    if (!words) return null;
    paragraphs.push(...lineParagraphs(text, words, line));
  }
  return paragraphs;
}

/** The paragraphs that hold one of the offsets, in their order. */
export function paragraphsHolding(paragraphs: readonly ProofParagraph[], offsets: readonly number[]): ProofParagraph[] {
  const sorted = [...offsets].sort((a, b) => a - b);
  return paragraphs.filter((p) => {
    let low = 0;
    let high = sorted.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (sorted[middle]! < p.offset) low = middle + 1;
      else high = middle;
    }
    return low < sorted.length && sorted[low]! < p.offset + p.text.length;
  });
}

/** The paragraph's change key: its text and relative words, wherever it lies. */
export function paragraphKey(paragraph: Pick<ProofParagraph, 'text' | 'words'>): string {
  return changeKey([paragraph.text, paragraph.words.map((w) => [w.begin, w.end, w.reading])]);
}

/** A selection's sentence with one sentence of context on each side, or null. */
export function sentenceParagraph(
  text: string,
  words: readonly ProofWord[],
  begin: number,
  end: number,
): { paragraph: ProofParagraph; target: Span } | null {
  const lineStart = text.lastIndexOf('\n', begin - 1) + 1;
  const feed = text.indexOf('\n', begin);
  const lineEnd = feed < 0 ? text.length : feed;
  if (end > lineEnd) return null;
  const marks = [lineStart, ...boundaries(text, lineStart, lineEnd)];
  let startAt = 0;
  marks.forEach((mark, i) => {
    if (mark <= begin) startAt = i;
  });
  let endAt = marks.findIndex((mark, i) => i > startAt && mark >= end);
  if (endAt < 0) endAt = marks.length - 1;
  const target = { begin: marks[startAt] as number, end: marks[endAt] as number };
  let from = marks[Math.max(0, startAt - 1)] as number;
  let to = marks[Math.min(marks.length - 1, endAt + 1)] as number;
  if (to - from > paragraphUnits) {
    from = target.begin;
    to = target.end;
    if (to - from > paragraphUnits) return null;
  }
  const index = wordIndex(words);
  const { count } = index.inside(from, to);
  if (count === 0 || count > paragraphWords) return null;
  const paragraph = paragraphOf(text, words, index, from, to);
  return paragraph ? { paragraph, target } : null;
}

export function findingFromIssue(paragraph: Pick<ProofParagraph, 'offset'>, issue: ProofIssue): ProofFinding {
  return {
    begin: issue.begin + paragraph.offset,
    end: issue.end + paragraph.offset,
    surface: issue.surface,
    current: issue.current,
    suggested: issue.suggested,
    kind: issue.kind,
    note: issue.note,
    zel: null,
    status: 'open',
  };
}

const overlaps = (a: Span, b: Span): boolean => a.begin < b.end && b.begin < a.end;

/** True when the finding touches a reading the user decided. */
export function overlapsUserFix(finding: Span, fixes: readonly Span[], decisions: readonly ReadingDecision[]): boolean {
  return (
    fixes.some((fix) => overlaps(fix, finding)) ||
    decisions.some((d) => (d.source === 'override' || d.source === 'user_fixed') && overlaps(d, finding))
  );
}

/** New findings replace old ones at the same span; an undone suggestion is not offered again. */
export function mergeFindings(old: readonly ProofFinding[], found: readonly ProofFinding[]): ProofFinding[] {
  const spanKey = (f: Span) => `${f.begin}:${f.end}`;
  const rejected = new Set(old.filter((f) => f.status === 'rejected').map((f) => `${spanKey(f)}:${f.suggested}`));
  const fresh = found.filter((f) => !rejected.has(`${spanKey(f)}:${f.suggested}`));
  const replaced = new Set(fresh.map(spanKey));
  return [...old.filter((f) => !replaced.has(spanKey(f))), ...fresh].sort((a, b) => a.begin - b.begin);
}
