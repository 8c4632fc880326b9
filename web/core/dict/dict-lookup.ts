// Looking words up in the dictionaries the checks use. The order of the dictionary list is their
// priority; the order of `enabled` means nothing.
import type { FoundEntry, WordDict } from './dict-types';

export function enabledDicts(dicts: readonly WordDict[], enabled: readonly string[]): WordDict[] {
  const on = new Set(enabled);
  return dicts.filter((dict) => on.has(dict.id));
}

/** The entry of the first enabled dictionary that holds the surface exactly. */
export function findEntry(dicts: readonly WordDict[], enabled: readonly string[], surface: string): FoundEntry | null {
  for (const dict of enabledDicts(dicts, enabled)) {
    const entry = dict.entries.find((e) => e.surface === surface);
    if (entry) return { entry, dict };
  }
  return null;
}

/** The name of the dictionary, or the id itself when no dictionary has it. */
export function dictName(dicts: readonly WordDict[], id: string): string {
  return dicts.find((dict) => dict.id === id)?.name ?? id;
}
