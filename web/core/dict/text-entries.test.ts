import { describe, expect, it } from 'vitest';
import type { UserEntry, WordDict } from './dict-types';
import { seededRandom } from './test-random';
import { entriesInText } from './text-entries';

const fixed = (surface: string, reading = 'よみ'): UserEntry => ({ surface, fixed: reading });
const dict = (id: string, entries: UserEntry[]): WordDict => ({ id, name: id, entries });

describe('entriesInText', () => {
  it('sends 500 words and counts the 501st as dropped, in dictionary order, not text order', () => {
    const words = Array.from({ length: 501 }, (_, i) => `語${String(i).padStart(3, '0')}`);
    const text = [...words].reverse().join('、');
    const dicts = [dict('mine', words.slice(0, 300).map((w) => fixed(w))), dict('more', words.slice(300).map((w) => fixed(w)))];
    const { entries, dropped } = entriesInText(text, dicts, ['more', 'mine']);
    expect(entries.map((e) => e.surface)).toEqual(words.slice(0, 500));
    expect(dropped).toBe(1);
  });

  it.each([
    ['the first dictionary of the list wins whatever the order of enabled', ['b', 'a'], [['寒気', 'さむけ']]],
    ['a dictionary that is not enabled gives nothing', ['b'], [['寒気', 'かんき']]],
    ['no dictionary enabled', [], []],
  ])('%s', (_, enabled, expected) => {
    const dicts = [dict('a', [fixed('寒気', 'さむけ')]), dict('b', [fixed('寒気', 'かんき')])];
    const { entries } = entriesInText('今朝は寒気がする', dicts, enabled);
    expect(entries.map((e) => [e.surface, e.fixed])).toEqual(expected);
  });

  it.each([
    ['a surface that is part of a longer word', '東京都庁', ['京都'], ['京都']],
    ['a surface at the very end of the text', '今日は晴れ', ['晴れ'], ['晴れ']],
    ['a surface longer than what is left of the text', '今日は晴', ['晴れ'], []],
    ['a one-unit surface and a pair outside the BMP', '𠮷野家の𩸽', ['の', '𠮷野', '𩸽'], ['の', '𠮷野', '𩸽']],
    ['half a surrogate pair finds only itself', '𠮷', ['\ud842'], ['\ud842']],
    ['one word, no matter how often', '猫と猫と猫', ['猫'], ['猫']],
    ['a candidates entry counts as well', '今日は', ['今日'], ['今日']],
  ])('%s', (_, text, surfaces, found) => {
    const { entries, dropped } = entriesInText(text, [dict('mine', surfaces.map((s) => fixed(s)))], ['mine']);
    expect(entries.map((e) => e.surface)).toEqual(found);
    expect(dropped).toBe(0);
  });

  it.each(Array.from({ length: 60 }, (_, i) => i + 1))('seed %i: the same words as a plain substring search', (seed) => {
    const r = seededRandom(seed);
    const alphabet = ['あ', 'い', '猫', '𠮷', 'ー', 'a'];
    const word = (n: number) => Array.from({ length: n }, () => r.pick(alphabet)).join('');
    const text = word(r.below(200));
    const dicts = Array.from({ length: 1 + r.below(4) }, (_, d) =>
      dict(`d${d}`, Array.from({ length: r.below(40) }, () => fixed(word(1 + r.below(5)), `よ${d}`))));
    const enabled = dicts.filter(() => r.below(4) > 0).map((d) => d.id).reverse();
    const on = new Set(enabled);
    const seen = new Set<string>();
    const expected: UserEntry[] = [];
    for (const d of dicts) {
      if (!on.has(d.id)) continue;
      for (const e of d.entries) {
        if (seen.has(e.surface) || !text.includes(e.surface)) continue;
        seen.add(e.surface);
        expected.push(e);
      }
    }
    expect(entriesInText(text, dicts, enabled)).toEqual({ entries: expected.slice(0, 500), dropped: 0 });
  });
});

describe('entriesInText with words longer than any stored one', () => {
  it('still finds them, one entry per surface', () => {
    const long = '寿限無寿限無五劫の擦り切れ海砂利水魚の水行末雲来末風来末食う寝る処に住む処';
    const dicts = [dict('a', [fixed(long), fixed('寿限無'), fixed(long, 'ちがう')])];
    expect(entriesInText(`${long}。`, dicts, ['a']).entries).toEqual([fixed(long), fixed('寿限無')]);
  });
});
