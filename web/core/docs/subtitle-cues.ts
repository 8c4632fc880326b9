// Cues from the spoken lines of a synthesis: one cue a line, long ones broken in two near the
// middle, readings optionally shown in brackets or as ruby.
import type { Span } from '../check/check-types';
import { exportSpans, type ReadingSpan } from './export-spans';
import type { SubtitleCue, SubtitleFormat } from './subtitle-files';

/** A spoken line: which manuscript line, when and how long, by whom. */
export interface SubtitleLine {
  line: number;
  start: number;
  seconds: number;
  who: string | null;
  /** Where the cue text begins in the manuscript, past the speaker's name. */
  from?: number;
}

export interface SubtitleChoice {
  format: SubtitleFormat;
  ruby: 'none' | 'paren' | 'ruby';
  scope: string;
  names: boolean;
}

/** A cue whose text range is longer than this is broken. */
export const cueBreakLength = 40;
const breakMarks = new Set(['、', '。', '，', '．', '！', '？', '!', '?']);
const headingMark = /^#{1,6}[ \u3000]+/;
const blank = /\s/;

/** Where [begin, end) is broken: just after the break mark nearest the middle, never inside a reading. */
export function cueBreak(text: string, begin: number, end: number, readings: readonly Span[]): number | null {
  if (end - begin <= cueBreakLength) return null;
  const middle = (begin + end) / 2;
  let best: number | null = null;
  for (let o = begin; o <= end - 2; o++) {
    if (!breakMarks.has(text[o]!)) continue;
    const at = o + 1;
    if (readings.some((r) => r.begin < at && at < r.end)) continue;
    if (best === null || Math.abs(at - middle) < Math.abs(best - middle)) best = at;
  }
  return best;
}

const vttReferences: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
const escapeVtt = (text: string): string => text.replace(/[&<>]/g, (c) => vttReferences[c]!);
const asIs = (text: string): string => text;

/** The spans that may touch [from, to): sorted by start, looked up by binary search. */
class SpanIndex {
  private readonly sorted: ReadingSpan[];
  private readonly longest: number;

  constructor(readings: readonly ReadingSpan[]) {
    this.sorted = [...readings].sort((a, b) => a.begin - b.begin);
    this.longest = this.sorted.reduce((n, r) => Math.max(n, r.end - r.begin), 0);
  }

  near(from: number, to: number): ReadingSpan[] {
    const first = this.firstAtOrAfter(from - this.longest);
    const out: ReadingSpan[] = [];
    for (let k = first; k < this.sorted.length && this.sorted[k]!.begin < to; k++) {
      if (this.sorted[k]!.end > from) out.push(this.sorted[k]!);
    }
    return out;
  }

  private firstAtOrAfter(begin: number): number {
    let lo = 0;
    let hi = this.sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.sorted[mid]!.begin < begin) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}

export function subtitleCues(
  text: string,
  lines: readonly SubtitleLine[],
  readings: readonly ReadingSpan[],
  tokens: readonly ReadingSpan[],
  choice: SubtitleChoice,
): SubtitleCue[] {
  const starts = [0];
  for (let k = text.indexOf('\n'); k >= 0; k = text.indexOf('\n', k + 1)) starts.push(k + 1);

  const form = choice.format === 'srt' && choice.ruby === 'ruby' ? 'paren' : choice.ruby;
  const escape = choice.format === 'vtt' ? escapeVtt : asIs;
  const rubyWriter =
    form === 'ruby'
      ? (base: string, reading: string) => `<ruby>${escape(base)}<rt>${escape(reading)}</rt></ruby>`
      : (base: string, reading: string) => `${escape(base)}（${escape(reading)}）`;
  const index = new SpanIndex(readings);
  const tokenIndex = new SpanIndex(choice.scope === 'all' ? tokens : []);
  // Each line renders only the spans near it, so that a long text is not walked once per line.
  const render = (from: number, to: number): string =>
    form === 'none'
      ? escape(text.slice(from, to))
      : exportSpans(text, index.near(from, to), tokenIndex.near(from, to), choice.scope, escape, rubyWriter, from, to);

  const cues: SubtitleCue[] = [];
  for (const line of lines) {
    const lineStart = starts[line.line];
    if (lineStart === undefined) continue;
    const next = starts[line.line + 1];
    let end = next === undefined ? text.length : next - 1;
    let c = Math.max(lineStart, line.from ?? lineStart);
    const heading = headingMark.exec(text.slice(c, end));
    if (heading) c += heading[0].length;
    while (c < end && blank.test(text[c]!)) c++;
    while (end > c && blank.test(text[end - 1]!)) end--;
    if (c >= end) continue;

    const p = cueBreak(text, c, end, index.near(c, end));
    let cueText = p === null ? render(c, end) : `${render(c, p)}\n${render(p, end)}`;
    if (choice.names && line.who !== null) cueText = `${escape(line.who)}：${cueText}`;
    cues.push({ start: line.start, end: line.start + line.seconds, text: cueText });
  }
  return cues;
}
