import { describe, expect, it } from 'vitest';
import { mergeFixes, mergePinned, shiftSpans, substituteReadings } from './fix-lists';

const fix = (begin: number, end: number, reading = 'よみ') => ({ begin, end, reading });

describe('shiftSpans', () => {
  // "今日の寒気は強い": the fixed word 寒気 is at 3-5.
  const old = '今日の寒気は強い';
  it.each([
    ['typing inside the span drops it', '今日の寒い気は強い', []],
    ['typing before it moves it', '今日は、の寒気は強い'.replace('は、', 'は'), [fix(4, 6)]],
    ['typing right after it keeps it', '今日の寒気が、は強い'.replace('が、', 'が'), [fix(3, 5)]],
    ['deleting before it moves it back', '今日寒気は強い', [fix(2, 4)]],
    ['replacing the whole text drops it', 'まったく別の文', []],
  ])('%s', (_, changed, expected) => {
    expect(shiftSpans(old, changed, [fix(3, 5)])).toEqual(expected);
  });

  it('returns the same list for an unchanged text', () => {
    const spans = [fix(3, 5)];
    expect(shiftSpans(old, old, spans)).toBe(spans);
  });

  it('never lets the common suffix reach into the prefix', () => {
    // "ああ" → "あ": the prefix is 1, so the suffix may be 0 only: the second character was removed.
    expect(shiftSpans('ああ', 'あ', [fix(0, 1), fix(1, 2)])).toEqual([fix(0, 1)]);
  });
});

describe('mergeFixes', () => {
  it('replaces the fixes each new one overlaps and keeps the list in begin order', () => {
    expect(mergeFixes([fix(0, 2, 'a'), fix(5, 7, 'b'), fix(10, 12, 'c')], [fix(6, 11, 'd'), fix(0, 2, 'e')]))
      .toEqual([fix(0, 2, 'e'), fix(6, 11, 'd')]);
  });
});

describe('mergePinned', () => {
  it.each([
    ['a fix overlapping a pinned reading in part answers only the fix', [fix(0, 2, 'p')], [fix(1, 3, 'f')], [fix(1, 3, 'f')]],
    ['a fix on the same span wins', [fix(0, 2, 'p'), fix(4, 6, 'q')], [fix(4, 6, 'f')], [fix(0, 2, 'p'), fix(4, 6, 'f')]],
    ['pinned readings beside the fixes stay, in begin order', [fix(8, 9, 'r'), fix(0, 2, 'p')], [fix(3, 5, 'f')], [fix(0, 2, 'p'), fix(3, 5, 'f'), fix(8, 9, 'r')]],
    ['no fixes answers the pinned readings', [fix(0, 2, 'p')], [], [fix(0, 2, 'p')]],
    ['nothing pinned answers the fixes', [], [fix(2, 4, 'f'), fix(0, 1, 'g')], [fix(0, 1, 'g'), fix(2, 4, 'f')]],
  ])('%s', (_, pinned, fixes, expected) => {
    expect(mergePinned(pinned, fixes)).toEqual(expected);
  });
});

describe('substituteReadings', () => {
  // "他の本も読みました" with a decision on 他 [0, 1) and one on 本 [2, 3).
  const text = '他の本も読みました';
  const decisions = [fix(0, 1, 'た'), fix(2, 3, 'ほん')];
  it.each([
    ['decisions alone', [], 'たのほんも読みました'],
    ['a fix on the same span as a decision is used instead', [fix(0, 1, 'ほか')], 'ほかのほんも読みました'],
    ['a decision overlapping a fix only in part is dropped', [fix(1, 3, 'のもと')], 'たのもとも読みました'],
    ['a fix past the decisions', [fix(4, 5, 'よ')], 'たのほんもよみました'],
  ])('%s', (_, fixes, expected) => {
    expect(substituteReadings(text, decisions, fixes)).toEqual(expected);
  });

  it('skips an item that begins inside one already put in', () => {
    expect(substituteReadings('日本語', [], [fix(0, 2, 'にほん'), fix(1, 3, 'ほんご')])).toBe('にほん語');
  });
});
