// Keeping span lists in step with the text, and putting fixes into a fix list.
import type { ReadingFix, Span } from './check-types';

/**
 * The spans that survive an edit from oldText to newText: those before the changed stretch stay,
 * those after it move by the change in length, those touching it are dropped.
 */
export function shiftSpans<T extends Span>(oldText: string, newText: string, spans: readonly T[]): T[] {
  if (oldText === newText) return spans as T[];
  const shorter = Math.min(oldText.length, newText.length);
  let prefix = 0;
  while (prefix < shorter && oldText.charCodeAt(prefix) === newText.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (
    suffix < shorter - prefix &&
    oldText.charCodeAt(oldText.length - 1 - suffix) === newText.charCodeAt(newText.length - 1 - suffix)
  ) {
    suffix++;
  }
  const changedEnd = oldText.length - suffix;
  const delta = newText.length - oldText.length;
  const kept: T[] = [];
  for (const span of spans) {
    if (span.end <= prefix) kept.push(span);
    else if (span.begin >= changedEnd) kept.push({ ...span, begin: span.begin + delta, end: span.end + delta });
  }
  return kept;
}

export function overlaps(a: Span, b: Span): boolean {
  return a.begin < b.end && b.begin < a.end;
}

/** The list without any fix of exactly the same span, plus the fix, in `begin` order. */
export function upsertFix(fixes: readonly ReadingFix[], fix: ReadingFix): ReadingFix[] {
  const others = fixes.filter((f) => f.begin !== fix.begin || f.end !== fix.end);
  return [...others, fix].sort((a, b) => a.begin - b.begin);
}

/** The list without the fixes of exactly that span. */
export function removeFixes(fixes: readonly ReadingFix[], begin: number, end: number): ReadingFix[] {
  return fixes.filter((f) => f.begin !== begin || f.end !== end);
}

/** Puts each fix of `more` in turn, dropping the fixes it overlaps. */
export function mergeFixes(fixes: readonly ReadingFix[], more: readonly ReadingFix[]): ReadingFix[] {
  let merged = [...fixes];
  for (const fix of more) merged = upsertFix(merged.filter((f) => !overlaps(f, fix)), fix);
  return merged;
}

/** A test of whether a span overlaps any of `spans`: one binary search per question. */
export function overlapsAnyOf(spans: readonly Span[]): (span: Span) => boolean {
  const sorted = [...spans].sort((a, b) => a.begin - b.begin);
  // reach[i]: the furthest end among the first i + 1 spans.
  const reach: number[] = [];
  for (const s of sorted) reach.push(Math.max(reach[reach.length - 1] ?? -Infinity, s.end));
  return (span) => {
    let low = 0;
    let high = sorted.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (sorted[mid]!.begin < span.end) low = mid + 1;
      else high = mid;
    }
    return low > 0 && reach[low - 1]! > span.begin;
  };
}

/**
 * The pinned readings that overlap no fix, with every fix put in (the fixes win), in `begin`
 * order: the fixes of requests that must give back the checked readings.
 */
export function mergePinned(pinned: readonly ReadingFix[], fixes: readonly ReadingFix[]): ReadingFix[] {
  const overlapsFix = overlapsAnyOf(fixes);
  const kept = pinned.filter((pin) => !overlapsFix(pin));
  // The last fix of a span wins, as when each is put in with upsertFix.
  const bySpan = new Map<string, ReadingFix>();
  for (const fix of fixes) {
    const key = `${fix.begin}:${fix.end}`;
    bySpan.delete(key);
    bySpan.set(key, fix);
  }
  return [...kept, ...bySpan.values()].sort((a, b) => a.begin - b.begin);
}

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
