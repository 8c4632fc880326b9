import { describe, expect, it } from 'vitest';
import { dictName, enabledDicts, findEntry } from './dict-lookup';
import type { WordDict } from './dict-types';

const dicts: WordDict[] = [
  { id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] },
  { id: 'law', name: '法律用語', entries: [{ surface: '寒気', fixed: 'かんき' }, { surface: '遺言', fixed: 'いごん' }] },
  { id: 'off', name: '使わない', entries: [{ surface: '今日', candidates: ['きょう', 'こんにち'] }] },
];

describe('enabledDicts', () => {
  it.each([
    ['keeps the order of the list, not of enabled', ['law', 'mine'], ['mine', 'law']],
    ['leaves out ids of no dictionary', ['gone', 'off'], ['off']],
    ['nothing enabled', [], []],
  ])('%s', (_, enabled, ids) => {
    expect(enabledDicts(dicts, enabled).map((d) => d.id)).toEqual(ids);
  });
});

describe('findEntry', () => {
  it.each([
    ['the first dictionary in the list wins whatever the order of enabled', ['law', 'mine'], '寒気', 'mine', 'さむけ'],
    ['a later dictionary when the first is off', ['law'], '寒気', 'law', 'かんき'],
    ['a word only a later dictionary holds', ['mine', 'law'], '遺言', 'law', 'いごん'],
  ])('%s', (_, enabled, surface, dictId, fixed) => {
    const found = findEntry(dicts, enabled, surface);
    expect(found?.dict.id).toBe(dictId);
    expect(found?.entry.fixed).toBe(fixed);
  });

  it.each([
    ['a dictionary that is not enabled', ['mine', 'law'], '今日'],
    ['a surface that matches only in part', ['mine', 'law'], '寒'],
    ['a surface with blanks around it', ['mine'], ' 寒気'],
  ])('finds nothing in %s', (_, enabled, surface) => {
    expect(findEntry(dicts, enabled, surface)).toBeNull();
  });
});

describe('dictName', () => {
  it.each([
    ['law', '法律用語'],
    ['d_000001', 'd_000001'],
  ])('%s → %s', (id, name) => {
    expect(dictName(dicts, id)).toBe(name);
  });
});
