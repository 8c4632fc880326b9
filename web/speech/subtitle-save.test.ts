import { describe, expect, it } from 'vitest';
import type { SubtitleChoice } from './line-files';
import { scriptLines } from './script-format';
import { subtitleAnswer, subtitleFile, subtitleRules, subtitleSavedText } from './subtitle-save';

describe('subtitleRules', () => {
  it.each<[string, string, { rubyDisabled: boolean; ruby: string; scopeHidden: boolean }]>([
    ['srt', 'none', { rubyDisabled: true, ruby: 'none', scopeHidden: true }],
    ['srt', 'ruby', { rubyDisabled: true, ruby: 'paren', scopeHidden: false }],
    ['vtt', 'ruby', { rubyDisabled: false, ruby: 'ruby', scopeHidden: false }],
    ['vtt', 'paren', { rubyDisabled: false, ruby: 'paren', scopeHidden: false }],
    ['vtt', 'none', { rubyDisabled: false, ruby: 'none', scopeHidden: true }],
  ])('format %s with ruby %s', (format, ruby, rules) => {
    expect(subtitleRules(format, ruby)).toEqual(rules);
  });
});

describe('subtitleAnswer', () => {
  it.each<[Parameters<typeof subtitleAnswer>[0], boolean, SubtitleChoice]>([
    [{ names: true }, true, { format: 'srt', ruby: 'none', scope: 'decided', names: true }],
    [{ format: 'vtt', ruby: 'ruby', scope: 'all', names: true }, false, { format: 'vtt', ruby: 'ruby', scope: 'all', names: false }],
    [{ format: 'srt', ruby: 'paren', scope: 'decided', names: false }, true, { format: 'srt', ruby: 'paren', scope: 'decided', names: false }],
  ])('%j in script mode %s', (checked, scriptOn, choice) => {
    expect(subtitleAnswer(checked, scriptOn)).toEqual(choice);
  });
});

describe('subtitleSavedText', () => {
  it.each<[SubtitleChoice, string]>([
    [{ format: 'srt', ruby: 'none', scope: 'decided', names: false }, '字幕（SRT・ルビなし）を保存しました'],
    [{ format: 'srt', ruby: 'ruby', scope: 'decided', names: true }, '字幕（SRT・ルビは括弧・話し手の名前付き）を保存しました'],
    [{ format: 'vtt', ruby: 'ruby', scope: 'all', names: false }, '字幕（WebVTT・ルビ付き）を保存しました'],
    [{ format: 'vtt', ruby: 'paren', scope: 'all', names: true }, '字幕（WebVTT・ルビは括弧・話し手の名前付き）を保存しました'],
  ])('%j', (choice, text) => {
    expect(subtitleSavedText(choice)).toBe(text);
  });
});

describe('subtitleFile', () => {
  const text = '太郎：寒気がする\n地の文';
  const timings = [
    { line: 0, start: 0, seconds: 1.5 },
    { line: 1, start: 2, seconds: 1 },
  ];
  const checked = { decisions: [{ begin: 3, end: 5, reading: 'さむけ' }] as never[], tokens: [] };
  const choice = (over: Partial<SubtitleChoice>): SubtitleChoice => ({ format: 'srt', ruby: 'none', scope: 'decided', names: false, ...over });

  it('starts each cue after the speaker name and puts the readings in brackets', () => {
    const srt = subtitleFile(
      { text, script: { lines: scriptLines(text), unnamed: 'narrator' }, checked, fixes: [] },
      timings,
      choice({ ruby: 'paren' }),
    );
    expect(srt).toBe('1\n00:00:00,000 --> 00:00:01,500\n寒気（さむけ）がする\n\n2\n00:00:02,000 --> 00:00:03,000\n地の文\n');
  });

  it('names the speaker when asked, and leaves the readings out without a check result', () => {
    const vtt = subtitleFile(
      { text, script: { lines: scriptLines(text), unnamed: 'previous' }, checked: null, fixes: [] },
      timings,
      choice({ format: 'vtt', ruby: 'ruby', names: true }),
    );
    expect(vtt.startsWith('WEBVTT\n\n')).toBe(true);
    expect(vtt).toContain('太郎：寒気がする');
    expect(vtt).toContain('太郎：地の文');
    expect(vtt).not.toContain('さむけ');
  });

  it('outside script mode the whole line is the cue', () => {
    const srt = subtitleFile({ text, script: null, checked: null, fixes: [] }, timings.slice(0, 1), choice({ names: true }));
    expect(srt).toBe('1\n00:00:00,000 --> 00:00:01,500\n太郎：寒気がする\n');
  });
});
