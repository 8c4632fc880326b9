// Test equipment: the reading view's entry helpers as the dictionary tests need them.
import { isReading } from '../check/kana';
import type { UserEntry } from './dict-types';
import type { EntryHelpers } from './dict-section';

export const testEntryHelpers: EntryHelpers = {
  entryLabel: (entry: UserEntry) =>
    entry.candidates != null ? `候補 ${entry.candidates.join('・')}` : `固定の読み ${entry.fixed ?? ''}`,
  candidateEntry(surface, readings, current) {
    const kept = [...new Set(readings.filter(isReading))];
    if (kept.length < 2) return null;
    const candidates = kept.slice(0, 8);
    if (current !== undefined && kept.includes(current) && !candidates.includes(current)) candidates[7] = current;
    return { surface, candidates };
  },
};
