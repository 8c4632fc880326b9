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

/**
 * The list a request sends to reproduce the checked readings: the pinned readings that overlap
 * no fix, then every fix; the user's fixes win wherever they overlap.
 */
export function mergePinned(pinned: readonly ReadingFix[], fixes: readonly ReadingFix[]): ReadingFix[] {
  let merged = pinned.filter((p) => !fixes.some((f) => overlaps(p, f)));
  for (const fix of fixes) merged = upsertFix(merged, fix);
  return merged;
}

/**
 * The text with readings put in: every fix, and every decision that overlaps no fix. Of items
 * that overlap each other, the one that begins first (a fix at an equal begin) is put in.
 */
export function substituteReadings(text: string, decisions: readonly (Span & { reading: string })[], fixes: readonly ReadingFix[]): string {
  const items = [...fixes.map((f) => ({ ...f, fix: 0 })), ...decisions.filter((d) => !fixes.some((f) => overlaps(d, f))).map((d) => ({ ...d, fix: 1 }))];
  items.sort((a, b) => a.begin - b.begin || a.fix - b.fix);
  let out = '';
  let at = 0;
  for (const item of items) {
    if (item.begin < at) continue;
    out += text.slice(at, item.begin) + item.reading;
    at = item.end;
  }
  return out + text.slice(at);
}
