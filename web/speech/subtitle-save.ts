// The subtitle save as pure rules: what the dialog allows, the text of the file and the
// closing message. The dialog and the button live in the save section.
import type { CheckResult, ReadingFix } from '../check/check-types';
import type { Unnamed } from '../shell/bridge-types';
import { decidedReadings } from '../check/reading-html';
import { subtitleCues, type SubtitleLine } from '../docs/subtitle-cues';
import { subtitleText } from '../docs/subtitle-files';
import type { SubtitleChoice } from './line-files';
import type { LineTiming } from './line-timing';
import { lineSpeakers, type ScriptLine } from './script-format';

export const noAudioText = '音声がありません（先に「合成する」を押してください）';
export const changedSinceText =
  '合成した後に原稿か読みを直しています。字幕と音声がずれないよう、合成し直してから保存してください';
export const rubyNeedsCheckText = 'ルビを入れるには、先に「読みを確かめる」を押してください';

/** The dialog's state after a change: "ruby" only with WebVTT, the scope only with a ruby choice. */
export function subtitleRules(format: string, ruby: string): { rubyDisabled: boolean; ruby: string; scopeHidden: boolean } {
  const rubyDisabled = format !== 'vtt';
  const now = rubyDisabled && ruby === 'ruby' ? 'paren' : ruby;
  return { rubyDisabled, ruby: now, scopeHidden: now === 'none' };
}

/** The dialog's answer from its checked inputs (undefined when a group has none checked). */
export function subtitleAnswer(
  checked: { format?: string; ruby?: string; scope?: string; names: boolean },
  scriptOn: boolean,
): SubtitleChoice {
  return {
    format: checked.format === 'vtt' ? 'vtt' : 'srt',
    ruby: checked.ruby === 'paren' || checked.ruby === 'ruby' ? checked.ruby : 'none',
    scope: checked.scope === 'all' ? 'all' : 'decided',
    names: scriptOn && checked.names,
  };
}

export function subtitleSavedText(choice: SubtitleChoice): string {
  const format = choice.format === 'vtt' ? 'WebVTT' : 'SRT';
  const ruby = choice.format === 'srt' && choice.ruby === 'ruby' ? 'paren' : choice.ruby;
  const rubyText = { none: 'ルビなし', paren: 'ルビは括弧', ruby: 'ルビ付き' }[ruby];
  return `字幕（${format}・${rubyText}${choice.names ? '・話し手の名前付き' : ''}）を保存しました`;
}

export interface SubtitleSource {
  text: string;
  /** The manuscript's script lines in script mode, else null. */
  script: { lines: readonly ScriptLine[]; unnamed: Unnamed } | null;
  checked: Pick<CheckResult, 'decisions' | 'tokens'> | null;
  fixes: readonly ReadingFix[];
}

/** The subtitle text of the synthesized lines in the chosen format. */
export function subtitleFile(source: SubtitleSource, timings: readonly LineTiming[], choice: SubtitleChoice): string {
  const speakers = source.script ? lineSpeakers(source.script.lines, source.script.unnamed) : [];
  const lines: SubtitleLine[] = timings.map((timing) => {
    const line: SubtitleLine = { ...timing, who: speakers[timing.line] ?? null };
    const own = source.script?.lines[timing.line];
    if (own) line.from = own.nameEnd;
    return line;
  });
  const checked = source.checked;
  const readings = checked ? decidedReadings(checked.decisions, source.fixes) : [];
  const tokens = checked ? checked.tokens : [];
  const cues = subtitleCues(source.text, lines, readings, tokens, { ...choice, ruby: checked ? choice.ruby : 'none' });
  return subtitleText(cues, choice.format);
}
