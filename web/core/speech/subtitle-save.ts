// The subtitle save as pure rules: what the dialog allows, the refusals and the closing
// message. The dialog and the button live in the save section.
import type { SubtitleChoice } from './line-files';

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
