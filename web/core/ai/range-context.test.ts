/// <reference types="node" />
// What a range ask sends, over real manuscripts: the lines holding the selection, cut to a window
// of at most 2000 units around it, never starting or ending inside a surrogate pair.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { seededRandom } from '../dict/test-random';
import { rangeContext } from './range-task';

// The corpus lives beside the repository (../shared/corpus), read in place.
const corpusDir = join(import.meta.dirname, '..', '..', '..', '..', 'shared', 'corpus');
const corpus = (name: string) => readFileSync(join(corpusDir, name), 'utf8').replace(/\r\n?/g, '\n');

const lone = /^[\udc00-\udfff]|[\ud800-\udbff]$/;
const highAt = (text: string, i: number) => /[\ud800-\udbff]/.test(text[i - 1] ?? '') && /[\udc00-\udfff]/.test(text[i] ?? '');

describe('rangeContext', () => {
  it.each([
    ['three characters in a line of 5000 send a window of 2000 around them', 'あ'.repeat(2500) + '紅葉を' + 'い'.repeat(2497), 2500, 2503, 2000],
    ['in a short line the whole line is sent', '前\n' + '紅葉を見た' + '\n後', 2, 4, 5],
    ['a selection at offset 0 that takes in a leading empty line sends from the start', '\n紅葉を見た', 0, 3, 6],
  ])('%s', (_, text, begin, end, length) => {
    const sent = rangeContext(text, begin, end);
    expect(sent.text).toHaveLength(length);
    expect(sent.begin).toBeGreaterThanOrEqual(0);
    expect(sent.text.slice(sent.begin, sent.end)).toBe(text.slice(begin, end));
  });

  // 春と修羅 joined into lines of thousands of units without a sentence end; 吾輩は猫である as it is,
  // with astral characters put in so that window edges meet surrogate pairs.
  const texts: [string, string][] = [
    ['haruto_shura.utf8.txt', corpus('haruto_shura.utf8.txt').replace(/\n(?!\n)/g, '')],
    ['wagahaiwa_nekodearu.utf8.txt', corpus('wagahaiwa_nekodearu.utf8.txt').slice(0, 200000).replace(/の/g, '𠮷')],
  ];

  it.each(texts)('over %s: holds the selection, at most 2000 units, only its lines, no lone surrogate', (_, text) => {
    const random = seededRandom(20261217);
    for (let round = 0; round < 3000; round++) {
      let begin = random.below(text.length - 20);
      if (highAt(text, begin)) begin += 1;
      let end = begin + 1 + random.below(16);
      if (highAt(text, end)) end += 1;
      const sent = rangeContext(text, begin, end);
      expect(sent.text.slice(sent.begin, sent.end)).toBe(text.slice(begin, end));
      expect(sent.text.length).toBeLessThanOrEqual(2000);
      expect(sent.text).not.toMatch(lone);
      const from = begin - sent.begin;
      // Nothing of a line before the selection's first line or after its last one.
      expect(text.slice(from, begin).includes('\n')).toBe(false);
      expect(text.slice(end, from + sent.text.length).includes('\n')).toBe(false);
    }
  });
});
