// Merging imported words into an existing dictionary.
import type { ImportDiff, UserEntry, WordDict } from './dict-types';

export function importDiff(dict: WordDict, incoming: readonly UserEntry[]): ImportDiff {
  const bySurface = new Map<string, UserEntry>();
  for (const entry of incoming) bySurface.set(entry.surface, entry); // a later one keeps the first place
  const now = new Map(dict.entries.map((entry) => [entry.surface, entry] as const));
  const diff: ImportDiff = { added: [], conflicts: [], same: 0 };
  for (const entry of bySurface.values()) {
    const present = now.get(entry.surface);
    if (!present) diff.added.push(entry);
    else if (sameReadings(present, entry)) diff.same++;
    else diff.conflicts.push({ now: present, incoming: entry });
  }
  return diff;
}

/** Same fixed reading and the same candidates in the same order. */
function sameReadings(a: UserEntry, b: UserEntry): boolean {
  const ca = a.candidates ?? null;
  const cb = b.candidates ?? null;
  const sameCandidates = ca === null || cb === null ? ca === cb : ca.length === cb.length && ca.every((c, i) => c === cb[i]);
  return (a.fixed ?? null) === (b.fixed ?? null) && sameCandidates;
}

/**
 * The new words at the end, and with `replace` the conflicting ones changed in their place: the
 * same as upserting each in turn, done in one pass over the target.
 */
export function applyImport(dicts: readonly WordDict[], id: string, diff: ImportDiff, replace: boolean): WordDict[] {
  const incoming = replace ? [...diff.added, ...diff.conflicts.map((c) => c.incoming)] : diff.added;
  return dicts.map((dict) => {
    if (dict.id !== id) return dict;
    const entries = [...dict.entries];
    const at = new Map(entries.map((entry, i) => [entry.surface, i] as const));
    for (const entry of incoming) {
      const place = at.get(entry.surface);
      if (place === undefined) at.set(entry.surface, entries.push(entry) - 1);
      else entries[place] = entry;
    }
    return { ...dict, entries };
  });
}
