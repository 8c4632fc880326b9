// What the dictionary sections keep: the user dictionaries, which ones a check uses, where
// learning goes, and the misreads log.
import type { Misread, WordDict } from '../core/base/bridge-types';
import { defaultDictId, defaultDicts } from '../core/dict/default-dict';

export interface DictState {
  dicts: WordDict[];
  enabled: string[];
  learnTo: string;
  openDict: string;
  misreads: Misread[];
}

export function newDictState(): DictState {
  return { dicts: defaultDicts(), enabled: [defaultDictId], learnTo: defaultDictId, openDict: defaultDictId, misreads: [] };
}

/** Turns the dictionary on for checks and makes it where learning goes. */
export function learnInto(state: DictState, id: string): void {
  if (!state.enabled.includes(id)) state.enabled = [...state.enabled, id];
  state.learnTo = id;
}

/** Turns on exactly those of the dictionaries that exist; answers how many are missing. */
export function enableOnly(state: DictState, ids: readonly string[]): number {
  const existing = new Set(state.dicts.map((d) => d.id));
  state.enabled = ids.filter((id) => existing.has(id));
  return ids.length - state.enabled.length;
}
