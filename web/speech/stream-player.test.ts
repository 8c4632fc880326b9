import { describe, expect, it, vi } from 'vitest';
import { aheadSeconds, StreamPlayer, type ReadRange } from './stream-player';
import { rangedReader } from './ranged-fetch';
import { FakeAudioContext, rampWav, rangedFetch } from '../testing/fake-audio';
import { firstPieceSeconds, pieceSeconds } from '../core/speech/pcm-pieces';

const rate = 8000;
/** Lets fetches and the scheduling after them run. */
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function streamOf(seconds: number, read?: (inner: ReadRange) => ReadRange) {
  const file = rampWav(seconds * rate, rate);
  const served = rangedFetch(file);
  const audio = new FakeAudioContext();
  const events: string[] = [];
  const player = new StreamPlayer({ audio: () => audio as unknown as AudioContext, every: () => () => {} });
  for (const type of ['play', 'pause', 'ended', 'emptied', 'durationchange', 'loadedmetadata', 'seeked', 'error']) player.addEventListener(type, () => events.push(type));
  const reader = rangedReader(served.fetch, 'sorumika://app/media/x');
  return { file, served, audio, events, player, load: () => player.load(read ? read(reader) : reader) };
}

/** Moves the clock in small steps, letting the player fetch between them, until `done`. */
async function playUntil(audio: FakeAudioContext, done: () => boolean, step = 0.05, limit = 10_000): Promise<number> {
  let mostAhead = 0;
  for (let i = 0; i < limit && !done(); i++) {
    await settle();
    mostAhead = Math.max(mostAhead, audio.live().reduce((n, s) => n + s.frames, 0) / rate);
    audio.advance(step);
  }
  await settle();
  return mostAhead;
}

/** The samples scheduled by sources not stopped, in order, as the ramp's values. */
function heard(audio: FakeAudioContext): number[] {
  return audio.sources.filter((s) => !s.stopped).flatMap((s) => Array.from(s.samples[0]!, (x) => Math.round(x * 32768)));
}

describe('the stream player', () => {
  it('reads only the header to load, then plays piece after piece back to back to the end, holding only what lies ahead', async () => {
    const { file, served, audio, events, player, load } = streamOf(60);
    await load();
    expect([player.duration, player.currentTime, player.paused]).toEqual([60, 0, true]);
    expect(served.asked).toHaveLength(1);
    expect(events).toEqual(['emptied', 'durationchange', 'loadedmetadata']);
    // The output was started while the header came, before any press on play.
    expect(audio.state).toBe('running');

    await player.play();
    await playUntil(audio, () => audio.sources.length > 0);
    // The first piece is short and starts at once.
    expect(audio.sources[0]!.frames).toBe(firstPieceSeconds * rate);
    expect(audio.sources[0]!.when).toBeLessThan(audio.currentTime + 0.1);

    const mostAhead = await playUntil(audio, () => player.ended);
    expect(events.slice(3)).toEqual(['play', 'pause', 'ended']);
    expect([player.paused, player.currentTime]).toEqual([true, 60]);
    // Each piece starts where the one before it ends, and together they are the file's samples once.
    for (let i = 1; i < audio.sources.length; i++) {
      const before = audio.sources[i - 1]!;
      expect(audio.sources[i]!.when).toBeCloseTo(before.when + before.frames / rate, 9);
    }
    expect(heard(audio)).toEqual(Array.from({ length: 60 * rate }, (_, f) => (f % 20000) - 10000));
    expect(mostAhead).toBeLessThanOrEqual(aheadSeconds + pieceSeconds);
    // The header was read once; the samples each once, in ranges.
    const sampleBytes = served.asked.slice(1).reduce((n, [a, b]) => n + b - a, 0);
    expect(sampleBytes).toBe(file.length - 44);
  });

  it.each([
    ['while playing', true],
    ['while paused', false],
  ])('seeks %s: what was scheduled stops and the samples from the new place follow', async (_, playing) => {
    const { audio, events, player, load } = streamOf(30);
    await load();
    await player.play();
    await playUntil(audio, () => player.currentTime >= 2);
    if (!playing) player.pause();
    const before = audio.sources.length;
    player.currentTime = 20.5;
    expect(events).toContain('seeked');
    expect(player.currentTime).toBe(20.5);
    if (!playing) await player.play();
    await playUntil(audio, () => audio.sources.length > before);
    expect(audio.sources.slice(0, before).every((s) => s.stopped || s.ended)).toBe(true);
    const first = audio.sources[before]!;
    expect(Math.round(first.samples[0]![0]! * 32768)).toBe(((20.5 * rate) % 20000) - 10000);
    await playUntil(audio, () => player.currentTime >= 21);
    expect(player.currentTime).toBeLessThan(21.2);
  });

  it('pauses where it is and goes on from there; played again after the end, it starts over', async () => {
    const { audio, player, load } = streamOf(3);
    await load();
    await player.play();
    await playUntil(audio, () => player.currentTime >= 1);
    player.pause();
    const at = player.currentTime;
    expect(audio.live()).toEqual([]);
    audio.advance(5);
    expect(player.currentTime).toBe(at);
    await player.play();
    await playUntil(audio, () => player.ended);
    const resumedAt = audio.sources.find((s) => !s.stopped && s.when > 1)!;
    expect(Math.round(resumedAt.samples[0]![0]! * 32768)).toBe(Math.floor(at * rate) - 10000);
    await player.play();
    expect([player.paused, player.ended, player.currentTime]).toEqual([false, false, 0]);
  });

  it('holds the time while a piece is late and plays it from when it comes', async () => {
    let hold: (() => void) | null = null;
    let reads = 0;
    const slowThird: (inner: ReadRange) => ReadRange = (inner) => async (start, end) => {
      reads += 1;
      if (reads === 3) await new Promise<void>((resolve) => (hold = resolve));
      return inner(start, end);
    };
    const { audio, player, load } = streamOf(20, slowThird);
    await load();
    await player.play();
    await playUntil(audio, () => hold !== null);
    // Only the first piece is there: the clock runs past its end.
    await playUntil(audio, () => audio.currentTime > 2);
    expect(player.currentTime).toBe(firstPieceSeconds);
    hold!();
    await playUntil(audio, () => audio.sources.length > 1);
    expect(audio.sources[1]!.when).toBeGreaterThanOrEqual(audio.currentTime - 0.05);
    await playUntil(audio, () => player.currentTime > 1);
    expect(player.paused).toBe(false);
  });

  it.each([
    ['with nothing loaded meanwhile rests again', false, 'suspended'],
    ['with a load begun meanwhile stays running', true, 'running'],
  ])('prepared ahead of a listen, the audio output starts once and %s', async (_, loading, after) => {
    const { audio, player, load } = streamOf(2);
    const resume = vi.spyOn(audio, 'resume');
    player.prepare();
    const loaded = loading ? load() : null;
    await vi.waitFor(() => expect(audio.state).toBe(after));
    const calls = resume.mock.calls.length;
    player.prepare();
    await loaded;
    expect([resume.mock.calls.length, audio.state]).toEqual([calls, after]);
  });

  it('stops with an error when a piece cannot be read, and empties on unload', async () => {
    const failing: (inner: ReadRange) => ReadRange = (inner) => async (start, end) => {
      if (start > 44) throw new Error('gone');
      return inner(start, end);
    };
    const { audio, events, player, load } = streamOf(5, failing);
    await load();
    await player.play();
    await playUntil(audio, () => events.includes('error'));
    expect([player.paused, events.slice(-2)]).toEqual([true, ['pause', 'error']]);
    player.unload();
    expect([player.duration, player.currentTime, events.at(-1), audio.state]).toEqual([Number.NaN, 0, 'emptied', 'suspended']);
    await player.play();
    expect(player.paused).toBe(true);
  });
});
