// The user's own dictionary, which always exists.
import type { WordDict } from '../base/bridge-types';

export const defaultDictId = 'mine';
export const defaultDictName = 'マイ辞書';

export function defaultDicts(): WordDict[] {
  return [{ id: defaultDictId, name: defaultDictName, entries: [] }];
}
