// Writing a stretch of the manuscript with readings: each reading over its whole span, and with
// the scope "all" the check's words as well, with ruby over their kanji runs only.
import type { Span } from '../check/check-types';
import { overlapsAnyOf } from '../check/fix-lists';
import { rubySplit } from '../check/kana';
import { splitsPair } from '../dict/characters';

export interface ReadingSpan extends Span {
  reading: string;
}

export type PlainWriter = (text: string) => string;
export type RubyWriter = (base: string, reading: string) => string;

interface Item extends ReadingSpan {
  token: boolean;
}

/** The tokens that overlap no reading. */
function tokensClearOf(readings: readonly Span[], tokens: readonly ReadingSpan[]): ReadingSpan[] {
  const overlapsReading = overlapsAnyOf(readings);
  return tokens.filter((t) => !overlapsReading(t));
}

export function exportSpans(
  text: string,
  readings: readonly ReadingSpan[],
  tokens: readonly ReadingSpan[],
  scope: string,
  plain: PlainWriter,
  ruby: RubyWriter,
  from = 0,
  to = text.length,
): string {
  const items: Item[] = [
    ...readings.map((r) => ({ begin: r.begin, end: r.end, reading: r.reading, token: false })),
    ...(scope === 'all' ? tokensClearOf(readings, tokens) : []).map((t) => ({
      begin: t.begin,
      end: t.end,
      reading: t.reading,
      token: true,
    })),
  ]
    // A span that parts a surrogate pair (a saved file can hold one) is left out: its ruby
    // would cut the character into two broken halves.
    .filter((item) => item.begin >= from && item.end <= to && !splitsPair(text, item.begin) && !splitsPair(text, item.end))
    .sort((a, b) => a.begin - b.begin);

  const out: string[] = [];
  let p = from;
  for (const item of items) {
    if (item.begin < p) continue;
    out.push(plain(text.slice(p, item.begin)));
    const base = text.slice(item.begin, item.end);
    if (!item.token) {
      out.push(ruby(base, item.reading));
    } else {
      for (const piece of rubySplit(base, item.reading)) {
        out.push(piece.rt === undefined ? plain(piece.base) : ruby(piece.base, piece.rt));
      }
    }
    p = item.end;
  }
  out.push(plain(text.slice(p, to)));
  return out.join('');
}
