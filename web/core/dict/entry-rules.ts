// The page's own check of a dictionary word, in Japanese; the native rules stay the last word.
import { isReading } from '../check/kana';
import { characterCount } from './characters';
import type { UserEntry } from './dict-types';

export const maxSurfaceCharacters = 16;

/** The rules of an entry, also said for the native side's refusals of the same rules. */
export const entryRules = {
  surface: '表記は 1〜16 字です',
  reading: '読みはひらがな 32 字までです',
  candidateCount: '候補は 2〜8 個です',
  sameCandidate: '同じ候補が 2 つあります',
} as const;

/** The first rule the entry breaks, or null. */
export function checkEntry(entry: UserEntry): string | null {
  const length = characterCount(entry.surface);
  if (length < 1 || length > maxSurfaceCharacters) return entryRules.surface;
  if (entry.fixed != null) return isReading(entry.fixed) ? null : entryRules.reading;
  const candidates = entry.candidates ?? [];
  if (candidates.length < 2 || candidates.length > 8) return entryRules.candidateCount;
  if (!candidates.every(isReading)) return entryRules.reading;
  if (new Set(candidates).size !== candidates.length) return entryRules.sameCandidate;
  return null;
}
