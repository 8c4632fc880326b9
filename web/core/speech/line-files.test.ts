import { describe, expect, it } from 'vitest';
import type { KeyStore } from '../base/preferences';
import { creditsText, creditsTexts, lineWavName, readSubtitleChoice, scriptRows, scriptToCsv, subtitleFile, usedVoices, type SubtitleChoice } from './line-files';
import { scriptLines } from './script-format';

describe('lineWavName', () => {
  it.each<[number, number, string | null, string]>([
    [1, 12, 'ずんだもん', '001_ずんだもん.wav'],
    [12, 12, null, '012_語り手.wav'],
    [7, 1000, '花子', '0007_花子.wav'],
    [1000, 1000, '花子', '1000_花子.wav'],
    [3, 5, 'A/B*C?"<>|:\\', '003_A_B_C_______.wav'],
    [3, 5, 'タブ\tあり', '003_タブ_あり.wav'],
    [3, 5, '改\u0085行\u009b鍵\u007f', '003_改_行_鍵_.wav'],
    [3, 5, '\u00a0空白', '003_\u00a0空白.wav'],
  ])('%i of %i by %j', (n, total, who, expected) => {
    expect(lineWavName(n, total, who)).toBe(expected);
  });
});

describe('script rows and script.csv', () => {
  const text = '花子：こんにちは、世界\n地の文です\n\n太郎/二世：「引用」だ';
  const lines = scriptLines(text);
  const timings = [
    { line: 0, start: 0, seconds: 1.5 },
    { line: 1, start: 1.9, seconds: 2.004 },
    { line: 3, start: 4.9, seconds: 0.25 },
  ];

  it('takes each line after its name, with the rule for unnamed lines', () => {
    expect(scriptRows(text, lines, timings, 'previous').map((r) => [r.who, r.text])).toEqual([
      ['花子', 'こんにちは、世界'],
      ['花子', '地の文です'],
      ['太郎/二世', '「引用」だ'],
    ]);
  });

  it('writes the rows with quoting, two decimals and a final line feed; the name stays as it is', () => {
    const rows = scriptRows(text, lines, timings, 'narrator');
    rows[2]!.text = 'He said "hi", then left';
    expect(scriptToCsv(rows)).toBe(
      'ファイル,話し手,台詞,長さ（秒）\n' +
        '001_花子.wav,花子,こんにちは、世界,1.50\n' +
        '002_語り手.wav,語り手,地の文です,2.00\n' +
        '003_太郎_二世.wav,太郎/二世,"He said ""hi"", then left",0.25\n',
    );
  });
});

describe('credits', () => {
  const speakers = [
    { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }, { name: 'あまあま', id: 1 }] },
    { name: '玄野武宏', styles: [{ name: 'ノーマル', id: 11 }] },
  ];
  const voice = (speaker: number) => ({ speaker, query: {}, who: null });

  it('names the voices heard in order of first use, without repeats, and one guideline notice', () => {
    const used = usedVoices([voice(3), voice(11), null, voice(3), voice(1), voice(99)], [0, 1, 3, 4, 5].map((line) => ({ line, start: 0, seconds: 1 })), speakers);
    expect(creditsText(used)).toBe(
      [
        '使った声: ずんだもん（ノーマル）・玄野武宏（ノーマル）・ずんだもん（あまあま）・声 99（?）',
        'クレジットの見本: VOICEVOX:ずんだもん、VOICEVOX:玄野武宏、VOICEVOX:声 99',
        creditsTexts.terms,
        creditsTexts.guideline,
      ].join('\n') + '\n',
    );
  });

  it('leaves out lines that were not synthesized and the notice without a guideline voice', () => {
    const used = usedVoices([voice(3), voice(11)], [{ line: 1, start: 0, seconds: 1 }], speakers);
    expect(used).toEqual([{ speaker: '玄野武宏', style: 'ノーマル' }]);
    expect(creditsText(used)).not.toContain(creditsTexts.guideline);
  });
});

describe('readSubtitleChoice', () => {
  const storeWith = (value: string | null): KeyStore => ({ get: () => value, set: () => {} });
  it.each<[string | null, boolean, SubtitleChoice]>([
    [null, true, { format: 'srt', ruby: 'none', scope: 'decided', names: true }],
    [null, false, { format: 'srt', ruby: 'none', scope: 'decided', names: false }],
    ['{"format":"vtt","ruby":"ruby","scope":"all","names":false}', true, { format: 'vtt', ruby: 'ruby', scope: 'all', names: false }],
    ['{"format":"ass","ruby":"kanji","scope":"some","names":true}', false, { format: 'srt', ruby: 'none', scope: 'decided', names: false }],
    ['{"format":"vtt"', true, { format: 'srt', ruby: 'none', scope: 'decided', names: true }],
    ['[1]', true, { format: 'srt', ruby: 'none', scope: 'decided', names: true }],
  ])('%s (script mode %s)', (stored, scriptOn, expected) => {
    expect(readSubtitleChoice(storeWith(stored), scriptOn)).toEqual(expected);
  });
});

describe('subtitleFile', () => {
  const text = '花子：今日は晴れ\n地の文です';
  const timings = [{ line: 0, start: 0, seconds: 1.5 }, { line: 1, start: 2, seconds: 1 }];
  const decision = { begin: 3, end: 5, reading: 'きょう', site_id: 's1', entry_id: 'e', surface: '今日', source: 'zel', confidence: null, probabilities: null, tokenizer_reading: 'きょう', changed_from_tokenizer: false, latency_ms: null };
  const source = (checked: boolean, script: boolean) => ({
    text,
    script: script ? { lines: scriptLines(text), unnamed: 'narrator' as const } : null,
    checked: checked ? { decisions: [decision], tokens: [] } : null,
    fixes: [],
  });

  it('puts the readings in brackets after a check, and leaves them out without one', () => {
    const choice = { format: 'srt', ruby: 'paren', scope: 'decided', names: false } as const;
    expect(subtitleFile(timings, choice, source(true, false))).toContain('今日（きょう）は晴れ');
    expect(subtitleFile(timings, choice, source(false, false))).not.toContain('（きょう）');
  });

  it('starts a script line after its name and names the speaker when asked', () => {
    const withNames = subtitleFile(timings, { format: 'vtt', ruby: 'none', scope: 'decided', names: true }, source(false, true));
    const without = subtitleFile(timings, { format: 'vtt', ruby: 'none', scope: 'decided', names: false }, source(false, true));
    expect(withNames).toMatch(/^WEBVTT/);
    expect(withNames).toContain('花子');
    expect(without).not.toContain('花子：');
    expect(without).toContain('今日は晴れ');
  });
});
