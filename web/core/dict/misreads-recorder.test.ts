import { describe, expect, it, vi } from 'vitest';
import type { CurrentReading } from '../check/check-types';
import type { Misread } from '../base/bridge-types';
import { createMisreadsRecorder, type RecordScene } from './misreads-recorder';

const text = '前の行\n　昨日、大雨で川があふれた。\n次の行';
const at = (word: string) => text.indexOf(word);

/** A native side that answers each store later, in order, as the validation of the log file would. */
function setup(scene: Partial<RecordScene> = {}, refuse: (records: Misread[]) => string | null = () => null) {
  const stored: Misread[][] = [];
  const bridge = {
    misreadsSet: vi.fn(async (records: Misread[]) => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      const problem = refuse(records);
      if (problem !== null) throw problem;
      stored.push(structuredClone(records));
      return structuredClone(records);
    }),
  };
  const state = { text, misreads: [] as Misread[] };
  const queueLearn = vi.fn();
  const render = vi.fn();
  let clock = 0;
  const recorder = createMisreadsRecorder({
    bridge,
    state,
    queueLearn,
    scene: () => ({ sample: false, recording: true, mode: 'careful', depth: 1, dictionary: 'modern', ...scene }),
    now: () => `2026-12-17T11:00:0${clock++}.000Z`,
    render,
  });
  return { bridge, state, queueLearn, render, recorder, stored };
}

const zel = (reading: string): CurrentReading => ({ reading, source: 'zel' });

describe('recordCorrection', () => {
  it('records the sentence window, the readings and the toolbar at the time of the correction', async () => {
    const t = setup();
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'fix');
    expect(t.state.misreads).toEqual([
      {
        at: '2026-12-17T11:00:00.000Z',
        sentence: '昨日、大雨で川があふれた。',
        begin: 3,
        end: 5,
        surface: '大雨',
        wrong: 'だいう',
        right: 'おおあめ',
        how: 'fix',
        mode: 'careful',
        depth: 1,
        dictionary: 'modern',
        source: 'zel',
      },
    ]);
    expect(t.render).toHaveBeenCalledTimes(1);
  });

  it('keeps both of two corrections made back to back', async () => {
    const t = setup();
    const first = t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'fix');
    const second = t.recorder.recordCorrection(at('川'), at('川') + 1, zel('せん'), 'かわ', 'fix');
    await Promise.all([first, second]);
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['川', '大雨']);
    expect(t.stored.at(-1)!.map((r) => r.surface)).toEqual(['川', '大雨']);
  });

  it('stores the corrections made while a write runs together in the next write, losing only a refused one', async () => {
    const t = setup({}, (records) => (records.some((r) => r.right.length > 32) ? 'record 1: readings must be hiragana (up to 32)' : null));
    const surfaces = ['昨日', '大雨', '川'];
    const all = [
      t.recorder.recordCorrection(at('前の行'), at('前の行') + 1, zel('まえ'), 'ぜん', 'fix'),
      ...surfaces.map((word, i) =>
        t.recorder.recordCorrection(at(word), at(word) + word.length, zel('なに'), i === 1 ? 'お'.repeat(33) : 'よみ', 'fix'),
      ),
    ];
    await Promise.all(all);
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['川', '昨日', '前']);
    // the first alone, the other three refused together, then one at a time
    expect(t.bridge.misreadsSet.mock.calls.map(([records]) => records.length)).toEqual([1, 4, 2, 3, 3]);
  });

  it('writes fifty corrections in a row in two writes, the log ending with all of them', async () => {
    const t = setup();
    const long = Array.from({ length: 50 }, (_, i) => `語${String.fromCharCode(0x4e00 + i)}`).join('\n');
    t.state.text = long;
    await Promise.all(
      Array.from({ length: 50 }, (_, i) => t.recorder.recordCorrection(i * 3, i * 3 + 2, zel('ご'), 'ごう', 'fix')),
    );
    expect(t.state.misreads).toHaveLength(50);
    expect(t.state.misreads[0]!.surface).toBe(long.slice(147, 149));
    expect(t.bridge.misreadsSet).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<RecordScene>, CurrentReading, string]>([
    ['the sample is open', { sample: true }, zel('だいう'), 'おおあめ'],
    ['recording is switched off', { recording: false }, zel('だいう'), 'おおあめ'],
    ['the reading does not change', {}, zel('おおあめ'), 'おおあめ'],
    ['the new reading is katakana', {}, zel('だいう'), 'オオアメ'],
    ['the new reading is empty', {}, zel('だいう'), ''],
  ])('records nothing when %s, but still hands the correction to the reports', async (_, scene, before, after) => {
    const t = setup(scene);
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, before, after, 'fix');
    expect(t.bridge.misreadsSet).not.toHaveBeenCalled();
    expect(t.queueLearn.mock.calls).toEqual([[at('大雨'), at('大雨') + 2, before, after, 'fix']]);
  });

  it.each<[string, CurrentReading]>([
    ['katakana', { reading: 'ダイウ', source: 'tokenizer' }],
    ['empty', { reading: '', source: '' }],
  ])('records an empty wrong reading when the reading before was %s', async (_, before) => {
    const t = setup();
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, before, 'おおあめ', 'learn');
    expect(t.state.misreads.map((r) => [r.wrong, r.source, r.how])).toEqual([['', before.source, 'learn']]);
  });

  it('leaves the log as it was when the native side refuses, and records the next one', async () => {
    const t = setup({}, (records) => (records.some((r) => r.right.length > 32) ? 'record 0: readings must be hiragana (up to 32)' : null));
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'fix');
    await t.recorder.recordCorrection(at('川'), at('川') + 1, zel('せん'), 'か'.repeat(33), 'fix');
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['大雨']);
    await t.recorder.recordCorrection(at('川'), at('川') + 1, zel('せん'), 'かわ', 'fix');
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['川', '大雨']);
  });

  it('records even when the reports fail', async () => {
    const t = setup();
    t.queueLearn.mockImplementation(() => {
      throw new Error('broken');
    });
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'fix');
    expect(t.state.misreads).toHaveLength(1);
  });
});

describe('dropCorrection and clearing', () => {
  it('removes the record of a correction taken back; adding it again makes a new one', async () => {
    const t = setup();
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'proofread');
    await t.recorder.recordCorrection(at('川'), at('川') + 1, zel('せん'), 'かわ', 'proofread');
    await t.recorder.dropCorrection(at('大雨'), at('大雨') + 2, 'おおあめ');
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['川']);
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'proofread');
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['大雨', '川']);
  });

  it('stores nothing when there is nothing to take back', async () => {
    const t = setup();
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'fix');
    await t.recorder.dropCorrection(at('大雨'), at('大雨') + 2, 'たいう');
    expect(t.bridge.misreadsSet).toHaveBeenCalledTimes(1);
  });

  it('a drop right after a record waits for it and removes it', async () => {
    const t = setup();
    const record = t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'proofread');
    const drop = t.recorder.dropCorrection(at('大雨'), at('大雨') + 2, 'おおあめ');
    await Promise.all([record, drop]);
    expect(t.state.misreads).toEqual([]);
  });

  it('clears the log, and rejects with the native error when refused', async () => {
    const t = setup();
    await t.recorder.recordCorrection(at('大雨'), at('大雨') + 2, zel('だいう'), 'おおあめ', 'fix');
    await t.recorder.clearMisreads();
    expect(t.state.misreads).toEqual([]);
    await t.recorder.recordCorrection(at('川'), at('川') + 1, zel('せん'), 'かわ', 'fix');
    t.bridge.misreadsSet.mockRejectedValueOnce('could not write misreadings.json: No space left on device');
    await expect(t.recorder.clearMisreads()).rejects.toBe('could not write misreadings.json: No space left on device');
    expect(t.state.misreads.map((r) => r.surface)).toEqual(['川']);
  });
});
