/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Misread } from '../base/bridge-types';
import {
  addMisread,
  howLabel,
  misreadsMax,
  misreadsToCsv,
  misreadsToJson,
  misreadText,
  removeMisreads,
  sentenceWindow,
} from './misreads-log';
import { seededRandom } from './test-random';

const golden = (name: string) => readFileSync(join(import.meta.dirname, 'golden', name), 'utf8');

const misread = (parts: Partial<Misread> = {}): Misread => ({
  at: '2026-12-17T10:00:00.000Z',
  sentence: '今日は晴れ',
  begin: 0,
  end: 2,
  surface: '今日',
  wrong: 'こんにち',
  right: 'きょう',
  how: 'fix',
  mode: 'standard',
  depth: 1,
  dictionary: 'modern',
  source: 'zel',
  ...parts,
});

const a300 = 'あ'.repeat(100) + '漢字' + 'い'.repeat(198);
const pair = '𠮷'; // two code units

describe('sentenceWindow', () => {
  it.each<[string, string, number, number, { sentence: string; begin: number; end: number }]>([
    ['the whole short line', '前の行\n今日は晴れ\n次の行', 4, 6, { sentence: '今日は晴れ', begin: 0, end: 2 }],
    ['a word at the start of a line takes nothing of the line before', 'あいう\n今日', 4, 6, { sentence: '今日', begin: 0, end: 2 }],
    ['a word at the very start of the text', '今日は', 0, 2, { sentence: '今日は', begin: 0, end: 2 }],
    ['a line feed at offset 0 before the word', '\n今日', 1, 3, { sentence: '今日', begin: 0, end: 2 }],
    ['60 units each side of a word 100 units into a 300-unit line', a300, 100, 102,
      { sentence: a300.slice(40, 162), begin: 60, end: 62 }],
    ['a start on the low half of a pair moves back one', pair.repeat(40) + 'あ字', 81, 82,
      { sentence: pair.repeat(30) + 'あ字', begin: 61, end: 62 }],
    ['a stop on the low half of a pair moves on one', '字字' + pair.repeat(40), 0, 1,
      { sentence: '字字' + pair.repeat(30), begin: 0, end: 1 }],
    ['leading ideographic spaces are counted and trimmed', '　　今日は　', 2, 4, { sentence: '今日は', begin: 0, end: 2 }],
    ['a CR LF line keeps no CR', '昨日\r\n今日は\r\n', 4, 6, { sentence: '今日は', begin: 0, end: 2 }],
    ['the stop is the next line feed at or after the end', '今日\nは', 0, 2, { sentence: '今日', begin: 0, end: 2 }],
  ])('%s', (_, text, begin, end, window) => {
    expect(sentenceWindow(text, begin, end)).toEqual(window);
  });

  it('always gives a window whose slice is the word (random lines, pairs, blanks)', () => {
    const random = seededRandom(18);
    const alphabet = ['あ', '字', '　', ' ', '\n', pair, 'A', '、'];
    for (let round = 0; round < 400; round++) {
      let text = '';
      const length = random.below(300);
      for (let i = 0; i < length; i++) text += random.pick(alphabet);
      const begin = random.below(text.length + 1);
      const end = Math.min(text.length, begin + 1 + random.below(20));
      const surface = text.slice(begin, end);
      // a word never starts or ends in blanks, and never splits a pair
      if (surface === '' || surface.trim() !== surface || /^[\udc00-\udfff]|[\ud800-\udbff]$/.test(surface)) continue;
      const window = sentenceWindow(text, begin, end);
      expect(window.sentence.slice(window.begin, window.end)).toBe(surface);
      expect(window.sentence).toBe(window.sentence.trim());
      expect(window.begin).toBeLessThanOrEqual(62);
      expect(window.sentence.length - window.end).toBeLessThanOrEqual(61);
    }
  });
});

describe('addMisread and removeMisreads', () => {
  it.each<[string, Misread[], Misread, Misread[]]>([
    ['the new record goes first', [misread({ right: 'こんにち' })], misread({ at: 'b' }),
      [misread({ at: 'b' }), misread({ right: 'こんにち' })]],
    ['the same correction is kept once, the newer on top', [misread({ at: 'a' }), misread({ sentence: '別', surface: '別', end: 1, begin: 0 })],
      misread({ at: 'b' }), [misread({ at: 'b' }), misread({ sentence: '別', surface: '別', end: 1, begin: 0 })]],
    ['the same word to another reading keeps both', [misread({ at: 'a' })], misread({ at: 'b', right: 'こんじつ' }),
      [misread({ at: 'b', right: 'こんじつ' }), misread({ at: 'a' })]],
    ['another place in the same sentence keeps both', [misread({ at: 'a' })], misread({ at: 'b', begin: 3, end: 5, surface: '晴れ' }),
      [misread({ at: 'b', begin: 3, end: 5, surface: '晴れ' }), misread({ at: 'a' })]],
  ])('%s', (_, records, record, expected) => {
    expect(addMisread(records, record)).toEqual(expected);
  });

  it('keeps at most 5000 records, dropping the oldest', () => {
    const full = Array.from({ length: misreadsMax }, (_, i) => misread({ at: String(i), right: 'きょう'.slice(0, 1 + (i % 3)), begin: 0, end: 2, sentence: `今日${i}` }));
    const next = addMisread(full, misread({ at: 'new' }));
    expect([next.length, next[0]!.at, next.at(-1)!.at]).toEqual([5000, 'new', '4998']);
  });

  it('removes every record of that sentence, span and right reading, and only those', () => {
    const records = [misread({ at: 'a' }), misread({ at: 'b', right: 'こんじつ' }), misread({ at: 'c', sentence: '今日は晴れだ' })];
    expect(removeMisreads(records, { sentence: '今日は晴れ', begin: 0, end: 2, right: 'きょう' }).map((r) => r.at)).toEqual(['b', 'c']);
  });
});

describe('the exports', () => {
  const records = [
    misread({ at: '2026-12-17T10:00:01.250Z', sentence: '彼は「その日,"最後"の客」と言った', begin: 5, end: 6, surface: '日', wrong: 'ひ', right: 'にち' }),
    misread({ at: '2026-12-17T09:59:00.000Z', wrong: '', how: 'proofread', mode: 'max', depth: 2, dictionary: 'kindai_bungo', source: '' }),
  ];

  it('writes the CSV with the quoted sentence, the raw how and a line feed after every line', () => {
    expect(misreadsToCsv(records)).toBe(golden('misreads.csv'));
  });

  it('writes the JSON file record, pretty-printed, with a final line feed', () => {
    expect(misreadsToJson(records)).toBe(golden('misreads.json'));
    expect(JSON.parse(misreadsToJson(records))).toEqual({ version: 1, records });
  });

  it('writes only the header for an empty log', () => {
    expect(misreadsToCsv([])).toBe(golden('misreads.csv').split('\n')[0] + '\n');
  });
});

describe('the list line', () => {
  it.each<[string, Partial<Misread>, string]>([
    ['a fix', {}, '今日: こんにち → きょう（候補・ほかの読み）「今日は晴れ」'],
    ['no reading before', { wrong: '' }, '今日: （読み無し） → きょう（候補・ほかの読み）「今日は晴れ」'],
    ['a local fix', { how: 'local' }, '今日: こんにち → きょう（このパソコンの辞書での直し）「今日は晴れ」'],
    ['an unknown how is shown as it is', { how: 'toString' }, '今日: こんにち → きょう（toString）「今日は晴れ」'],
  ])('%s', (_, parts, line) => {
    expect(misreadText(misread(parts))).toBe(line);
  });

  it.each([
    ['fix', '候補・ほかの読み'],
    ['learn', 'この読みで覚える'],
    ['range', '範囲の欄'],
    ['proofread', 'AI の校閲'],
  ])('labels %s', (how, label) => {
    expect(howLabel(how)).toBe(label);
  });
});
