// Moving a ruby fix onto the word boundaries of a check, so that the service can take it as a
// span override: the parts of the words outside the ruby are read from the words' own readings.
import type { ReadingFix } from '../check/check-types';
import { spanReading } from '../check/kana';
import { rubyReadingMax } from './aozora-import';

export interface RealignToken {
  begin: number;
  end: number;
  surface: string;
  reading: string;
}

/** The fix widened to the tokens it overlaps, or null when the ruby cannot be fitted to them. */
export function realignRubyFix(fix: ReadingFix, tokens: readonly RealignToken[]): ReadingFix | null {
  const over = tokens.filter((t) => t.begin < fix.end && t.end > fix.begin);
  const first = over[0];
  const last = over[over.length - 1];
  if (first === undefined || last === undefined) return fix;
  if (first.begin === fix.begin && last.end === fix.end) return fix;

  const head = first.begin >= fix.begin ? '' : spanReading(first.surface, first.reading, 0, fix.begin - first.begin);
  const tail =
    last.end <= fix.end
      ? ''
      : spanReading(last.surface, last.reading, fix.end - last.begin, last.end - last.begin);
  if (head === null || tail === null) return null;
  if (first.begin < fix.begin && first.reading === '') return null;
  if (last.end > fix.end && last.reading === '') return null;

  const reading = head + fix.reading + tail;
  if (reading.length > rubyReadingMax) return null;
  return { begin: first.begin, end: last.end, reading, from: 'ruby' };
}
