// The script format: lines that begin with a speaker's name ("ずんだもん：", "【四国めたん】"),
// the masking of those names, and the voice each line is read with. Offsets are UTF-16 code
// units of the manuscript, so masked text keeps every offset of the editor text.
import type { CastEntry, Unnamed, VoiceQuery } from '../base/bridge-types';
import type { LineVoice, VoicevoxSpeaker } from './voice-types';
import type { SpeakerNameSpan } from './script-settings';

export interface ScriptLine {
  line: number;
  begin: number;
  /** Just after the line's last character; the line feed is not included. */
  end: number;
  /** End of the name span; equal to `begin` when the line has none. */
  nameEnd: number;
  name: string | null;
  escaped: boolean;
  blank: boolean;
}

export interface ResolvedVoice {
  speaker: number;
  query: VoiceQuery;
  label: string;
}

export interface ResolvedVoices {
  voices: Map<string, ResolvedVoice>;
  unresolved: string[];
}

const maxNameCharacters = 16;
const notNameCharacters = new Set(['\\', ...'。、！？!?「」『』《》［］[]【】：:']);
const whiteSpace = /^\s$/u;
const allDigits = /^[0-9０-９]+$/u;
const blankLine = /^\s*$/u;
const leadingSpaces = /^[ \u3000\t]+/u;
const ideographicSpace = '\u3000';

function isNameCharacter(character: string): boolean {
  return !notNameCharacters.has(character) && !whiteSpace.test(character);
}

/** The name characters at the start of `text` from `from`, at most one more than a name may have. */
function nameRun(text: string, from: number): { name: string; end: number; count: number } {
  let end = from;
  let count = 0;
  while (end < text.length && count <= maxNameCharacters) {
    const character = String.fromCodePoint(text.codePointAt(end) as number);
    if (!isNameCharacter(character)) break;
    end += character.length;
    count++;
  }
  return { name: text.slice(from, end), end, count };
}

function spacesAfter(text: string, at: number): number {
  let end = at;
  while (end < text.length && ' \u3000\t'.includes(text[end] as string)) end++;
  return end;
}

/** The speaker name at the start of a line and the code units of its span, or null. */
export function speakerPrefix(line: string): { name: string; length: number } | null {
  if (line.startsWith('【')) {
    const run = nameRun(line, 1);
    if (run.count >= 1 && run.count <= maxNameCharacters && line[run.end] === '】' && !allDigits.test(run.name)) {
      return { name: run.name, length: spacesAfter(line, run.end + 1) };
    }
  }
  const run = nameRun(line, 0);
  if (run.count < 1 || run.count > maxNameCharacters) return null;
  const colon = line[run.end];
  if (colon !== '：' && colon !== ':') return null;
  if (allDigits.test(run.name)) return null;
  if (line.startsWith('//', run.end + 1)) return null; // a web address, not a name
  return { name: run.name, length: spacesAfter(line, run.end + 1) };
}

export function scriptLines(text: string): ScriptLine[] {
  const lines: ScriptLine[] = [];
  let begin = 0;
  for (let line = 0; ; line++) {
    const feed = text.indexOf('\n', begin);
    const end = feed < 0 ? text.length : feed;
    const body = text.slice(begin, end);
    const escaped = body.startsWith('\\');
    const blank = !escaped && blankLine.test(body);
    const prefix = escaped || blank ? null : speakerPrefix(body);
    lines.push({
      line,
      begin,
      end,
      nameEnd: escaped ? begin + 1 : begin + (prefix?.length ?? 0),
      name: prefix?.name ?? null,
      escaped,
      blank,
    });
    if (feed < 0) return lines;
    begin = feed + 1;
  }
}

/** The text with every name span replaced by as many U+3000 as it has code units. */
export function blankNames(text: string, lines: readonly ScriptLine[] = scriptLines(text)): string {
  const parts: string[] = [];
  let position = 0;
  for (const line of lines) {
    if (line.nameEnd <= line.begin) continue;
    parts.push(text.slice(position, line.begin), ideographicSpace.repeat(line.nameEnd - line.begin));
    position = line.nameEnd;
  }
  parts.push(text.slice(position));
  return parts.join('');
}

/** The line that holds an offset (lines are in text order), by binary search. */
function lineAt(lines: readonly ScriptLine[], offset: number): ScriptLine | undefined {
  let low = 0;
  let high = lines.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if ((lines[middle] as ScriptLine).begin <= offset) low = middle;
    else high = middle - 1;
  }
  return lines[low];
}

/** A range whose start lies inside a name span starts after the name; null when nothing remains. */
export function skipName(lines: readonly ScriptLine[], begin: number, end: number): { begin: number; end: number } | null {
  const line = lineAt(lines, begin);
  const start = line && line.begin <= begin && begin < line.nameEnd ? line.nameEnd : begin;
  return start < end ? { begin: start, end } : null;
}

/** Puts the manuscript's name prefixes back at the start of an exported text's lines. */
export function restoreNames(exported: string, manuscript: string, lines: readonly ScriptLine[]): string {
  const outLines = exported.split('\n');
  if (outLines.length !== lines.length) return exported;
  return outLines
    .map((out, i) => {
      const line = lines[i] as ScriptLine;
      if (line.nameEnd <= line.begin) return out;
      return manuscript.slice(line.begin, line.nameEnd) + out.replace(leadingSpaces, '');
    })
    .join('\n');
}

export function looksLikeScript(lines: readonly ScriptLine[]): boolean {
  let named = 0;
  let written = 0;
  for (const line of lines) {
    if (line.name !== null) named++;
    if (!line.blank) written++;
  }
  return named >= 3 && named * 2 >= written;
}

/** The distinct names in order of first appearance. */
export function castNames(lines: readonly ScriptLine[]): string[] {
  const names = new Set<string>();
  for (const line of lines) if (line.name !== null) names.add(line.name);
  return [...names];
}

export function nameKey(name: string): string {
  return name.replace(/\s/gu, '');
}

/** A voice the engine does not list, by its style id. */
export const unknownVoiceLabel = (id: number) => `声 ${id}`;

export function voiceLabel(speakers: readonly VoicevoxSpeaker[], id: number): string {
  for (const speaker of speakers) {
    const style = speaker.styles.find((s) => s.id === id);
    if (style) return `${speaker.name}（${style.name}）`;
  }
  return unknownVoiceLabel(id);
}

export function resolveVoices(
  names: readonly string[],
  cast: readonly CastEntry[],
  speakers: readonly VoicevoxSpeaker[],
): ResolvedVoices {
  const voices = new Map<string, ResolvedVoice>();
  const unresolved: string[] = [];
  for (const name of names) {
    const entry = cast.find((e) => e.name === name);
    if (entry && entry.speaker !== null) {
      voices.set(name, { speaker: entry.speaker, query: { ...entry.query }, label: voiceLabel(speakers, entry.speaker) });
      continue;
    }
    const key = nameKey(name);
    const speaker = speakers.find((s) => nameKey(s.name) === key && s.styles.length > 0);
    const style = speaker?.styles[0];
    if (speaker && style) {
      voices.set(name, { speaker: style.id, query: { ...(entry?.query ?? {}) }, label: `${speaker.name}（${style.name}）` });
    } else {
      unresolved.push(name);
    }
  }
  return { voices, unresolved };
}

/** How each line is read; null for a blank line, which is not read. */
export function lineVoices(
  lines: readonly ScriptLine[],
  voices: ReadonlyMap<string, ResolvedVoice>,
  defaultSpeaker: number,
  unnamed: Unnamed,
  speedFactor = 1,
): (LineVoice | null)[] {
  let lastName: string | null = null;
  return lines.map((line) => {
    if (line.blank) return null;
    const who = line.name ?? (unnamed === 'previous' ? lastName : null);
    if (line.name !== null) lastName = line.name;
    const voice = who === null ? undefined : voices.get(who);
    const query: VoiceQuery = { ...(voice?.query ?? {}) };
    query.speedScale = (voice?.query.speedScale ?? 1) * speedFactor;
    return { speaker: voice?.speaker ?? defaultSpeaker, query: { ...query }, who };
  });
}

/** Per line the speaker's name, or null. */
export function lineSpeakers(lines: readonly ScriptLine[], unnamed: Unnamed): (string | null)[] {
  return lineVoices(lines, new Map(), 0, unnamed).map((voice) => voice?.who ?? null);
}

/** The name spans of the lines, each with its speaker's colour slot (-1 for an escaped line). */
export function nameSpans(lines: readonly ScriptLine[]): SpeakerNameSpan[] {
  const slot = new Map(castNames(lines).map((name, i) => [name, i % 8]));
  const spans: SpeakerNameSpan[] = [];
  for (const line of lines) {
    if (line.nameEnd <= line.begin) continue;
    spans.push({ begin: line.begin, end: line.nameEnd, who: line.escaped ? -1 : (slot.get(line.name as string) ?? -1) });
  }
  return spans;
}

export function speakerColor(i: number): string {
  return `var(--speaker-${((i % 8) + 8) % 8})`;
}
