// The page's own check of a dictionary word, in Japanese; the native rules stay the last word.
import { isReading } from '../check/kana';
import { characterCount } from './characters';
import type { UserEntry } from './dict-types';

export const maxSurfaceCharacters = 16;

const badReadingRule = '読みはひらがな 32 字までです';

/** The first rule the entry breaks, or null. */
export function checkEntry(entry: UserEntry): string | null {
  const length = characterCount(entry.surface);
  if (length < 1 || length > maxSurfaceCharacters) return '表記は 1〜16 字です';
  if (entry.fixed != null) return isReading(entry.fixed) ? null : badReadingRule;
  const candidates = entry.candidates ?? [];
  if (candidates.length < 2 || candidates.length > 8) return '候補は 2〜8 個です';
  if (!candidates.every(isReading)) return badReadingRule;
  if (new Set(candidates).size !== candidates.length) return '同じ候補が 2 つあります';
  return null;
}
