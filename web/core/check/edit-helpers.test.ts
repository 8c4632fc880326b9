// The edit helpers that keep spans in step with the text and merge readings: the edge cases as
// tables, and the span rule as a property over many random edits.
import { describe, expect, it } from 'vitest';
import { mergePinned, shiftSpans, upsertFix } from './fix-lists';
import type { ReadingFix, Span } from './check-types';
import { seededRandom } from '../dict/test-random';

const fix = (begin: number, end: number, reading = 'よみ'): ReadingFix => ({ begin, end, reading });

describe('shiftSpans at a fix [5, 7)', () => {
  const old = '今日の日本では紙の本';
  const insert = (at: number, char: string) => old.slice(0, at) + char + old.slice(at);
  it.each([
    ['inserting a new character at 5 moves it', insert(5, '、'), [fix(6, 8)]],
    ['inserting at 6 drops it', insert(6, '、'), []],
    ['inserting at 7 keeps it', insert(7, '、'), [fix(5, 7)]],
    ['inserting at 5 the character already there counts as after it and drops it', insert(5, old[5]!), []],
    ['deleting the whole text drops it', '', []],
  ])('%s', (_, changed, expected) => {
    expect(shiftSpans(old, changed, [fix(5, 7)])).toEqual(expected);
  });
});

/** A random edit: a random stretch replaced by random characters (astral ones included). */
function randomEdit(random: ReturnType<typeof seededRandom>, text: string): { changed: string; from: number } {
  const alphabet = ['あ', '日', '本', '\n', 'A', '𠮷', '。', ' '];
  const from = random.below(text.length + 1);
  const to = Math.min(text.length, from + random.below(4));
  let inserted = '';
  for (let n = random.below(4); n > 0; n--) inserted += random.pick(alphabet);
  return { changed: text.slice(0, from) + inserted + text.slice(to), from };
}

describe('shiftSpans as a property', () => {
  it('keeps every surviving span inside the new text over its own word, and every span before the edit', () => {
    const random = seededRandom(2113);
    for (let round = 0; round < 3000; round++) {
      let text = '';
      for (let n = 5 + random.below(30); n > 0; n--) text += random.pick(['今日', 'の', '日本', '𠮷田', '寒気', '\n', '、']);
      const spans: (Span & { id: number })[] = [];
      for (let at = random.below(3); at < text.length; at += 1 + random.below(4)) {
        const end = Math.min(text.length, at + 1 + random.below(3));
        spans.push({ begin: at, end, id: spans.length });
        at = end;
      }
      const { changed, from } = randomEdit(random, text);
      const kept = shiftSpans(text, changed, spans);
      for (const s of kept) {
        expect(0 <= s.begin && s.begin < s.end && s.end <= changed.length).toBe(true);
        const original = spans[s.id]!;
        expect(changed.slice(s.begin, s.end)).toBe(text.slice(original.begin, original.end));
      }
      const keptIds = new Set(kept.map((s) => s.id));
      for (const s of spans) if (s.end <= from) expect(keptIds.has(s.id)).toBe(true);
      if (changed === text) expect(kept).toBe(spans);
    }
  });
});

describe('mergePinned', () => {
  it('answers what putting each fix in with upsertFix answers, over random lists', () => {
    const random = seededRandom(5102);
    for (let round = 0; round < 500; round++) {
      const spans = (n: number) =>
        Array.from({ length: n }, () => {
          const begin = random.below(60);
          return fix(begin, begin + 1 + random.below(5), random.pick(['あ', 'い', 'う']));
        });
      const pinned = spans(random.below(12));
      const fixes = spans(random.below(6));
      let expected = pinned.filter((p) => !fixes.some((f) => f.begin < p.end && p.begin < f.end));
      for (const f of fixes) expected = upsertFix(expected, f);
      const sortKey = (list: ReadingFix[]) => list.map((f) => `${f.begin}:${f.end}:${f.reading}`).sort();
      const merged = mergePinned(pinned, fixes);
      expect(sortKey(merged)).toEqual(sortKey(expected));
      expect(merged.every((f, i) => i === 0 || merged[i - 1]!.begin <= f.begin)).toBe(true);
    }
  });
});
