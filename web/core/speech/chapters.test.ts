import { describe, expect, it } from 'vitest';
import { chapterFilePattern, defaultChapters } from './chapter-settings';
import { defaultScript } from './script-settings';
import {
  blankHeadings,
  chapterFileName,
  chapterKey,
  chaptersToCsv,
  chaptersToTxt,
  changeKey,
  clockText,
  findChapters,
  longChapters,
  parseChaptersCsv,
  restoreHeadings,
  spansInChapter,
  withStarts,
  type Chapter,
  type ChapterKeyInputs,
  type ChapterRow,
} from './chapters';

const titles = (text: string) => findChapters(text).map((c) => [c.index, c.title]);

describe('findChapters', () => {
  it.each([
    ['本文だけ\n二行目', []],
    ['#見出し\n本文', []],
    ['### 見出し\n本文', []],
    [' # 見出し\n本文', []],
    ['#\n本文', []],
    ['#  \t\n本文', []],
    ['#\u3000第一章\n本文', [[1, '第一章']]],
    ['##\t第二章\n本文', [[1, '第二章']]],
    ['# 第一章\u3000 \r\n本文', [[1, '第一章']]],
    ['前書き\n# 一\n本文\n## 二\n本文', [[0, null], [1, '一'], [2, '二']]],
    ['\n# 一\n本文\n## 二\n本文', [[1, '一'], [2, '二']]],
    [' \u3000\n\n# 一', [[1, '一']]],
  ])('%j', (text, expected) => {
    expect(titles(text)).toEqual(expected);
  });

  it('gives each chapter its heading line and everything up to the next heading', () => {
    const text = '前書き\n# 一\n本文\n## 二\n本文';
    const [zero, one, two] = findChapters(text) as [Chapter, Chapter, Chapter];
    expect(zero).toEqual({ index: 0, title: null, begin: 0, end: 4, markEnd: 0, headingEnd: 0 });
    expect(one).toEqual({ index: 1, title: '一', begin: 4, end: text.indexOf('##'), markEnd: 6, headingEnd: 7 });
    expect(two.begin).toBe(text.indexOf('##'));
    expect(two.end).toBe(text.length);
    expect(text.slice(two.begin, two.markEnd)).toBe('## ');
  });
});

describe('blankHeadings and restoreHeadings', () => {
  const text = '前書き\n# 一\n本文\n##\t二\n本文';
  const chapters = findChapters(text);

  it.each([
    [true, '前書き\n\u3000\u3000一\n本文\n\u3000\u3000\u3000二\n本文'],
    [false, '前書き\n\u3000\u3000\u3000\n本文\n\u3000\u3000\u3000\u3000\n本文'],
  ])('read headings %s', (read, blanked) => {
    expect(blankHeadings(text, chapters, read)).toBe(blanked);
    expect(blanked.length).toBe(text.length);
    // An export of the blanked text (here with its blanks changed) gets the heading lines back.
    const exported = blanked.replaceAll('\u3000', ' ');
    expect(restoreHeadings(exported, text, chapters, read)).toBe(text);
  });

  it('leaves an export with another line count as it is', () => {
    expect(restoreHeadings('一行だけ', text, chapters)).toBe('一行だけ');
  });
});

describe('changeKey', () => {
  it.each([
    ['', 'ffcaaa85'],
    ['あ', '7b9eb785'], // the whole code unit 0x3042, not its UTF-8 bytes
    ['𠮷', 'd57ff09c'], // two surrogates
    [{ a: 1.5, b: null, c: undefined }, '3924168f'],
    [[2, 0.15, '\\'], 'd8e31e1f'],
  ])('%j', (value, key) => {
    expect(changeKey(value)).toBe(key);
  });

  it('depends on the order the members were built in', () => {
    expect(changeKey({ a: 1, b: 2 })).not.toBe(changeKey({ b: 2, a: 1 }));
  });
});

describe('spansInChapter and longChapters', () => {
  const chapters = findChapters('# 一\n本文\n# 二\n本文') as [Chapter, Chapter];
  it('keeps only the spans wholly inside, chapter-relative, other fields kept', () => {
    const spans = [
      { begin: 4, end: 6, reading: 'ほん' },
      { begin: 6, end: 10, reading: 'またぐ' },
      { begin: 10, end: 12, reading: 'に' },
    ];
    expect(spansInChapter(chapters[0], spans)).toEqual([{ begin: 4, end: 6, reading: 'ほん' }]);
    expect(spansInChapter(chapters[1], spans)).toEqual([{ begin: 3, end: 5, reading: 'に' }]);
  });
  it('flags chapters longer than the limit', () => {
    expect(longChapters(chapters, 6).map((c) => c.index)).toEqual([1]);
    expect(longChapters(chapters, 5).map((c) => c.index)).toEqual([1, 2]);
  });
});

describe('chapterFileName', () => {
  const sixty = 'あ'.repeat(60);
  it.each([
    [3, 12, '第三章：旅立ち', '03_第三章：旅立ち.wav'],
    [3, 12, 'a/b?c', '03_a_b_c.wav'],
    [3, 12, '第三章\u3000旅立ち', '03_第三章\u3000旅立ち.wav'],
    [0, 12, null, '00_はじめ.wav'],
    [5, 120, '章', '005_章.wav'],
    [99, 99, 'x', '99_x.wav'],
    [99, 100, 'x', '099_x.wav'],
    [1, 12, '\u3000 ', '01_章.wav'],
    [1, 12, 'a\tb\u0085c\u007f', '01_a_b_c_.wav'],
    [1, 12, 'そして...', '01_そして___.wav'],
    [1, 12, 'a..b', '01_a__b.wav'],
    [1, 12, '終わり。Fin.', '01_終わり。Fin_.wav'],
    [1, 12, 'v1.2', '01_v1.2.wav'],
    [1, 12, sixty + 'いうえおかきくけこさ', `01_${sixty}.wav`],
    [1, 12, '𠮷'.repeat(61), `01_${'𠮷'.repeat(60)}.wav`],
    [1, 12, 'あ'.repeat(59) + '𠮷𠮷', `01_${'あ'.repeat(59)}𠮷.wav`],
  ])('%i of %i, %j', (index, highest, title, name) => {
    expect(chapterFileName(index, highest, title)).toBe(name);
  });

  it('gives every title a name the chapter folder takes', () => {
    const weird = ['..', '.', 'a.', '...b...', '\u0000', '\\..\\', '"<>|*?:', '  .. ', '\u009f.'];
    for (const title of weird) {
      const name = chapterFileName(7, 12, title);
      expect(name).toMatch(chapterFilePattern);
      expect(name).not.toContain('..');
      expect(name).not.toMatch(/[\u0000-\u001f\u007f-\u009f]/);
    }
  });

  it('renames every chapter when the text reaches 100 headings', () => {
    const text = (n: number) => Array.from({ length: n }, (_, i) => `# 章${i + 1}\n本文`).join('\n');
    const names = (n: number) => {
      const chapters = findChapters(text(n));
      const highest = Math.max(...chapters.map((c) => c.index));
      return chapters.map((c) => chapterFileName(c.index, highest, c.title));
    };
    const before = names(99);
    const after = names(100);
    expect(before[0]).toBe('01_章1.wav');
    expect(after[0]).toBe('001_章1.wav');
    expect(after.slice(0, 99).every((name, i) => name !== before[i] && name === '0' + before[i])).toBe(true);
    expect(after[99]).toBe('100_章100.wav');
  });
});

describe('index files', () => {
  const rows: ChapterRow[] = withStarts([
    { index: 2, title: '二, "引用"', file: '02_二.wav', seconds: 61.25, key: '0000abcd' },
    { index: 0, title: null, file: '00_はじめ.wav', seconds: 3, key: '12345678' },
    { index: 1, title: '一', file: '01_一.wav', seconds: 3600.0004, key: 'deadbeef' },
  ]);

  it('withStarts sorts by index and adds up the lengths before each row', () => {
    expect(rows.map((r) => [r.index, r.start])).toEqual([
      [0, 0],
      [1, 3],
      [2, 3603.0004],
    ]);
  });

  it('writes chapters.csv with quoted fields and reads it back', () => {
    const csv = chaptersToCsv(rows);
    expect(csv.split('\n')).toEqual([
      '番号,見出し,ファイル,長さ（秒）,始まり（秒）,鍵',
      '0,,00_はじめ.wav,3.000,0.000,12345678',
      '1,一,01_一.wav,3600.000,3.000,deadbeef',
      '2,"二, ""引用""",02_二.wav,61.250,3603.000,0000abcd',
      '',
    ]);
    const back = parseChaptersCsv(csv);
    expect(back.bad).toBe(0);
    expect(back.rows.map((r) => [r.index, r.title, r.file, r.key])).toEqual(rows.map((r) => [r.index, r.title, r.file, r.key]));
    expect(back.rows[2]?.title).toBe('二, "引用"');
    expect(back.rows[1]?.seconds).toBe(3600);
  });

  it.each([
    ['only the header', 'ヘッダ\n', 0, []],
    ['CRLF, blank lines, 07 and spaces around numbers', 'h\r\n\r\n07,t,07_t.wav, 1.5 ,,0123abcd\r\n', 0, [[7, 't', 1.5, 0]]],
    ['an upper-case key', 'h\n1,t,01_t.wav,1,0,0123ABCD\n', 1, []],
    ['five fields', 'h\n1,t,01_t.wav,1,0123abcd\n', 1, []],
    ['a file 1_a.wav', 'h\n1,t,1_a.wav,1,0,0123abcd\n', 1, []],
    ['a number that is not one', 'h\n1,t,01_t.wav,x,0,0123abcd\n', 1, []],
    ['an index with a sign', 'h\n+1,t,01_t.wav,1,0,0123abcd\n', 1, []],
    ['a negative length', 'h\n1,t,01_t.wav,-1,0,0123abcd\n', 1, []],
    ['a negative start', 'h\n1,t,01_t.wav,1,-0.5,0123abcd\n', 1, []],
    ['a hexadecimal length', 'h\n1,t,01_t.wav,0x10,0,0123abcd\n', 1, []],
    ['an exponent', 'h\n1,t,01_t.wav,1e308,0,0123abcd\n', 1, []],
    ['a length of 400 digits', `h\n1,t,01_t.wav,${'9'.repeat(400)},0,0123abcd\n`, 1, []],
    ['Infinity', 'h\n1,t,01_t.wav,Infinity,0,0123abcd\n', 1, []],
    ['the largest length taken', 'h\n1,t,01_t.wav,999999999.999,12.5,0123abcd\n', 0, [[1, 't', 999999999.999, 12.5]]],
  ])('parseChaptersCsv: %s', (_, text, bad, taken) => {
    const read = parseChaptersCsv(text);
    expect(read.bad).toBe(bad);
    expect(read.rows.map((r) => [r.index, r.title, r.seconds, r.start])).toEqual(taken);
  });

  it('writes chapters.txt with clock times', () => {
    expect(chaptersToTxt(rows)).toBe('00:00:00 はじめ\n00:00:03 一\n01:00:03 二, "引用"\n');
  });

  it.each([
    [3725.9, '01:02:05'],
    [360_000, '100:00:00'],
    [-5, '00:00:00'],
    [59.999, '00:00:59'],
  ])('clockText(%d)', (seconds, clock) => {
    expect(clockText(seconds)).toBe(clock);
  });
});

describe('chapterKey', () => {
  const text = '# 一\n太郎「やあ」\n\n# 二\n「うん」\n本文';
  const chapters = findChapters(text);
  const inputs = (over: Partial<ChapterKeyInputs> = {}): ChapterKeyInputs => ({
    fixes: [],
    entries: [],
    speaker: '3',
    speed: '1',
    script: defaultScript(),
    chapters: defaultChapters(),
    dictionary: 'unidic',
    mode: 'auto',
    depth: '1',
    domain: '',
    ...over,
  });
  const noSpeakers = () => {
    throw new Error('asked for speakers outside script mode');
  };
  const keys = (t: string, over: Partial<ChapterKeyInputs> = {}, speakers: () => (string | null)[] = noSpeakers) =>
    findChapters(t).map((c) => chapterKey(c, t, inputs(over), speakers));

  it('builds its value from the members in their order', () => {
    const c = chapters[0]!;
    expect(chapterKey(c, text, inputs({ domain: ' 小説 ' }), noSpeakers)).toBe(
      changeKey({
        text: text.slice(c.begin, c.end),
        fixes: [],
        entries: [],
        speaker: '3',
        speed: '1',
        script: null,
        chapters: { read: true, gaps: { heading: 1.5, end: 2 } },
        dictionary: 'unidic',
        mode: 'auto',
        depth: '1',
        domain: '小説',
      }),
    );
  });

  it('an edit changes only its chapter; voice or speed change all', () => {
    const base = keys(text) as [string, string];
    expect(keys(text.replace('本文', '本分'))).toEqual([base[0], expect.not.stringMatching(base[1])]);
    expect(keys(text, { fixes: [{ begin: 5, end: 7 }] })).toEqual([expect.not.stringMatching(base[0]), base[1]]);
    for (const over of [{ speaker: '8' }, { speed: '1.2' }, { chapters: { ...defaultChapters(), read_headings: false } }]) {
      const changed = keys(text, over);
      expect(changed[0]).not.toBe(base[0]);
      expect(changed[1]).not.toBe(base[1]);
    }
  });

  it('in script mode, a same-length rename changes only its chapter, and a carried speaker the next', () => {
    const script = { ...defaultScript(), on: true, unnamed: 'previous' as const };
    // Per line: 一, 太郎, blank, 二, 「うん」 (carried), 本文 (carried).
    const speakers = (who: string) => () => [null, who, null, null, who, who];
    // The names are blanked in the analysed text, so the text is the same for both speakers.
    const blanked = text.replace('太郎', '\u3000\u3000');
    const before = keys(blanked, { script }, speakers('太郎'));
    const renamed = keys(blanked, { script }, speakers('花子'));
    expect(renamed[0]).not.toBe(before[0]);
    expect(renamed[1]).not.toBe(before[1]);
    // Only the first chapter's line changes speaker.
    const own = keys(blanked, { script }, () => [null, '花子', null, null, '太郎', '太郎']);
    expect(own).toEqual([renamed[0], before[1]]);
    // Outside script mode the key is the one without any speakers.
    expect(keys(blanked)).toEqual(findChapters(blanked).map((c) => chapterKey(c, blanked, inputs(), noSpeakers)));
  });
});
