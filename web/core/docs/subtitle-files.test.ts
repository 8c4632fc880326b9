import { describe, expect, it } from 'vitest';
import { cueTime, offsetCues, parseCueTime, parseSubtitles, subtitleText, swapExtension, type SubtitleCue } from './subtitle-files';

describe('cueTime and parseCueTime', () => {
  it.each<[number, string, string]>([
    [3661.5, '01:01:01,500', '01:01:01.500'],
    [0.0004, '00:00:00,000', '00:00:00.000'],
    [0.0005, '00:00:00,001', '00:00:00.001'],
    [360000, '100:00:00,000', '100:00:00.000'],
    [-2, '00:00:00,000', '00:00:00.000'],
    [59.9996, '00:01:00,000', '00:01:00.000'],
    [Number.NaN, '00:00:00,000', '00:00:00.000'],
  ])('%d s', (seconds, srt, vtt) => {
    expect([cueTime(seconds, 'srt'), cueTime(seconds, 'vtt')]).toEqual([srt, vtt]);
  });

  it.each<[string, number | null]>([
    ['01:01:01,500', 3661.5],
    [' 00:00:02.250 ', 2.25],
    ['100:00:00,000', 360000],
    ['00:99:99,000', 99 * 60 + 99],
    ['0:00:01,000', 1],
    ['00:01,000', null],
    ['00:00:01,00', null],
    ['00:00:01:000', null],
    ['00:00:01,000 align:start', null],
    ['-1:00:00,000', null],
    ['', null],
  ])('%j reads as %j', (text, seconds) => {
    expect(parseCueTime(text)).toBe(seconds);
  });
});

describe('subtitleText and parseSubtitles', () => {
  it('writes both formats', () => {
    const cues: SubtitleCue[] = [
      { start: 0, end: 1.25, text: '一' },
      { start: 1.5, end: 3, text: '二\n三' },
    ];
    expect(subtitleText(cues, 'srt')).toBe('1\n00:00:00,000 --> 00:00:01,250\n一\n\n2\n00:00:01,500 --> 00:00:03,000\n二\n三\n');
    expect(subtitleText(cues, 'vtt')).toBe(
      'WEBVTT\n\n00:00:00.000 --> 00:00:01.250\n一\n\n00:00:01.500 --> 00:00:03.000\n二\n三\n',
    );
    expect(subtitleText([], 'srt')).toBe('');
    expect(subtitleText([], 'vtt')).toBe('WEBVTT\n\n');
  });

  // Generated cues: whole milliseconds over several hours, texts of one or two lines.
  const generated = (): SubtitleCue[] => {
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const words = ['吾輩は猫である。', '名前はまだ無い。', '<ruby>漢<rt>かん</rt></ruby>', 'A & B', '「はい」'];
    let t = 0;
    return Array.from({ length: 500 }, () => {
      const start = t + Math.floor(next() * 5000) / 1000;
      const end = start + Math.floor(next() * 20000) / 1000;
      t = end;
      const first = words[Math.floor(next() * words.length)]!;
      const text = next() < 0.3 ? `${first}\n${words[Math.floor(next() * words.length)]!}` : first;
      return { start, end, text };
    });
  };

  it.each(['srt', 'vtt'] as const)('%s reads back what was written, to the millisecond', (format) => {
    const cues = generated();
    const back = parseSubtitles(subtitleText(cues, format));
    expect(back.map((c) => c.text)).toEqual(cues.map((c) => c.text));
    const ms = (s: number) => Math.round(s * 1000);
    expect(back.map((c) => [ms(c.start), ms(c.end)])).toEqual(cues.map((c) => [ms(c.start), ms(c.end)]));
  });

  it('reads a foreign WebVTT file: header, identifiers, settings, notes', () => {
    const file = [
      'WEBVTT - a title',
      'Kind: captions',
      '',
      'NOTE a note',
      'over two lines',
      '',
      'intro',
      '00:00:01.000 --> 00:00:02.500',
      'はじめ',
      '',
      '00:00:03.000 --> 00:00:04.000 align:start position:10%',
      'settings make the end unreadable',
      '',
      '',
      '',
      '00:00:05.000 --> 00:00:06.000',
      '二行の',
      '字幕',
      '',
      '00:00:07.000 --> 00:00:08.000',
      '',
      '00:00:09.000 --> 00:00:10.000',
      '空行の前',
      '',
      '空行の後',
      '',
    ].join('\n');
    expect(parseSubtitles(file)).toEqual([
      { start: 1, end: 2.5, text: 'はじめ' },
      { start: 5, end: 6, text: '二行の\n字幕' },
      { start: 9, end: 10, text: '空行の前' },
    ]);
  });

  it.each(['srt', 'vtt'] as const)('%s: no cue text holds "-->", so each cue stays one cue', (format) => {
    const cues: SubtitleCue[] = [
      { start: 0, end: 1, text: '矢印 --> 次' },
      { start: 1, end: 2, text: '--->\n-->-->' },
      { start: 2, end: 3, text: '後の字幕' },
    ];
    const written = subtitleText(cues, format);
    expect(written.split('-->').length - 1).toBe(cues.length); // the time lines alone
    expect(parseSubtitles(written)).toEqual([
      { start: 0, end: 1, text: '矢印 → 次' },
      { start: 1, end: 2, text: '-→\n→→' },
      { start: 2, end: 3, text: '後の字幕' },
    ]);
  });

  it('still reads a file written before, with "-->" in a cue text', () => {
    const old = '1\n00:00:00,000 --> 00:00:01,000\n矢印 --> 次\n\n2\n00:00:01,000 --> 00:00:02,000\n後の字幕\n';
    expect(parseSubtitles(old)).toEqual([
      { start: 0, end: 1, text: '矢印 --> 次' },
      { start: 1, end: 2, text: '後の字幕' },
    ]);
  });

  it('reads CR LF like LF and nothing from lone CR', () => {
    const text = subtitleText([{ start: 1, end: 2, text: 'あ\nい' }, { start: 3, end: 4, text: 'う' }], 'srt');
    expect(parseSubtitles(text.replace(/\n/g, '\r\n'))).toEqual(parseSubtitles(text));
    expect(parseSubtitles(text.replace(/\n/g, '\r'))).toEqual([]);
  });
});

describe('offsetCues', () => {
  it('shifts each file by its start, in order', () => {
    expect(
      offsetCues([
        { start: 0, cues: [{ start: 0, end: 1, text: 'a' }] },
        { start: 10.5, cues: [{ start: 0.5, end: 2, text: 'b' }, { start: 3, end: 4, text: 'c' }] },
        { start: 20, cues: [] },
      ]),
    ).toEqual([
      { start: 0, end: 1, text: 'a' },
      { start: 11, end: 12.5, text: 'b' },
      { start: 13.5, end: 14.5, text: 'c' },
    ]);
  });
});

describe('swapExtension', () => {
  it.each([
    ['01_はじめ.wav', 'srt', '01_はじめ.srt'],
    ['全体.wav', 'vtt', '全体.vtt'],
    ['01_はじめ.WAV', 'srt', '01_はじめ.WAV'],
    ['a.wav.txt', 'srt', 'a.wav.txt'],
    ['.wav', 'srt', '.srt'],
  ])('%s with %s', (name, ext, out) => {
    expect(swapExtension(name, ext)).toBe(out);
  });
});
