import { describe, expect, it } from 'vitest';
import { centringScroll, gotoIndex, lineAtTime, lineSpan } from './line-follow';
import type { LineTiming } from './line-timing';

describe('lineSpan', () => {
  const text = '一行目\n\n三行目です\n四';
  it.each([
    [0, 0, 3],
    [1, 4, 4],
    [2, 5, 10],
    [3, 11, 12],
    [4, 12, 12],
  ])('line %i is [%i, %i)', (line, begin, end) => {
    expect(lineSpan(text, line)).toEqual({ begin, end });
    if (end > begin) expect(text.slice(begin, end)).toBe(text.split('\n')[line]);
  });
});

// Lines 0, 4 and 6 were synthesized (1 to 3 and 5 blank).
const lines: LineTiming[] = [
  { line: 0, start: 0, seconds: 1.2 },
  { line: 4, start: 1.6, seconds: 2 },
  { line: 6, start: 4, seconds: 0.5 },
];

describe('lineAtTime', () => {
  it.each([
    [0, 0],
    [1.54, 0],
    [1.55, 1],
    [3.99, 2],
    [60, 2],
  ])('at %f s the playing line is #%i', (time, index) => {
    expect(lineAtTime(lines, time)).toBe(index);
  });

  it('finds none before the first line or in an empty list', () => {
    expect(lineAtTime([{ line: 2, start: 0.5, seconds: 1 }], 0.2)).toBe(-1);
    expect(lineAtTime([], 3)).toBe(-1);
  });
});

describe('gotoIndex', () => {
  it.each([
    ['5', 1, 'the first synthesized line at or after line 5'],
    ['1', 0, 'line 1 itself'],
    ['', 0, 'an empty input counts as 0'],
    ['0', 0, 'line 0'],
    ['7', 2, 'the last line'],
    ['8', -1, 'past the last line'],
    ['abc', -1, 'not a number'],
  ])('"%s" → #%i (%s)', (typed, index) => {
    expect(gotoIndex(lines, typed)).toBe(index);
  });
});

describe('centringScroll', () => {
  const view = { top: 100, bottom: 500 };
  it.each([
    ['inside the view', { top: 200, bottom: 240 }, null],
    ['below the view: its top comes to the middle less half its height', { top: 900, bottom: 940 }, 900 - 100 - 180],
    ['above the view', { top: -300, bottom: -260 }, -300 - 100 - 180],
    ['cut by the bottom edge', { top: 480, bottom: 520 }, 480 - 100 - 180],
    ['taller than the view: its top comes to the top', { top: 600, bottom: 1200 }, 500],
  ])('%s', (_, range, by) => {
    expect(centringScroll(range, view)).toBe(by);
  });
});
