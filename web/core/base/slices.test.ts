import { describe, expect, it, vi } from 'vitest';
import { forEachInSlices, sliceClock, type SliceClock } from './slices';
import { plainWords, plainWordsInSlices, viewItems, viewItemsInSlices } from '../check/reading-html';
import type { AnalysisToken } from '../check/check-types';

/** A clock whose every slice is used up at once; counts the pauses. */
function dueClock(): SliceClock & { pauses: number } {
  const clock = {
    pauses: 0,
    due: () => true,
    pause: async () => {
      clock.pauses++;
    },
  };
  return clock;
}

describe('forEachInSlices', () => {
  it.each([
    [0, 0],
    [1, 0],
    [2048, 0],
    [2049, 1],
    [10_000, 4],
  ])('visits each of %i steps once, in order, pausing %i times with a clock always due', async (count, pauses) => {
    const clock = dueClock();
    const seen: number[] = [];
    await forEachInSlices(count, (i) => seen.push(i), clock);
    expect(seen).toEqual(Array.from({ length: count }, (_, i) => i));
    expect(clock.pauses).toBe(pauses);
  });

  it('never pauses while the slice has budget left', async () => {
    const clock = { ...dueClock(), due: () => false };
    await forEachInSlices(100_000, () => {}, clock);
    expect(clock.pauses).toBe(0);
  });
});

describe('sliceClock', () => {
  it('is due once its budget is used, and starts a new slice after a pause', async () => {
    let now = 0;
    let yielded = 0;
    const clock = sliceClock(10, () => now, async () => {
      yielded++;
    });
    now = 9;
    expect(clock.due()).toBe(false);
    now = 10;
    expect(clock.due()).toBe(true);
    await clock.pause();
    expect(yielded).toBe(1);
    expect(clock.due()).toBe(false);
    now = 20;
    expect(clock.due()).toBe(true);
  });

  it('gives the thread back as a task, after the microtasks already queued', async () => {
    const order: string[] = [];
    const paused = sliceClock(0).pause().then(() => order.push('pause'));
    void Promise.resolve().then(() => order.push('microtask'));
    await paused;
    expect(order).toEqual(['microtask', 'pause']);
  });

  it('does not wait on a timer: pauses end while timers stand still', async () => {
    // Chained 0 ms timers are held back to 4 ms each in the web view; a pause must not be one.
    vi.useFakeTimers();
    try {
      const clock = sliceClock(0);
      for (let k = 0; k < 20; k++) await clock.pause();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('plainWordsInSlices', () => {
  it('finds the words plainWords finds, over many slices', async () => {
    const text = '今日は東京ＡＢＣで、かなと漢字。'.repeat(1000);
    const tokens: AnalysisToken[] = [];
    for (let at = 0; at < text.length; at += 2) {
      const surface = text.slice(at, at + 2);
      tokens.push({ index: tokens.length, surface, begin: at, end: at + 2, reading: at % 6 === 0 ? '' : 'よみ', reading_raw: '', pos: [], dictionary_form: surface, is_oov: false });
    }
    const decisions = tokens.filter((_, k) => k % 7 === 0).map(({ begin, end }) => ({ begin, end: end + 1 }));
    const clock = dueClock();
    const words = await plainWordsInSlices(tokens, decisions, clock);
    expect(words).toEqual(plainWords(tokens, decisions));
    expect(words.length).toBeGreaterThan(1000);
    expect(clock.pauses).toBe(Math.ceil(tokens.length / 2048) - 1);
  });
});

describe('viewItemsInSlices', () => {
  it('builds the items viewItems builds, and viewItems of the same lists then answers them', async () => {
    const decisions = Array.from({ length: 3000 }, (_, k) => ({ begin: k * 10, end: k * 10 + 2 }));
    const words = Array.from({ length: 5000 }, (_, k) => ({ begin: k * 6, end: k * 6 + 1 }));
    const clock = dueClock();
    const items = await viewItemsInSlices(decisions, words, clock);
    expect(items).toEqual(viewItems(decisions, words.slice()));
    expect(clock.pauses).toBeGreaterThan(0);
    expect(viewItems(decisions, words)).toBe(items);
    // Other decisions or a speaker's name build anew.
    expect(viewItems(decisions.slice(1), words)).not.toBe(items);
    expect(viewItems(decisions, words, [{ begin: 0, end: 1 }])[0]).toEqual({ kind: 'name', index: 0, begin: 0, end: 1 });
  });
});
