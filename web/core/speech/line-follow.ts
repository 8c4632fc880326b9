// Playback and the manuscript's lines: which synthesized line plays at a time, where a line
// lies in the text, which line "行へ" goes to, and how far to scroll to bring a line into view.
import type { Span } from '../check/check-types';
import type { LineTiming } from './line-timing';

/** Storage key of the follow-playback switch; "0" turns following off. */
export const followPlaybackKey = 'sorumika.followPlayback';

/** A line counts as playing this much before its start, so that a time update lands on it. */
export const lineLead = 0.05;

/** The span of line `line` (from 0) of the text, its line feed not included. */
export function lineSpan(text: string, line: number): Span {
  let begin = 0;
  for (let n = 0; n < line; n++) {
    const feed = text.indexOf('\n', begin);
    if (feed < 0) return { begin: text.length, end: text.length };
    begin = feed + 1;
  }
  const feed = text.indexOf('\n', begin);
  return { begin, end: feed < 0 ? text.length : feed };
}

/** The index of the last line whose start is at most `time` plus the lead; -1 before the first. */
export function lineAtTime(lines: readonly LineTiming[], time: number): number {
  let found = -1;
  for (let i = 0; i < lines.length && lines[i]!.start <= time + lineLead; i++) found = i;
  return found;
}

/**
 * The index of the first synthesized line whose line number (from 1) is at least the typed
 * number; an empty input counts as 0. -1 when the input is no number or no line is that far.
 */
export function gotoIndex(lines: readonly LineTiming[], typed: string): number {
  const n = Number(typed);
  if (Number.isNaN(n)) return -1;
  return lines.findIndex((timing) => timing.line + 1 >= n);
}

export interface Box {
  top: number;
  bottom: number;
}

/**
 * How far to scroll the view so that a range outside its visible box sits in the middle; null
 * when the range is in view already.
 */
export function centringScroll(range: Box, view: Box): number | null {
  if (range.top >= view.top && range.bottom <= view.bottom) return null;
  const rangeHeight = range.bottom - range.top;
  const viewHeight = view.bottom - view.top;
  return range.top - view.top - Math.max(0, (viewHeight - rangeHeight) / 2);
}
