// Changes to the dictionary list. Each answers a new list and leaves its arguments alone.
import type { UserEntry, WordDict } from './dict-types';

/** The entry replaces the one of the same surface in its place, or goes to the end. */
export function upsertEntry(dicts: readonly WordDict[], id: string, entry: UserEntry): WordDict[] {
  return dicts.map((dict) => {
    if (dict.id !== id) return dict;
    const at = dict.entries.findIndex((e) => e.surface === entry.surface);
    const entries = at < 0 ? [...dict.entries, entry] : dict.entries.map((e, i) => (i === at ? entry : e));
    return { ...dict, entries };
  });
}

export function removeEntry(dicts: readonly WordDict[], id: string, surface: string): WordDict[] {
  return dicts.map((dict) =>
    dict.id === id ? { ...dict, entries: dict.entries.filter((e) => e.surface !== surface) } : dict,
  );
}

/** The dictionary swapped with its neighbour; unchanged when there is no such neighbour. */
export function moveDict(dicts: readonly WordDict[], id: string, step: -1 | 1): WordDict[] {
  const at = dicts.findIndex((dict) => dict.id === id);
  const to = at + step;
  if (at < 0 || to < 0 || to >= dicts.length) return [...dicts];
  const moved = [...dicts];
  moved[at] = dicts[to] as WordDict;
  moved[to] = dicts[at] as WordDict;
  return moved;
}
