import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { start, framesOf, type StandInEngine } from '../../../tests/peers/voicevox.mjs';
import { errorMessage } from '../base/error-message';
import { concatWav, parseWav, wavSeconds } from './wav';
import {
  blankTextMessage,
  synthesize,
  unitKey,
  SynthesisStopped,
  type SynthOptions,
  type UnitCache,
} from './synthesize';
import { VoicevoxError } from './voicevox-client';
import { engineThrough, forwardingBridge, plainSplit, type ForwardingBridge } from '../../testing/test-engine';

const A = '吾輩は猫である。';
const B = '名前はまだ無い。';
const C = 'どこで生れたかとんと見当がつかぬ。';
const deps = { splitForSpeech: plainSplit };

let engine: StandInEngine;
let bridge: ForwardingBridge;

beforeAll(async () => {
  engine = await start({ audio: 'silence' });
});
afterAll(() => engine.close());
beforeEach(() => {
  engine.clear();
  bridge = forwardingBridge({ voicevox: engine.url });
});

const run = (text: string, options: SynthOptions = {}) => synthesize(text, { engine: engineThrough(bridge), ...options }, deps);
const dataLength = (wav: Uint8Array) => parseWav(wav).data.length;
/** Byte equality without a deep diff of megabytes. */
const sameBytes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));
/** Seconds of silence the joiner puts in for a pause, at 24,000 Hz mono 16-bit. */
const quiet = (seconds: number) => (Math.floor((seconds * 48000) / 2 + 0.5) * 2) / 48000;

// Each case runs whole syntheses over HTTP: generous time for a loaded machine.
describe('synthesize against the stand-in engine', { timeout: 30000 }, () => {
  it('reads a three-line text unit by unit: audio query then synthesis, one request at a time', async () => {
    const cache: UnitCache = new Map();
    const result = await run(`${A}\n${B}\n${C}`, { speaker: 3, query: { speedScale: 1.25 }, cache });

    const expected = [A, B, C].flatMap((text) => [
      { target: 'voicevox', method: 'POST', path: '/audio_query', query: [['speaker', '3'], ['text', text]] },
      { target: 'voicevox', method: 'POST', path: '/synthesis', query: [['speaker', '3']], body: expect.any(String) },
    ]);
    expect(bridge.log).toEqual(expected);
    expect(bridge.mostAtOnce).toBe(1);
    const seen = engine.received();
    expect(seen.map((r) => [r.method, r.path, r.query])).toEqual(expected.map((r) => [r.method, r.path, r.query]));

    // Each synthesis body is the engine's query with the unit's fields put over it.
    const bodies = seen.filter((r) => r.path === '/synthesis').map((r) => r.json());
    for (const [n, text] of [A, B, C].entries()) {
      const asked = await fetch(`${engine.url}/audio_query?speaker=3&text=${encodeURIComponent(text)}`, { method: 'POST' });
      expect(JSON.stringify(bodies[n])).toBe(JSON.stringify({ ...(await asked.json()), speedScale: 1.25 }));
    }

    // Lines follow each other without pauses; each lasts exactly what its query says.
    const seconds = bodies.map((body) => framesOf(body) / 24000);
    expect(result.lines).toEqual([
      { line: 0, start: 0, seconds: seconds[0] },
      { line: 1, start: seconds[0], seconds: seconds[1] },
      { line: 2, start: seconds[0]! + seconds[1]!, seconds: seconds[2] },
    ]);
    expect(wavSeconds(result.wav)).toBeCloseTo(seconds[0]! + seconds[1]! + seconds[2]!, 9);
    expect(result).toMatchObject({ units: 3, reused: 0 });
    expect(result.lineWavs).toBeUndefined();

    // The cache holds every unit under its key, in the order read.
    expect([...cache.keys()]).toEqual([A, B, C].map((text) => `3\u0000{"speedScale":1.25}\u0000${text}`));
    expect([...cache.keys()]).toEqual([A, B, C].map((text) => unitKey({ speaker: 3, query: { speedScale: 1.25 }, text })));
  });

  it('takes every unit from the cache the second time, sending nothing', async () => {
    const cache: UnitCache = new Map();
    const first = await run(`${A}\n${B}`, { cache });
    const sent = bridge.log.length;
    const second = await run(`${A}\n${B}`, { cache });
    expect(bridge.log.length).toBe(sent);
    expect(sameBytes(second.wav, first.wav)).toBe(true);
    expect({ ...second, wav: null }).toEqual({ ...first, wav: null, reused: 2 });
    expect(second.reused).toBe(second.units);
  });

  it('after an edit reads only the changed unit; a hit does not move its cache entry', async () => {
    const cache: UnitCache = new Map();
    await run(`${A}\n${B}`, { cache });
    bridge.log.length = 0;
    const edited = await run(`${A}\n${C}`, { cache });
    expect(bridge.log.map((r) => r.query)).toEqual([[['speaker', '1'], ['text', C]], [['speaker', '1']]]);
    expect(edited).toMatchObject({ units: 2, reused: 1 });
    expect([...cache.keys()].map((key) => key.split('\u0000')[2])).toEqual([A, B, C]);
  });

  it('re-reads a unit whose voice settings changed', async () => {
    const cache: UnitCache = new Map();
    await run(A, { cache, query: { speedScale: 1 } });
    const slower = await run(A, { cache, query: { speedScale: 0.5 } });
    expect(slower.reused).toBe(0);
    expect(cache.size).toBe(2);
  });

  it.each<[string, Pick<SynthOptions, 'gaps' | 'voiceOf'>, number]>([
    ['no gaps: no silence at all', {}, 0],
    ['gaps, the same speaker: same plus one blank line', { gaps: { same: 0.15, change: 0.4, blank: 0.8 } }, 0.15 + 0.8],
    [
      'gaps, another speaker: change plus one blank line',
      {
        gaps: { same: 0.15, change: 0.4, blank: 0.8 },
        voiceOf: (line) => ({ speaker: 3, query: {}, who: line === 0 ? '猫' : null }),
      },
      0.4 + 0.8,
    ],
  ])('puts measured silence between lines: %s', async (_, options, pause) => {
    const result = await run(`${A}\n\n${B}`, options);
    const [first, second] = result.lines;
    expect(result.lines.map((l) => l.line)).toEqual([0, 2]);
    expect(second!.start).toBeCloseTo(first!.seconds + quiet(pause), 12);
    expect(wavSeconds(result.wav)).toBeCloseTo(first!.seconds + quiet(pause) + second!.seconds, 12);
  });

  it('keeps with each line WAV the voice it was read with', async () => {
    const voiceOf = (line: number) => (line === 1 ? null : { speaker: line + 2, query: { pitchScale: 0.1 }, who: line === 0 ? '猫' : null });
    const result = await run(`${A}\n${B}\n${C}`, { keepLines: true, voiceOf });
    expect(result.lineWavs!.map((l) => [l.line, l.voice!.speaker, l.voice!.who, l.voice!.query.pitchScale])).toEqual([
      [0, 2, '猫', 0.1],
      [2, 4, null, 0.1],
    ]);
  });

  it.each<[string, number, number, number]>([
    ['pause after the last line and a tail add up', 0.3, 0.2, 0.5],
    ['a negative pause counts as 0', -1, 0.2, 0.2],
    ['a negative tail counts as 0', 0.3, -5, 0.3],
  ])('ends with one silence: %s', async (_, lastPause, tail, end) => {
    const result = await run(`${A}\n${B}`, { pauseAfter: (line) => (line === 1 ? lastPause : -3), tail });
    const last = result.lines[1]!;
    expect(last.start).toBeCloseTo(result.lines[0]!.seconds, 12);
    expect(wavSeconds(result.wav)).toBeCloseTo(last.start + last.seconds + quiet(end), 12);
  });

  it('reads a line over 150 code units as several units under one timing, joined with keepLines', async () => {
    const long = A.repeat(25); // 200 code units
    const result = await run(`${long}\n${B}`, { keepLines: true });
    const units = engine.received().filter((r) => r.path === '/synthesis').map((r) => framesOf(r.json()) / 24000);
    expect(result.units).toBe(3);
    expect(result.lines).toEqual([
      { line: 0, start: 0, seconds: units[0]! + units[1]! },
      { line: 1, start: units[0]! + units[1]!, seconds: units[2] },
    ]);
    expect(result.lineWavs!.map((l) => l.line)).toEqual([0, 1]);
    expect(wavSeconds(result.lineWavs![0]!.wav)).toBeCloseTo(units[0]! + units[1]!, 12);
    expect(sameBytes(concatWav(result.lineWavs!.map((l) => l.wav)), result.wav)).toBe(true);
  });

  it('with voiceOf asks every unit at 24,000 Hz mono, whatever the line asks; a null voice skips the line', async () => {
    const voices = [
      { speaker: 51, query: { outputStereo: true }, who: '騎士' },
      null,
      { speaker: 3, query: { speedScale: 0.8, outputSamplingRate: 44100 }, who: null },
    ];
    const cache: UnitCache = new Map();
    const result = await run(`${A}\n${B}\n${C}`, { query: { volumeScale: 0.5 }, voiceOf: (line) => voices[line]!, cache });
    const bodies = engine.received().filter((r) => r.path === '/synthesis').map((r) => r.json());
    expect(bodies.map((b) => [b.outputSamplingRate, b.outputStereo, b.volumeScale])).toEqual([
      [24000, false, 0.5],
      [24000, false, 0.5],
    ]);
    expect(engine.received().some((r) => r.query.some(([, v]) => v === B))).toBe(false);
    expect(new DataView(parseWav(result.wav).fmt.buffer, parseWav(result.wav).fmt.byteOffset).getUint32(4, true)).toBe(24000);
    expect([...cache.keys()][1]).toBe(
      `3\u0000{"volumeScale":0.5,"speedScale":0.8,"outputSamplingRate":24000,"outputStereo":false}\u0000${C}`,
    );
  });

  it('reads the 44,100 Hz style at its own rate without voiceOf', async () => {
    const result = await run(A, { speaker: 51 });
    const fmt = parseWav(result.wav).fmt;
    expect(new DataView(fmt.buffer, fmt.byteOffset).getUint32(4, true)).toBe(44100);
  });

  it('reads a unit WAV that carries a LIST chunk and an odd chunk, and writes plain two-chunk files', async () => {
    engine.fault({ kind: 'extra-chunks', route: 'POST /synthesis' });
    const result = await run(A);
    expect(String.fromCharCode(...result.wav.subarray(36, 40))).toBe('data');
    expect(dataLength(result.wav)).toBe(framesOf(engine.received()[1]!.json()) * 2);
  });

  it('fails a blank text before any request', async () => {
    await expect(run('\n　　\n  \t\n')).rejects.toThrow(new Error(blankTextMessage));
    expect(errorMessage(await run('\n').catch((e: unknown) => e))).toBe('nothing to synthesize (the text is blank)');
    expect(bridge.log).toEqual([]);
  });

  it('stops before the fourth unit when asked, keeping the three units read', async () => {
    const cache: UnitCache = new Map();
    const progress: Array<[number, number]> = [];
    let asked = 0;
    const failure = await run([A, B, C, A + B, B + C].join('\n'), {
      cache,
      shouldStop: () => ++asked > 3,
      onProgress: (done, total) => progress.push([done, total]),
    }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SynthesisStopped);
    expect(failure).toMatchObject({ name: 'SynthesisStopped', message: 'synthesis stopped' });
    expect(errorMessage(failure)).toBe('synthesis stopped');
    expect(progress).toEqual([[1, 5], [2, 5], [3, 5]]);
    expect(cache.size).toBe(3);
    expect(bridge.log.length).toBe(6);
  });

  it.each<[string, Parameters<StandInEngine['fault']>[0], (failure: unknown) => void]>([
    ['a /synthesis answer of 500', { kind: 'status', status: 500, route: 'POST /synthesis' }, (failure) => {
      expect(failure).toBeInstanceOf(VoicevoxError);
      expect(failure).toMatchObject({ name: 'VoicevoxError', status: 500, endpoint: '/synthesis' });
      expect(errorMessage(failure)).toBe('VOICEVOX /synthesis returned 500');
    }],
    ['an /audio_query answer of 422', { kind: 'status', status: 422, route: 'POST /audio_query' }, (failure) => {
      expect(errorMessage(failure)).toBe('VOICEVOX /audio_query returned 422');
    }],
    ['an audio query that is not JSON', { kind: 'not-json', route: 'POST /audio_query' }, (failure) => {
      expect(failure).toBeInstanceOf(SyntaxError);
    }],
    ['a truncated unit WAV', { kind: 'truncated-wav', route: 'POST /synthesis' }, (failure) => {
      expect(errorMessage(failure)).toBe('truncated data chunk');
    }],
    ['an engine that is down', { kind: 'down' }, (failure) => {
      expect(failure).toEqual({ kind: 'network', message: '/audio_query could not be reached' });
      expect(errorMessage(failure)).toBe('つながりません: /audio_query could not be reached');
    }],
  ])('ends the whole run on %s, keeping the units already read', async (_, fault, check) => {
    const cache: UnitCache = new Map();
    await run(A, { cache });
    engine.fault(fault);
    try {
      check(await run(`${A}\n${B}`, { cache }).then(() => 'no failure', (e: unknown) => e));
    } finally {
      engine.fault({ kind: 'up' });
    }
    expect([...cache.keys()].map((key) => key.split('\u0000')[2])).toEqual([A]);
  });
});
