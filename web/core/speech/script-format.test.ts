import { describe, expect, it } from 'vitest';
import type { CastEntry } from '../base/bridge-types';
import type { VoicevoxSpeaker } from './voicevox-client';
import {
  blankNames,
  castNames,
  lineSpeakers,
  lineVoices,
  looksLikeScript,
  nameSpans,
  resolveVoices,
  restoreNames,
  scriptLines,
  skipName,
  speakerColor,
  speakerPrefix,
  voiceLabel,
} from './script-format';

describe('speakerPrefix', () => {
  it.each<[string, string, { name: string; length: number } | null]>([
    ['bracket form with a U+3000 after it', '【太郎】\u3000こんにちは', { name: '太郎', length: 5 }],
    ['full-width colon', '太郎：こんにちは', { name: '太郎', length: 3 }],
    ['ASCII colon and spaces and a tab', '太郎: \tこんにちは', { name: '太郎', length: 5 }],
    ['a web address is no name', 'https://example.com を見て', null],
    ['a name of digits only', '2024：年の話', null],
    ['full-width digits only', '２０２４：年の話', null],
    ['digits inside a name are fine', '太郎2：はい', { name: '太郎2', length: 4 }],
    ['sixteen name characters', `${'あ'.repeat(16)}：はい`, { name: 'あ'.repeat(16), length: 17 }],
    ['seventeen name characters', `${'あ'.repeat(17)}：はい`, null],
    ['an astral name counts code points', `${'𠮷'.repeat(16)}：はい`, { name: '𠮷'.repeat(16), length: 33 }],
    ['a space inside the name', '太 郎：はい', null],
    ['a backslash is no name character', '\\太郎：はい', null],
    ['a sentence mark before the colon', '太郎。：はい', null],
    ['an empty bracket', '【】はい', null],
    ['a colon alone', '：はい', null],
  ])('%s', (_name, line, expected) => {
    expect(speakerPrefix(line)).toEqual(expected);
  });
});

describe('scriptLines and masking', () => {
  const text = '太郎：やあ\n\\花子：読む\n\n【花子】 はい\n地の文';

  it('finds the lines, their names and name spans', () => {
    expect(scriptLines(text).map((l) => [l.begin, l.end, l.nameEnd, l.name, l.escaped, l.blank])).toEqual([
      [0, 5, 3, '太郎', false, false],
      [6, 12, 7, null, true, false],
      [13, 13, 13, null, false, true],
      [14, 21, 19, '花子', false, false],
      [22, 25, 22, null, false, false],
    ]);
  });

  it('blanks only the name spans (the backslash alone on an escaped line) and keeps every offset', () => {
    const masked = blankNames(text);
    expect(masked).toHaveLength(text.length);
    expect(masked).toBe('\u3000\u3000\u3000やあ\n\u3000花子：読む\n\n\u3000\u3000\u3000\u3000\u3000はい\n地の文');
  });

  it('gives each name span its speaker slot and -1 to an escaped line', () => {
    expect(nameSpans(scriptLines(text))).toEqual([
      { begin: 0, end: 3, who: 0 },
      { begin: 6, end: 7, who: -1 },
      { begin: 14, end: 19, who: 1 },
    ]);
  });

  it.each<[string, number, number, { begin: number; end: number } | null]>([
    ['a start inside a name moves past it', 1, 5, { begin: 3, end: 5 }],
    ['a start after the name stays', 3, 5, { begin: 3, end: 5 }],
    ['nothing left after the name', 0, 3, null],
    ['a start on a later line', 15, 22, { begin: 19, end: 22 }],
    ['a line without a name', 23, 25, { begin: 23, end: 25 }],
  ])('skipName: %s', (_name, begin, end, expected) => {
    expect(skipName(scriptLines(text), begin, end)).toEqual(expected);
  });

  it('puts the names back into an export with as many lines, and leaves another export alone', () => {
    const lines = scriptLines(text);
    const exported = '\u3000\u3000\u3000やあ\n\u3000はなこ：よむ\n\n  はい\nちのぶん';
    expect(restoreNames(exported, text, lines)).toBe('太郎：やあ\n\\はなこ：よむ\n\n【花子】 はい\nちのぶん');
    expect(restoreNames('一行だけ', text, lines)).toBe('一行だけ');
  });
});

describe('looksLikeScript', () => {
  it.each<[string, string, boolean]>([
    ['three named among six written lines', 'A：1\nB：2\nA：3\n地\n地\n地', true],
    ['three named among seven written lines', 'A：1\nB：2\nA：3\n地\n地\n地\n地', false],
    ['two named lines never', 'A：1\nB：2', false],
    ['blank lines do not count', 'A：1\n\n\n\nB：2\n\nA：3\n地', true],
  ])('%s', (_name, text, expected) => {
    expect(looksLikeScript(scriptLines(text))).toBe(expected);
  });
});

const speakers: VoicevoxSpeaker[] = [
  { name: '四国 めたん', styles: [{ name: 'ノーマル', id: 2 }, { name: 'あまあま', id: 0 }] },
  { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }] },
];

describe('resolveVoices', () => {
  const cast: CastEntry[] = [
    { name: '太郎', speaker: 0, query: { pitchScale: 0.1 } },
    { name: 'ずんだもん', speaker: null, query: { speedScale: 1.2 } },
  ];

  it('takes a cast style id, then an engine name without its spaces, and lists the rest', () => {
    const { voices, unresolved } = resolveVoices(['太郎', '四国めたん', 'ずんだもん', '花子'], cast, speakers);
    expect(Object.fromEntries(voices)).toEqual({
      太郎: { speaker: 0, query: { pitchScale: 0.1 }, label: '四国 めたん（あまあま）' },
      四国めたん: { speaker: 2, query: {}, label: '四国 めたん（ノーマル）' },
      ずんだもん: { speaker: 3, query: { speedScale: 1.2 }, label: 'ずんだもん（ノーマル）' },
    });
    expect(unresolved).toEqual(['花子']);
  });

  it('labels an unknown style id by its number', () => {
    expect(voiceLabel(speakers, 99)).toBe('声 99');
  });
});

describe('lineVoices', () => {
  const text = '花子：はい\n地の文\n\n\\太郎：読む\n太郎：うん';
  const lines = scriptLines(text);
  const { voices } = resolveVoices(castNames(lines), [{ name: '花子', speaker: 3, query: { speedScale: 1.5 } }], speakers);

  it.each<['narrator' | 'previous', (string | null)[], (number | null)[]]>([
    ['narrator', ['花子', null, null, null, '太郎'], [3, 8, null, 8, 8]],
    ['previous', ['花子', '花子', null, '花子', '太郎'], [3, 3, null, 3, 8]],
  ])('with the rule %s', (rule, whos, styleIds) => {
    const got = lineVoices(lines, voices, 8, rule, 2);
    expect(got.map((v) => v?.speaker ?? null)).toEqual(styleIds);
    expect(got.map((v) => (v ? v.who : null))).toEqual(whos);
    expect(lineSpeakers(lines, rule)).toEqual(whos);
    // The voice's own speed times the toolbar's factor; without a voice, the factor alone.
    expect(got[0]?.query).toEqual({ speedScale: 3 });
    expect(got[4]?.query).toEqual({ speedScale: 2 });
  });
});

describe('speakerColor', () => {
  it.each([[0, 'var(--speaker-0)'], [9, 'var(--speaker-1)'], [-1, 'var(--speaker-7)']])('%i', (i, expected) => {
    expect(speakerColor(i)).toBe(expected);
  });
});
