import { describe, expect, it } from 'vitest';
import { characterCount } from './characters';
import { checkDictName, freeDictName, importBaseName, newDictId } from './dict-names';
import type { WordDict } from './dict-types';

const named = (...names: string[]): WordDict[] => names.map((name, i) => ({ id: `d${i}`, name, entries: [] }));
const sequence = (...draws: number[]) => () => draws.shift() ?? 0;

describe('newDictId', () => {
  const taken = named('マイ辞書').map((d) => ({ ...d, id: 'd_000000' }));
  it.each([
    ['the smallest number', [], [0], 'd_000000'],
    ['the largest draw never gives ffffff', [], [0.9999999999], 'd_fffffe'],
    ['six digits with leading zeros', [], [255 / 0xffffff], 'd_0000ff'],
    ['an id already in the list is drawn again', taken, [0, 0, 1 / 0xffffff], 'd_000001'],
  ])('%s', (_, dicts, draws, id) => {
    expect(newDictId(dicts, sequence(...draws))).toBe(id);
  });

  it('answers letters, digits and _ only', () => {
    for (let i = 0; i < 200; i++) expect(newDictId([])).toMatch(/^d_[0-9a-f]{6}$/);
  });
});

describe('checkDictName', () => {
  const dicts: WordDict[] = [
    { id: 'mine', name: 'マイ辞書', entries: [] },
    { id: 'law', name: ' 法律用語 ', entries: [] },
  ];
  it.each([
    ['a new name', '医学', null, null],
    ['a name of 32 characters outside the BMP', '𠮷'.repeat(32), null, null],
    ['the dictionary keeps its own name on rename', 'マイ辞書', 'mine', null],
    ['another dictionary has it after trimming', '法律用語  ', 'mine', '同じ名前の辞書があります'],
    ['a new dictionary cannot take a used name', ' マイ辞書', null, '同じ名前の辞書があります'],
    ['only spaces', '　 ', null, '名前は 1〜32 字にしてください'],
    ['33 characters', 'あ'.repeat(33), null, '名前は 1〜32 字にしてください'],
  ])('%s', (_, name, own, message) => {
    expect(checkDictName(dicts, name, own)).toBe(message);
  });
});

describe('importBaseName', () => {
  it.each([
    ['the name the file gave', '医学', '単語.json', '医学'],
    ['an empty given name falls back to the fixed name, not the file name', '', '単語.json', '読み込んだ辞書'],
    ['the file name without its ending, any letter case', null, '単語.CSV', '単語'],
    ['only the last ending goes', null, 'a.csv.json', 'a.csv'],
    ['trimmed', '  医学  ', 'x.json', '医学'],
    ['cut to 32 code units', null, `${'あ'.repeat(40)}.csv`, 'あ'.repeat(32)],
    ['a cut never parts a surrogate pair', null, `${'あ'.repeat(31)}𠮷.csv`, 'あ'.repeat(31)],
    ['nothing left', '   ', 'x.json', '読み込んだ辞書'],
  ])('%s', (_, given, file, base) => {
    expect(importBaseName(given, file)).toBe(base);
  });
});

describe('freeDictName', () => {
  const long = 'あ'.repeat(30);
  const numbered = (base: string, from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, i) => `${base.slice(0, i + from < 10 ? 28 : 27)} (${i + from})`);

  it.each([
    ['a free base stays', named('マイ辞書'), '医学', '医学'],
    ['a taken base gets (2)', named('医学'), '医学', '医学 (2)'],
    ['the first free number', named('医学', '医学 (2)', '医学 (3)'), '医学', '医学 (4)'],
    ['a long base is cut to 28 units before the number', named(long), long, `${'あ'.repeat(28)} (2)`],
    ['from (10) on, a long base is cut so that the name stays within 32', named(long, ...numbered(long, 2, 9)), long,
      `${'あ'.repeat(27)} (10)`],
    ['the cut never parts a surrogate pair', named(`${'あ'.repeat(27)}𠮷`), `${'あ'.repeat(27)}𠮷`, `${'あ'.repeat(27)} (2)`],
  ])('%s', (_, dicts, base, name) => {
    expect(freeDictName(dicts, base)).toBe(name);
  });

  it('finds a name even when 50 dictionaries took the base and (2) to (50)', () => {
    const dicts = named(long, ...numbered(long, 2, 50));
    const name = freeDictName(dicts, long);
    expect(name).toBe(`${'あ'.repeat(27)} (51)`);
    expect(checkDictName(dicts, name as string, null)).toBeNull();
  });

  it('every numbered name is a whole-character name of at most 32 characters', () => {
    const base = '𠮷'.repeat(16);
    let dicts = named(base);
    for (let i = 0; i < 60; i++) {
      const name = freeDictName(dicts, base) as string;
      expect(name, `after ${i} names`).not.toBeNull();
      expect(characterCount(name)).toBeLessThanOrEqual(32);
      expect(name).not.toMatch(/[\ud800-\udbff](?![\udc00-\udfff])/);
      dicts = [...dicts, { id: `n${i}`, name, entries: [] }];
    }
  });
});
