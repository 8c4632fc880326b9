import { describe, expect, it } from 'vitest';
import type { SubtitleChoice } from './line-files';
import { subtitleAnswer, subtitleRules, subtitleSavedText } from './subtitle-save';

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
