import { describe, expect, it } from 'vitest';
import { cueBreak, subtitleCues, type SubtitleChoice, type SubtitleLine } from './subtitle-cues';

const line = (n: number, start = n, seconds = 1, who: string | null = null, from?: number): SubtitleLine => ({
  line: n,
  start,
  seconds,
  who,
  ...(from === undefined ? {} : { from }),
});
const choice = (over: Partial<SubtitleChoice> = {}): SubtitleChoice => ({
  format: 'srt',
  ruby: 'none',
  scope: 'decided',
  names: false,
  ...over,
});

describe('cueBreak', () => {
  const a = (n: number) => 'あ'.repeat(n);
  it.each<[string, string, { begin: number; end: number }[], number | null]>([
    ['40 units', a(40), [], null],
    ['40 units with a mark', `${a(20)}。${a(19)}`, [], null],
    ['41 units with 。 in the middle', `${a(20)}。${a(20)}`, [], 21],
    ['the only mark is the last character', `${a(41)}。`, [], null],
    ['the mark before the last character', `${a(40)}。あ`, [], 41],
    ['no mark', a(60), [], null],
    ['the nearest of several marks', `${a(5)}、${a(20)}、${a(30)}`, [], 27],
    ['of two equally near, the first', `${a(19)}、、${a(20)}`, [], 20],
    ['! and ? count', `${a(20)}!${a(25)}`, [], 21],
    ['a mark inside a reading is skipped', `${a(20)}、${a(5)}、${a(20)}`, [{ begin: 18, end: 23 }], 27],
    ['a reading that ends at the mark does not hold it', `${a(20)}、${a(20)}`, [{ begin: 10, end: 21 }], 21],
  ])('%s', (_, text, readings, at) => {
    expect(cueBreak(text, 0, text.length, readings)).toBe(at);
  });

  it('looks only inside the range', () => {
    const text = `、${'あ'.repeat(50)}、`;
    expect(cueBreak(text, 1, 51, [])).toBeNull();
  });
});

describe('subtitleCues', () => {
  it('makes one cue a line, skipping blank and heading-only lines and lines out of the text', () => {
    const text = '一行目\n\n## 　\n## 第二章\n　二行目　\n';
    const cues = subtitleCues(text, [line(0), line(1), line(2), line(3), line(4), line(9)], [], [], choice());
    expect(cues).toEqual([
      { start: 0, end: 1, text: '一行目' },
      { start: 3, end: 4, text: '第二章' },
      { start: 4, end: 5, text: '二行目' },
    ]);
  });

  it('breaks a long line in two', () => {
    const text = `${'あ'.repeat(20)}。${'い'.repeat(20)}`;
    expect(subtitleCues(text, [line(0, 2.5, 3)], [], [], choice())[0]).toEqual({
      start: 2.5,
      end: 5.5,
      text: `${'あ'.repeat(20)}。\n${'い'.repeat(20)}`,
    });
  });

  it('starts after the speaker name and puts the name first when asked', () => {
    const text = '太郎「こんにちは」';
    const cues = subtitleCues(text, [line(0, 0, 1, '太郎', 2)], [], [], choice({ names: true }));
    expect(cues[0]?.text).toBe('太郎：「こんにちは」');
    expect(subtitleCues(text, [line(0, 0, 1, '太郎', 2)], [], [], choice())[0]?.text).toBe('「こんにちは」');
  });

  it.each<[string, SubtitleChoice, string]>([
    ['SRT asked for ruby writes brackets', choice({ ruby: 'ruby' }), '漢字（かんじ） & <b>'],
    ['SRT in brackets', choice({ ruby: 'paren' }), '漢字（かんじ） & <b>'],
    ['SRT without readings', choice(), '漢字 & <b>'],
    ['WebVTT ruby', choice({ format: 'vtt', ruby: 'ruby' }), '<ruby>漢字<rt>かんじ</rt></ruby> &amp; &lt;b&gt;'],
    ['WebVTT in brackets', choice({ format: 'vtt', ruby: 'paren' }), '漢字（かんじ） &amp; &lt;b&gt;'],
    ['WebVTT without readings', choice({ format: 'vtt' }), '漢字 &amp; &lt;b&gt;'],
  ])('%s', (_, chosen, out) => {
    const text = '漢字 & <b>';
    expect(subtitleCues(text, [line(0)], [{ begin: 0, end: 2, reading: 'かんじ' }], [], chosen)[0]?.text).toBe(out);
  });

  it('escapes the name for WebVTT and adds the words with scope all', () => {
    const text = 'A&B「食べる」\n次';
    const tokens = [{ begin: 4, end: 7, reading: 'たべる' }];
    const cues = subtitleCues(text, [line(0, 0, 1, 'A&B', 3), line(1)], [], tokens, choice({ format: 'vtt', ruby: 'ruby', scope: 'all', names: true }));
    expect(cues.map((c) => c.text)).toEqual(['A&amp;B：「<ruby>食<rt>た</rt></ruby>べる」', '次']);
  });

  it('never breaks inside a reading, and shows readings in both halves', () => {
    const text = `${'あ'.repeat(18)}漢、字${'い'.repeat(20)}、う`;
    const readings = [{ begin: 18, end: 21, reading: 'かんじ' }];
    const cues = subtitleCues(text, [line(0)], readings, [], choice({ ruby: 'paren' }));
    expect(cues[0]?.text).toBe(`${'あ'.repeat(18)}漢、字（かんじ）${'い'.repeat(20)}、\nう`);
  });
});
