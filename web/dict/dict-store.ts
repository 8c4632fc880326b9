// Storing the dictionary list and the learning target. Every change goes to the native side
// whole; its answer becomes the page's list, and a refusal leaves the page as it was.
import type { BridgeTable } from '../core/base/bridge-types';
import type { DictContext } from './context';
import type { RecordsSeam } from './seams';
import { defaultDictId } from '../core/dict/default-dict';
import { upsertEntry } from '../core/dict/dict-edit';
import { dictName } from '../core/dict/dict-lookup';
import type { UserEntry, WordDict } from '../core/dict/dict-types';

export interface DictStoreParts {
  bridge: Pick<BridgeTable, 'userdictSet'>;
  state: Pick<DictContext['state'], 'dicts' | 'enabled' | 'openDict'>;
  seams: { records: Pick<RecordsSeam, 'renderDictList' | 'renderDictPicker'> };
}

/**
 * Sends the list with `userdict_set` and takes the answer as the page's list. A refusal (its
 * English text) is thrown to the caller before anything of the page changes.
 */
export async function storeDicts(parts: DictStoreParts, dicts: WordDict[]): Promise<void> {
  const stored = await parts.bridge.userdictSet(dicts);
  const { state } = parts;
  state.dicts = stored;
  const ids = new Set(stored.map((dict) => dict.id));
  state.enabled = state.enabled.filter((id) => ids.has(id));
  if (!ids.has(state.openDict)) state.openDict = defaultDictId;
  parts.seams.records.renderDictList();
  parts.seams.records.renderDictPicker();
}

export type LearnState = Pick<DictContext['state'], 'dicts' | 'enabled' | 'learnTo'>;

/** The dictionary learning writes to ("mine" when the chosen one is gone); learning switches it on. */
export function learnTarget(state: LearnState): string {
  const id = state.dicts.some((dict) => dict.id === state.learnTo) ? state.learnTo : defaultDictId;
  if (!state.enabled.includes(id)) state.enabled = [...state.enabled, id];
  return id;
}

/** The list with the entry in the learning target, and that dictionary's name; nothing is stored yet. */
export function addToLearnTarget(state: LearnState, entry: UserEntry): { dicts: WordDict[]; name: string } {
  const id = learnTarget(state);
  return { dicts: upsertEntry(state.dicts, id, entry), name: dictName(state.dicts, id) };
}

/** The message after a word was learnt, with the reading the check now gives it. */
export function learnedMessage(entry: UserEntry, name: string, reading: string): string {
  if (entry.candidates != null) {
    return `${name}に候補で覚えました（${entry.surface}: ${entry.candidates.join('・')}。文ごとに AI が選びます。いまの読み: ${reading}）`;
  }
  return `覚えました（${entry.surface} → ${entry.fixed ?? ''}。${name}。どの原稿でも AI に問わずにこの読みにします）`;
}
