import { describe, expect, it } from 'vitest';
import type { UserEntry, WordDict } from './dict-types';
import { applyImport, importDiff } from './import-diff';

const fixed = (surface: string, reading: string): UserEntry => ({ surface, fixed: reading });
const cands = (surface: string, ...readings: string[]): UserEntry => ({ surface, candidates: readings });
const target: WordDict = {
  id: 'med',
  name: '医学',
  entries: [fixed('寒気', 'さむけ'), cands('今日', 'きょう', 'こんにち'), fixed('猫', 'ねこ')],
};

describe('importDiff', () => {
  it.each<[string, UserEntry[], string[], [string, string][], number]>([
    ['a new surface is added', [fixed('犬', 'いぬ')], ['犬'], [], 0],
    ['the same fixed reading is the same', [fixed('寒気', 'さむけ')], [], [], 1],
    ['the same candidates in the same order are the same', [cands('今日', 'きょう', 'こんにち')], [], [], 1],
    ['the same candidates in another order conflict', [cands('今日', 'こんにち', 'きょう')], [], [['今日', 'こんにち']], 0],
    ['a fixed reading against candidates conflicts', [fixed('今日', 'きょう')], [], [['今日', 'きょう']], 0],
    ['another fixed reading conflicts', [fixed('寒気', 'かんき')], [], [['寒気', 'かんき']], 0],
    ['a later incoming entry of one surface replaces the earlier in its place',
      [fixed('犬', 'いぬ'), fixed('馬', 'うま'), fixed('犬', 'けん')], ['犬', '馬'], [], 0],
  ])('%s', (_, incoming, added, conflicts, same) => {
    const diff = importDiff(target, incoming);
    expect(diff.added.map((e) => e.surface)).toEqual(added);
    expect(diff.conflicts.map((c) => [c.incoming.surface, c.incoming.fixed ?? c.incoming.candidates?.[0]])).toEqual(conflicts);
    expect(diff.conflicts.every((c) => c.now === target.entries.find((e) => e.surface === c.now.surface))).toBe(true);
    expect(diff.same).toBe(same);
  });

  it('keeps the later readings of a repeated incoming surface', () => {
    expect(importDiff(target, [fixed('犬', 'いぬ'), fixed('犬', 'けん')]).added).toEqual([fixed('犬', 'けん')]);
  });
});

describe('applyImport', () => {
  const dicts: WordDict[] = [{ id: 'mine', name: 'マイ辞書', entries: [fixed('寒気', 'かんき')] }, target];
  const diff = importDiff(target, [fixed('寒気', 'かんき'), fixed('犬', 'いぬ'), fixed('猫', 'ねこ'), fixed('馬', 'うま')]);

  it.each([
    ['keeping the conflicts adds only the new words at the end', false,
      [['寒気', 'さむけ'], ['今日', undefined], ['猫', 'ねこ'], ['犬', 'いぬ'], ['馬', 'うま']]],
    ['replacing changes the conflicting words in their place', true,
      [['寒気', 'かんき'], ['今日', undefined], ['猫', 'ねこ'], ['犬', 'いぬ'], ['馬', 'うま']]],
  ])('%s', (_, replace, expected) => {
    const after = applyImport(dicts, 'med', diff, replace);
    expect(after[1]?.entries.map((e) => [e.surface, e.fixed])).toEqual(expected);
    expect(after[0]).toBe(dicts[0]);
    expect(target.entries).toHaveLength(3);
  });
});
