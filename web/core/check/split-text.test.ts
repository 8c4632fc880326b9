/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { chunkEnds, locateChunk, splitByParagraph, splitForSpeech } from './split-text';

const sentenceMarks = '。！？!?';
const clauseMarks = '、，,';
const closingMarks = '」』）)］]】〕”’';

/** A small seeded generator, so that a failing case can be run again. */
function random(seed: number) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 0x100000000;
  };
  const below = (n: number) => Math.floor(next() * n);
  const pick = <T = string>(items: readonly T[] | string) => items[below(items.length)] as T;
  return { next, below, pick };
}

const words = ['吾輩', 'は', '猫', 'である', '名前', 'まだ', '無い', 'ok', ' ', '　', '𠮷', '🙂', '《ルビ》', '｜', '［＃注］'];

/**
 * Lines of words with sentence and clause marks, closing brackets after marks, CR and CRLF
 * ends, blank lines, astral characters, and (when `longRuns`) long stretches with no mark.
 */
function generatedText(seed: number, longRuns: boolean): string {
  const r = random(seed);
  let text = '';
  const lines = 1 + r.below(40);
  for (let l = 0; l < lines; l++) {
    const kind = r.below(10);
    if (kind === 0) {
      text += r.pick(['\n', '\r\n', '\r', '  \n', '　\n']);
      continue;
    }
    if (longRuns && kind === 1) {
      const unit = r.pick(['あ', '𠮷', 'a']);
      text += unit.repeat(50 + r.below(400));
    }
    const sentences = 1 + r.below(8);
    for (let s = 0; s < sentences; s++) {
      const clauses = 1 + r.below(4);
      for (let c = 0; c < clauses; c++) {
        const length = 1 + r.below(6);
        for (let w = 0; w < length; w++) text += r.pick(words);
        if (c < clauses - 1) text += r.pick(clauseMarks) + (r.below(4) === 0 ? r.pick(closingMarks) : '');
      }
      text += r.pick(sentenceMarks);
      if (r.below(3) === 0) text += r.pick(sentenceMarks);
      if (r.below(2) === 0) text += r.pick(closingMarks) + (r.below(3) === 0 ? r.pick(closingMarks) : '');
    }
    if (l < lines - 1 || r.below(2) === 0) text += r.pick(['\n', '\r\n', '\n\n', '\r\n\r\n']);
  }
  return text;
}

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** Offsets where one chunk ends and the next begins. */
function boundaries(chunks: string[]): number[] {
  const cuts: number[] = [];
  let at = 0;
  for (const chunk of chunks.slice(0, -1)) cuts.push((at += chunk.length));
  return cuts;
}

function expectChunkProperties(text: string, max: number, chunks: string[]) {
  expect(chunks.join('')).toBe(text);
  for (const chunk of chunks) {
    expect(chunk.length).toBeGreaterThan(0);
    expect(chunk.length).toBeLessThanOrEqual(max);
  }
  for (const cut of boundaries(chunks)) {
    expect(isHigh(text.charCodeAt(cut - 1)) && isLow(text.charCodeAt(cut)), `pair cut at ${cut}`).toBe(false);
  }
}

/** True when the cut parts a closing mark from the sentence mark (and marks) before it. */
function partsClosingMark(text: string, cut: number): boolean {
  if (!closingMarks.includes(text[cut]!)) return false;
  for (let i = cut - 1; i >= 0; i--) {
    const c = text[i]!;
    if (sentenceMarks.includes(c)) return true;
    if (!closingMarks.includes(c)) return false;
  }
  return false;
}

const noWhiteSpace = (text: string) => text.replace(/\s/g, '');

describe('splitByParagraph over generated texts', { timeout: 30000 }, () => {
  const seeds = Array.from({ length: 150 }, (_, i) => i + 1);

  it.each(seeds)('seed %i: chunks join back, fit, keep pairs and keep closing marks with their sentence', (seed) => {
    const text = generatedText(seed, false);
    for (const max of [40, 97, 300, 20000]) {
      const chunks = splitByParagraph(text, max);
      expectChunkProperties(text, max, chunks);
      for (const cut of boundaries(chunks)) expect(partsClosingMark(text, cut), `closing mark parted at ${cut} (max ${max})`).toBe(false);
    }
  });

  it.each(seeds)('seed %i with long runs without marks and small limits', (seed) => {
    const text = generatedText(seed, true);
    for (const max of [2, 3, 5, 16, 101]) expectChunkProperties(text, max, splitByParagraph(text, max));
  });

  it.each(seeds)('seed %i: locateChunk finds the chunk of a range inside it and refuses one across a cut', (seed) => {
    const text = generatedText(seed, true);
    if (text.length < 2) return;
    const max = 50;
    const chunks = splitByParagraph(text, max);
    const r = random(seed * 7919);
    let start = 0;
    for (const chunk of chunks) {
      const a = start + r.below(chunk.length);
      const b = a + 1 + r.below(start + chunk.length - a);
      expect(locateChunk(text, a, b, max)).toEqual({ text: chunk, begin: a - start, end: b - start });
      start += chunk.length;
    }
    for (const cut of boundaries(chunks)) {
      expect(() => locateChunk(text, cut - 1, cut + 1, max)).toThrow(new RangeError(`[${cut - 1}, ${cut + 1}) crosses a chunk boundary`));
    }
  });
});

describe('splitByParagraph cases', () => {
  it.each([
    ['an empty text', '', []],
    ['exactly 20,000 units', 'あ'.repeat(20000), ['あ'.repeat(20000)]],
    ['a line too long is cut after a sentence mark and its closing quote', 'あ。」いう', ['あ。」', 'いう'], 4],
    ['marks and closing marks in one run make one cut', 'あ!?」いいい', ['あ!?」', 'いいい'], 5],
    ['a closing mark not after a mark is an ordinary character', 'あ」いう。え', ['あ」いう。', 'え'], 5],
    ['clause marks are used before any hard cut', 'ああ、いい、ううう', ['ああ、いい、', 'ううう'], 6],
    ['a line feed ends a piece and lines are packed greedily', 'ab\ncd\nef\n', ['ab\ncd\n', 'ef\n'], 6],
    ['carriage returns, empty lines and trailing spaces stay', 'a \r\n\r\n\nb  \r', ['a \r\n\r\n\n', 'b  \r'], 7],
  ] as [string, string, string[], number?][])('%s', (_, text, chunks, max) => {
    expect(splitByParagraph(text, max)).toEqual(chunks);
  });

  it('cuts 20,001 units into two chunks', () => {
    expect(splitByParagraph('あ'.repeat(20001)).map((c) => c.length)).toEqual([20000, 1]);
  });

  it.each([
    ['after 20,000 units', 'a'.repeat(30000), 20000],
    ['after 19,999 units when the 20,000th is a high surrogate', 'a'.repeat(19999) + '𠮷' + 'a'.repeat(9999), 19999],
  ])('cuts a 30,000-unit line without marks %s', (_, text, first) => {
    const chunks = splitByParagraph(text);
    expect(chunks[0]!.length).toBe(first);
    expect(chunks.join('')).toBe(text);
    expect(chunks[1]!.startsWith(first === 19999 ? '𠮷' : 'a')).toBe(true);
  });
});

describe('splitForSpeech', () => {
  it.each([
    ['an empty text', '', 150, []],
    ['blank lines and lines of spaces', '\n  \n　　\r\n\t\n', 150, []],
    ['a line that fits keeps its inner space', '晴れた。 雨だ。\n', 150, ['晴れた。 雨だ。']],
    ['a cut line loses the space at the cut', '晴れた。 雨だ。\n', 6, ['晴れた。', '雨だ。']],
    ['units of two lines are never joined', 'あ\nい\n', 150, ['あ', 'い']],
    ['each line is trimmed', '　「はい」と言った。\r\n', 150, ['「はい」と言った。']],
  ] as [string, string, number, string[]][])('%s', (_, text, max, units) => {
    expect(splitForSpeech(text, max)).toEqual(units);
  });

  it.each(Array.from({ length: 100 }, (_, i) => i + 1))('seed %i: units are trimmed, short and keep every visible character', (seed) => {
    const text = generatedText(seed, true);
    for (const max of [2, 7, 150]) {
      const units = splitForSpeech(text, max);
      for (const unit of units) {
        expect(unit).toBe(unit.trim());
        expect(unit.length).toBeGreaterThan(0);
        expect(unit.length).toBeLessThanOrEqual(max);
        expect(unit).not.toContain('\n');
      }
      expect(noWhiteSpace(units.join(''))).toBe(noWhiteSpace(text));
    }
  });
});

describe('the range errors', () => {
  it.each([
    ['splitByParagraph', (max: number) => splitByParagraph('あいう', max)],
    ['splitForSpeech', (max: number) => splitForSpeech('あいう', max)],
    ['locateChunk', (max: number) => locateChunk('あいう', 0, 1, max)],
  ])('%s refuses a limit of 1, 0, 2.5 or NaN and takes 2', (_, call) => {
    for (const max of [1, 0, 2.5, -4, Number.NaN]) expect(() => call(max)).toThrow(new RangeError(`max must be an integer >= 2, got ${max}`));
    expect(() => call(2)).not.toThrow();
  });

  it.each([
    [0, 0],
    [2, 2],
    [-1, 1],
    [0, 4],
    [3, 2],
    [0.5, 2],
  ])('locateChunk refuses [%d, %d) in a text of 3', (begin, end) => {
    expect(() => locateChunk('あいう', begin, end)).toThrow(new RangeError(`[${begin}, ${end}) is not a range inside the text (length 3)`));
  });

  it('locateChunk takes the whole text and the last unit', () => {
    expect(locateChunk('あいう', 0, 3)).toEqual({ text: 'あいう', begin: 0, end: 3 });
    expect(locateChunk('あい\nう', 3, 4, 3)).toEqual({ text: 'う', begin: 0, end: 1 });
  });
});

describe('the corpus manuscripts', { timeout: 60000 }, () => {
  const corpus = join(import.meta.dirname, '..', '..', '..', '..', 'shared', 'corpus');
  const files = readdirSync(corpus).filter((name) => name.endsWith('.utf8.txt'));

  it('are there to be read', () => {
    expect(files.length).toBeGreaterThanOrEqual(5);
  });

  it.each(files)('%s: chunks at 20,000 and 500 join back, fit and keep pairs and closing marks', (name) => {
    const text = readFileSync(join(corpus, name), 'utf8');
    for (const max of [20000, 500]) {
      const chunks = splitByParagraph(text, max);
      expectChunkProperties(text, max, chunks);
      expect(chunkEnds(text, max)).toEqual(boundaries(chunks).concat(text.length));
      for (const cut of boundaries(chunks)) expect(partsClosingMark(text, cut), `${name} at ${cut}`).toBe(false);
    }
  });

  it.each(files)('%s: speech units of every line are trimmed, at most 150 long and keep every visible character', (name) => {
    const text = readFileSync(join(corpus, name), 'utf8');
    const units = splitForSpeech(text, 150);
    for (const unit of units) {
      expect(unit.length).toBeLessThanOrEqual(150);
      expect(unit).toBe(unit.trim());
    }
    expect(noWhiteSpace(units.join(''))).toBe(noWhiteSpace(text));
  });
});
