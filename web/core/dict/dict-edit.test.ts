import { describe, expect, it } from 'vitest';
import { moveDict, removeEntry, upsertEntry } from './dict-edit';
import type { WordDict } from './dict-types';

const dicts = (): WordDict[] => [
  { id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }, { surface: '遺言', fixed: 'ゆいごん' }] },
  { id: 'law', name: '法律用語', entries: [{ surface: '遺言', fixed: 'いごん' }] },
  { id: 'd_00000a', name: '三つ目', entries: [] },
];

describe('upsertEntry', () => {
  it.each([
    ['replaces the entry of the same surface in its place', 'mine', { surface: '寒気', candidates: ['さむけ', 'かんき'] },
      [['寒気', undefined], ['遺言', 'ゆいごん']]],
    ['appends a new surface at the end', 'mine', { surface: '今日', fixed: 'きょう' },
      [['寒気', 'さむけ'], ['遺言', 'ゆいごん'], ['今日', 'きょう']]],
  ])('%s', (_, id, entry, expected) => {
    const before = dicts();
    const after = upsertEntry(before, id, entry);
    expect(after[0]?.entries.map((e) => [e.surface, e.fixed])).toEqual(expected);
    expect(after[1]).toBe(before[1]);
    expect(before).toEqual(dicts());
  });

  it('changes nothing when no dictionary has the id', () => {
    expect(upsertEntry(dicts(), 'gone', { surface: '今日', fixed: 'きょう' })).toEqual(dicts());
  });
});

describe('removeEntry', () => {
  it('removes the surface from that dictionary only', () => {
    const before = dicts();
    const after = removeEntry(before, 'mine', '遺言');
    expect(after[0]?.entries.map((e) => e.surface)).toEqual(['寒気']);
    expect(after[1]?.entries.map((e) => e.surface)).toEqual(['遺言']);
    expect(before).toEqual(dicts());
  });
});

describe('moveDict', () => {
  it.each([
    ['down from the top', 'mine', 1, ['law', 'mine', 'd_00000a']],
    ['up from the bottom', 'd_00000a', -1, ['mine', 'd_00000a', 'law']],
    ['up from the top stays', 'mine', -1, ['mine', 'law', 'd_00000a']],
    ['down from the bottom stays', 'd_00000a', 1, ['mine', 'law', 'd_00000a']],
    ['an absent id stays', 'gone', 1, ['mine', 'law', 'd_00000a']],
  ] as const)('%s', (_, id, step, ids) => {
    const before = dicts();
    expect(moveDict(before, id, step).map((d) => d.id)).toEqual(ids);
    expect(before.map((d) => d.id)).toEqual(['mine', 'law', 'd_00000a']);
  });
});
