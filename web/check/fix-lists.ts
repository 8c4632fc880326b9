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
