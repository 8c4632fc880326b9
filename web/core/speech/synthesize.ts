// Text to one WAV: every line is cut into short speech units, the engine reads each unit not
// already in the cache (one request at a time), and the units are joined with real silence
// between lines, so that each line's start is exactly where it is heard.
import type { Gaps } from '../base/bridge-types';
import type { LineTiming, LineWav } from './line-timing';
import { VoicevoxClient, type AudioQuery } from './voicevox-client';
import type { LineVoice } from './voice-types';
import { concatWav, parseWav, silence, wavSeconds } from './wav';

export type { LineVoice } from './voice-types';

/** The longest speech unit, in UTF-16 code units. */
export const speechUnitMax = 150;

/** Merged last into every unit's query in script mode, so that all voices share one WAV format. */
export const scriptOutputFormat: Readonly<AudioQuery> = { outputSamplingRate: 24000, outputStereo: false };

export const blankTextMessage = 'nothing to synthesize (the text is blank)';

/** A stop asked for through `shouldStop`. */
export class SynthesisStopped extends Error {
  override readonly name = 'SynthesisStopped';

  constructor() {
    super('synthesis stopped');
  }
}


/** One piece the engine reads in one request. */
export interface SpeechUnit {
  line: number;
  text: string;
  speaker: number;
  query: AudioQuery;
  who: string;
}

/** Unit key to WAV bytes, in insertion order; owned by the caller. */
export type UnitCache = Map<string, Uint8Array>;

/** Cuts one line into trimmed speech units of at most `max` code units. */
export type SplitForSpeech = (text: string, max: number) => string[];

export type SynthEngine = Pick<VoicevoxClient, 'audioQuery' | 'synthesis'>;

export interface SynthOptions {
  engine?: SynthEngine;
  speaker?: number;
  query?: AudioQuery;
  voiceOf?: (line: number) => LineVoice | null;
  shouldStop?: () => boolean;
  cache?: UnitCache;
  onProgress?: (done: number, total: number) => void;
  gaps?: Gaps;
  pauseAfter?: (line: number) => number;
  tail?: number;
  keepLines?: boolean;
}

/** What script mode adds to a synthesis. */
export type ScriptSynthOptions = Pick<SynthOptions, 'voiceOf' | 'gaps' | 'keepLines' | 'pauseAfter' | 'tail'>;

export interface SynthResult {
  wav: Uint8Array;
  units: number;
  reused: number;
  lines: LineTiming[];
  lineWavs?: LineWav[];
}

/** What synthesis needs from the text splitting. */
export interface SpeechSplitting {
  splitForSpeech: SplitForSpeech;
}

/** The cache key: style id, NUL, the query as compact JSON in its insertion order, NUL, the text. */
export function unitKey(unit: Pick<SpeechUnit, 'speaker' | 'query' | 'text'>): string {
  return `${unit.speaker}\u0000${JSON.stringify(unit.query)}\u0000${unit.text}`;
}

/** The speech units of a text, line by line, in order. */
export function speechUnits(text: string, options: SynthOptions, split: SplitForSpeech): SpeechUnit[] {
  const units: SpeechUnit[] = [];
  const base = options.query ?? {};
  text.split('\n').forEach((line, index) => {
    let voice: { speaker: number; query: AudioQuery; who: string };
    if (options.voiceOf) {
      const own = options.voiceOf(index);
      if (own === null) return;
      voice = { speaker: own.speaker, query: { ...base, ...own.query, ...scriptOutputFormat }, who: own.who ?? '' };
    } else {
      voice = { speaker: options.speaker ?? 1, query: base, who: '' };
    }
    for (const piece of split(line, speechUnitMax)) units.push({ line: index, text: piece, ...voice });
  });
  return units;
}

export async function synthesize(text: string, options: SynthOptions, deps: SpeechSplitting): Promise<SynthResult> {
  const units = speechUnits(text, options, deps.splitForSpeech);
  if (units.length === 0) throw new Error(blankTextMessage);
  const engine = options.engine ?? new VoicevoxClient();
  const wavs: Uint8Array[] = [];
  let reused = 0;
  for (const unit of units) {
    if (options.shouldStop?.()) throw new SynthesisStopped();
    const key = unitKey(unit);
    let wav = options.cache?.get(key);
    if (wav !== undefined) {
      reused += 1;
    } else {
      const asked = await engine.audioQuery(unit.text, unit.speaker);
      wav = await engine.synthesis({ ...asked, ...unit.query }, unit.speaker);
      // A unit that cannot be read fails here and stays out of the cache, so that a repeated
      // synthesis asks the engine again instead of failing on the same bytes forever.
      parseWav(wav);
      options.cache?.set(key, wav);
    }
    wavs.push(wav);
    options.onProgress?.(wavs.length, units.length);
  }
  return { ...assemble(units, wavs, options), units: units.length, reused };
}

/** Joins the unit WAVs with the pauses between lines and notes where each line sits. */
function assemble(units: SpeechUnit[], wavs: Uint8Array[], options: SynthOptions) {
  const format = parseWav(wavs[0]!).fmt;
  const pauseAfter = (line: number) => Math.max(0, options.pauseAfter?.(line) ?? 0);
  const pieces: Uint8Array[] = [];
  const lines: LineTiming[] = [];
  const lineUnits: Array<{ line: number; wavs: Uint8Array[]; voice: LineVoice }> = [];
  let time = 0;
  const pause = (seconds: number) => {
    if (!(seconds > 0)) return;
    const quiet = silence(seconds, format);
    pieces.push(quiet);
    time += wavSeconds(quiet);
  };
  units.forEach((unit, n) => {
    const previous = units[n - 1];
    if (previous !== undefined && previous.line !== unit.line) {
      const gaps = options.gaps;
      const between = gaps
        ? (previous.who === unit.who ? gaps.same : gaps.change) + gaps.blank * (unit.line - previous.line - 1)
        : 0;
      pause(between + pauseAfter(previous.line));
    }
    const wav = wavs[n]!;
    const seconds = wavSeconds(wav);
    pieces.push(wav);
    const last = lines.at(-1);
    if (last?.line === unit.line) last.seconds += seconds;
    else lines.push({ line: unit.line, start: time, seconds });
    if (options.keepLines) {
      const own = lineUnits.at(-1);
      if (own?.line === unit.line) own.wavs.push(wav);
      else lineUnits.push({ line: unit.line, wavs: [wav], voice: { speaker: unit.speaker, query: unit.query, who: unit.who || null } });
    }
    time += seconds;
  });
  pause(pauseAfter(units.at(-1)!.line) + Math.max(0, options.tail ?? 0));
  const result: Omit<SynthResult, 'units' | 'reused'> = { wav: concatWav(pieces), lines };
  if (options.keepLines) result.lineWavs = lineUnits.map(({ line, wavs, voice }) => ({ line, wav: concatWav(wavs), voice }));
  return result;
}
