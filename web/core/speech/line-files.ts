// The files of a per-line save (one WAV per spoken line, "script.csv", "credits.txt") and the
// remembered subtitle choice, as pure text and names.
import { csvField } from '../base/csv-field';
import type { AnalysisToken, ReadingDecision, ReadingFix } from '../check/check-types';
import { decidedReadings } from '../check/reading-html';
import { subtitleCues, type SubtitleLine } from '../docs/subtitle-cues';
import { subtitleText } from '../docs/subtitle-files';
import type { KeyStore } from '../base/preferences';
import type { Unnamed } from '../base/bridge-types';
import type { LineTiming } from './line-timing';
import { lineSpeakers, nameKey, unknownVoiceLabel, type ScriptLine } from './script-format';
import type { LineVoice, VoicevoxSpeaker } from './voice-types';

export interface ScriptRow {
  line: number;
  who: string | null;
  text: string;
  start: number;
  seconds: number;
}

export interface UsedVoice {
  speaker: string;
  style: string;
}

export interface SubtitleChoice {
  format: 'srt' | 'vtt';
  ruby: 'none' | 'paren' | 'ruby';
  scope: 'decided' | 'all';
  names: boolean;
}

/** What a subtitle file is made from besides the line timings. */
export interface SubtitleSource {
  text: string;
  /** Script mode's lines and rule for unnamed lines; null outside script mode. */
  script: { lines: readonly ScriptLine[]; unnamed: Unnamed } | null;
  /** The check result, or null without one (then no ruby). */
  checked: { decisions: readonly ReadingDecision[]; tokens: readonly AnalysisToken[] } | null;
  fixes: readonly ReadingFix[];
}

export const narratorName = '語り手';
export const subtitleChoiceKey = 'sorumika.subtitleChoice';

const guidelineNames = new Set(
  ['ずんだもん', '東北ずん子', '東北きりたん', '東北イタコ', '四国めたん', '九州そら', '中国うさぎ', '中部つるぎ', 'あんこもん'].map(nameKey),
);

export const creditsTexts = {
  used: '使った声: ',
  sample: 'クレジットの見本: ',
  terms: '使う前に、各キャラクターの利用規約（商用の可否・クレジットの書き方・禁止事項）を確かめてください。',
  guideline:
    '東北ずん子・ずんだもんプロジェクトのキャラクターの声は、クレジット「VOICEVOX:名前」を動画の説明欄やアプリの紹介の画面など見える所に書けば、商用・非商用で使えます（音源利用ガイドライン）。キャラクターの名前や絵を宣伝などに使うときは、キャラクター利用のガイドライン（地域の企業は無償など）も確かめてください',
} as const;

/** One row per synthesized line: its speaker and the line's text after the name. */
export function scriptRows(text: string, lines: readonly ScriptLine[], timings: readonly LineTiming[], unnamed: Unnamed): ScriptRow[] {
  const speakers = lineSpeakers(lines, unnamed);
  return timings.map((timing) => {
    const line = lines[timing.line];
    return {
      line: timing.line,
      who: speakers[timing.line] ?? null,
      text: line ? text.slice(line.nameEnd, line.end).trim() : '',
      start: timing.start,
      seconds: timing.seconds,
    };
  });
}

// Path separators, characters other systems refuse, and every control character (C0, DEL, C1).
const unsafeInName = /[/\\:*?"<>|\u0000-\u001f\u007f-\u009f]/gu;

/** "001_ずんだもん.wav": the number padded to at least three digits, then the speaker. */
export function lineWavName(n: number, total: number, who: string | null): string {
  const digits = Math.max(3, String(total).length);
  return `${String(n).padStart(digits, '0')}_${(who ?? narratorName).replace(unsafeInName, '_')}.wav`;
}

export function scriptToCsv(rows: readonly ScriptRow[], total = rows.length): string {
  const lines = ['ファイル,話し手,台詞,長さ（秒）'];
  rows.forEach((row, i) => {
    lines.push(
      [lineWavName(i + 1, total, row.who), row.who ?? narratorName, row.text, row.seconds.toFixed(2)].map(csvField).join(','),
    );
  });
  return lines.join('\n') + '\n';
}

/** The engine voices of the lines that were synthesized, in line order. */
export function usedVoices(
  voices: readonly (LineVoice | null)[],
  synthesized: readonly LineTiming[],
  speakers: readonly VoicevoxSpeaker[],
): UsedVoice[] {
  const spoken = new Set(synthesized.map((timing) => timing.line));
  const used: UsedVoice[] = [];
  voices.forEach((voice, line) => {
    if (!voice || !spoken.has(line)) return;
    const owner = speakers.find((speaker) => speaker.styles.some((style) => style.id === voice.speaker));
    const style = owner?.styles.find((s) => s.id === voice.speaker);
    used.push(owner && style ? { speaker: owner.name, style: style.name } : { speaker: unknownVoiceLabel(voice.speaker), style: '?' });
  });
  return used;
}

export function creditsText(used: readonly UsedVoice[]): string {
  const voices = [...new Set(used.map((voice) => `${voice.speaker}（${voice.style}）`))];
  const speakers = [...new Set(used.map((voice) => voice.speaker))];
  const lines = [
    creditsTexts.used + voices.join('・'),
    creditsTexts.sample + speakers.map((speaker) => `VOICEVOX:${speaker}`).join('、'),
    creditsTexts.terms,
  ];
  if (speakers.some((speaker) => guidelineNames.has(nameKey(speaker)))) lines.push(creditsTexts.guideline);
  return lines.join('\n') + '\n';
}

/** The remembered subtitle choice, with defaults for whatever is missing or unknown. */
export function readSubtitleChoice(store: KeyStore, scriptOn: boolean): SubtitleChoice {
  let stored: Partial<Record<keyof SubtitleChoice, unknown>> = {};
  try {
    const value: unknown = JSON.parse(store.get(subtitleChoiceKey) ?? 'null');
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) stored = value;
  } catch {
    // not JSON: the defaults
  }
  return {
    format: stored.format === 'vtt' ? 'vtt' : 'srt',
    ruby: stored.ruby === 'paren' || stored.ruby === 'ruby' ? stored.ruby : 'none',
    scope: stored.scope === 'all' ? 'all' : 'decided',
    names: scriptOn && stored.names !== false,
  };
}

/** The subtitle text of synthesized lines: one cue a line, with readings when a check result exists. */
export function subtitleFile(timings: readonly LineTiming[], choice: SubtitleChoice, source: SubtitleSource): string {
  const speakers = source.script ? lineSpeakers(source.script.lines, source.script.unnamed) : null;
  const lines: SubtitleLine[] = timings.map((timing) => {
    const line: SubtitleLine = { ...timing, who: speakers?.[timing.line] ?? null };
    const scriptLine = source.script?.lines[timing.line];
    if (scriptLine) line.from = scriptLine.nameEnd;
    return line;
  });
  const checked = source.checked;
  const readings = checked ? decidedReadings(checked.decisions, source.fixes) : [];
  const tokens = checked ? checked.tokens : [];
  const used = { ...choice, ruby: checked ? choice.ruby : ('none' as const) };
  return subtitleText(subtitleCues(source.text, lines, readings, tokens, used), choice.format);
}
