// The cast as the cast panel changes it, the remembered cast, and what script mode hands to a
// synthesis. DOM-free: the panel reads its inputs and passes the typed texts in.
import type { CastEntry, Gaps, ScriptDefaults, VoiceQuery } from '../base/bridge-types';
import { castNames, lineVoices, resolveVoices, scriptLines, type ScriptLine } from './script-format';
import { defaultScriptGaps, type ScriptSettings } from './script-settings';
import type { LineVoice, VoicevoxSpeaker } from './voice-types';

/** The project file and the settings record accept no more entries than this. */
export const castLimit = 64;

export interface QueryField {
  field: keyof VoiceQuery;
  min: number;
  max: number;
  step: number;
  neutral: number;
}

/** The voice settings in the order of the cast table's columns 話速, 音高, 抑揚, 音量. */
export const queryFields: readonly QueryField[] = [
  { field: 'speedScale', min: 0.5, max: 2, step: 0.05, neutral: 1 },
  { field: 'pitchScale', min: -0.15, max: 0.15, step: 0.01, neutral: 0 },
  { field: 'intonationScale', min: 0, max: 2, step: 0.05, neutral: 1 },
  { field: 'volumeScale', min: 0, max: 2, step: 0.05, neutral: 1 },
];

export const gapMax = 5;

const copyEntry = (entry: CastEntry): CastEntry => ({ name: entry.name, speaker: entry.speaker, query: { ...entry.query } });

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** A typed voice setting: none (the field is removed) when empty or not a number, else clamped. */
export function queryValue(field: QueryField, typed: string): number | undefined {
  if (typed.trim() === '') return undefined;
  const value = Number(typed);
  return Number.isFinite(value) ? clamp(value, field.min, field.max) : undefined;
}

/** A typed gap: clamped to 0 to 5; the field's default when not a number (an empty input is 0). */
export function gapValue(field: keyof Gaps, typed: string): number {
  const value = Number(typed);
  return Number.isFinite(value) ? clamp(value, 0, gapMax) : defaultScriptGaps[field];
}

export const castFullText = (name: string) =>
  `配役は ${castLimit} 人までです。原稿に無い名前の配役が無いので、「${name}」の声は決められません`;

export type CastTouch = { cast: CastEntry[]; dropped: string | null } | { refused: string };

/**
 * The cast after the entry `name` was changed: a copy of the entry (or a new one) goes to the
 * end. A new entry beyond the limit first drops the oldest entry whose name is no longer in the
 * text; when every entry's name is still there, the change is refused.
 */
export function touchCast(
  cast: readonly CastEntry[],
  name: string,
  change: (entry: CastEntry) => void,
  namesInText: readonly string[],
): CastTouch {
  const old = cast.find((entry) => entry.name === name);
  const entry: CastEntry = old ? copyEntry(old) : { name, speaker: null, query: {} };
  change(entry);
  let rest = cast.filter((e) => e.name !== name);
  let dropped: string | null = null;
  if (!old && rest.length >= castLimit) {
    const present = new Set(namesInText);
    const gone = rest.find((e) => !present.has(e.name));
    if (!gone) return { refused: castFullText(name) };
    dropped = gone.name;
    rest = rest.filter((e) => e !== gone);
  }
  return { cast: [...rest, entry], dropped };
}

function touched(entry: CastEntry): boolean {
  return entry.speaker !== null || Object.keys(entry.query).length > 0;
}

/** The remembered cast: this manuscript's set entries first, then the remembered others, at most 64. */
export function rememberedCast(script: ScriptDefaults, last: ScriptDefaults | null): ScriptDefaults {
  const own = script.cast.filter(touched);
  const names = new Set(own.map((e) => e.name));
  const others = (last?.cast ?? []).filter((e) => !names.has(e.name));
  return {
    cast: [...own, ...others].slice(0, castLimit).map(copyEntry),
    unnamed: script.unnamed,
    gaps: { ...script.gaps },
  };
}

/** The manuscript's script settings when script mode is turned on. */
export function scriptTurnedOn(script: ScriptSettings, last: ScriptDefaults | null): ScriptSettings {
  if (script.cast.length === 0 && last) {
    return { on: true, cast: last.cast.map(copyEntry), unnamed: last.unnamed, gaps: { ...last.gaps } };
  }
  return { ...script, on: true };
}

/** The cast table's names: those without a voice first, each group in order of first appearance. */
export function castOrder(names: readonly string[], unresolved: readonly string[]): { name: string; unresolved: boolean; index: number }[] {
  const open = new Set(unresolved);
  const rows = names.map((name, index) => ({ name, unresolved: open.has(name), index }));
  return [...rows.filter((r) => r.unresolved), ...rows.filter((r) => !r.unresolved)];
}

/**
 * `rows` in the order `shown` lists their names, the rows of names not shown after them in
 * their own order: a redraw while the user sets voices keeps every row where it was.
 */
export function keepShownOrder<R extends { name: string }>(rows: readonly R[], shown: readonly string[]): R[] {
  const place = new Map(shown.map((name, i) => [name, i]));
  const kept = rows.filter((r) => place.has(r.name)).sort((a, b) => place.get(a.name)! - place.get(b.name)!);
  return [...kept, ...rows.filter((r) => !place.has(r.name))];
}

export const unresolvedNote = (names: readonly string[]): string =>
  names.length === 0
    ? ''
    : `・声が決まっていない名前が ${names.length} つあります（${names.slice(0, 5).join('・')}${names.length > 5 ? 'ほか' : ''}。語り手の声で読みました）`;

export interface ScriptVoicesInput {
  script: ScriptSettings;
  text: string;
  speakers: readonly VoicevoxSpeaker[];
  /** The toolbar's speaker (a style id). */
  speaker: number;
  /** The toolbar's speed as the engine's `speedScale`. */
  speed: number;
  lines?: readonly ScriptLine[];
}

/** The voice of every manuscript line and the names that have none. */
export function scriptVoices(input: ScriptVoicesInput): { voices: (LineVoice | null)[]; unresolved: string[] } {
  const lines = input.lines ?? scriptLines(input.text);
  const { voices, unresolved } = resolveVoices(castNames(lines), input.script.cast, input.speakers);
  return { voices: lineVoices(lines, voices, input.speaker, input.script.unnamed, input.speed), unresolved };
}

/** What script mode adds to a synthesis (a part of the synthesis options). */
export interface ScriptVoiceOptions {
  keepLines?: boolean;
  voiceOf?: (line: number) => LineVoice | null;
  gaps?: Gaps;
}

/** What script mode adds to a synthesis; nothing outside script mode. */
export function scriptSynthOptionsOf(input: ScriptVoicesInput): { opts: ScriptVoiceOptions; note: string } {
  if (!input.script.on) return { opts: {}, note: '' };
  const { voices, unresolved } = scriptVoices(input);
  const voiceOf = (line: number): LineVoice | null => {
    const voice = voices[line];
    return voice ? { speaker: voice.speaker, query: { ...voice.query }, who: voice.who } : null;
  };
  return { opts: { keepLines: true, voiceOf, gaps: { ...input.script.gaps } }, note: unresolvedNote(unresolved) };
}
