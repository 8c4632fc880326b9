// A text with readings put in place of the words they read: the sample's synthesis reads it.
import type { ReadingFix, Span } from './check-types';
import { overlapsAnyOf } from './fix-lists';

type Reading = Span & { reading: string };

/**
 * The text with every fix's reading and every reading of a decision that overlaps no fix put
 * in; where items overlap, the one that begins first (a fix at an equal start) is taken.
 */
export function substituteReadings(text: string, decisions: readonly Reading[], fixes: readonly ReadingFix[]): string {
  const overlapsFix = overlapsAnyOf(fixes);
  const free = decisions.filter((d) => !overlapsFix(d));
  const items: (Reading & { fix: boolean })[] = [
    ...fixes.map((f) => ({ ...f, fix: true })),
    ...free.map((d) => ({ begin: d.begin, end: d.end, reading: d.reading, fix: false })),
  ].sort((a, b) => a.begin - b.begin || Number(b.fix) - Number(a.fix));
  let out = '';
  let at = 0;
  for (const item of items) {
    if (item.begin < at) continue;
    out += text.slice(at, item.begin) + item.reading;
    at = item.end;
  }
  return out + text.slice(at);
}
