import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AnalysisToken, ReadingDecision, ReadingFix } from '../check/check-types';
import type { ProofFinding } from './proofread-state';
import {
  findingFromIssue,
  lineProofWords,
  mergeFindings,
  overlapsUserFix,
  paragraphKey,
  paragraphsHolding,
  paragraphsOfLines,
  proofParagraphs,
  proofParagraphsInSlices,
  proofWords,
  proofWordsInSlices,
  sentenceParagraph,
  type ProofParagraph,
} from './proof-paragraphs';
import type { ProofWord } from './proofread-task';
import type { SliceClock } from '../base/slices';

// The corpus lives beside the repository (../shared/corpus), read in place.
const corpusDir = join(__dirname, '..', '..', '..', '..', 'shared', 'corpus');
const corpus = (name: string) => readFileSync(join(corpusDir, name), 'utf8').replace(/\r\n?/g, '\n');

/** Every maximal run of kanji as one word, read with as many か as it has code units. */
function kanjiWords(text: string): ProofWord[] {
  return [...text.matchAll(/[\p{Script=Han}々〆ヵヶ]+/gu)].map((m) => ({ begin: m.index, end: m.index + m[0].length, reading: 'か'.repeat(Math.min(32, m[0].length)) }));
}

const token = (begin: number, end: number, surface: string, reading: string): AnalysisToken => ({
  index: 0, surface, begin, end, reading, reading_raw: '', pos: [], dictionary_form: surface, is_oov: false,
});
const decision = (begin: number, end: number, reading: string, source = 'zel') =>
  ({ begin, end, reading, source, site_id: 's', entry_id: 'e', surface: '', confidence: null, probabilities: null, tokenizer_reading: '', changed_from_tokenizer: false, latency_ms: null }) as ReadingDecision;

describe('proofWords', () => {
  // 今日は晴れ、東京《》へ: fixes win over decisions, decisions over tokens.
  const text = '今日は晴れ。カナ東京 行く';
  it('takes fixes, then decisions, then tokens, and keeps only words worth asking about', () => {
    const fixes: ReadingFix[] = [{ begin: 0, end: 2, reading: 'こんにち' }];
    const decisions = [decision(0, 1, 'いま'), decision(3, 5, 'はれ')];
    const tokens = [
      token(0, 2, '今日', 'キョウ'),
      token(2, 3, 'は', 'ワ'), // only kana
      token(6, 8, 'カナ', 'カナ'), // only kana
      token(8, 10, '東京', 'トウキョウ'), // folded to hiragana
      token(10, 13, ' 行く', 'イク'), // white space inside
    ];
    expect(proofWords(text, decisions, tokens, fixes)).toEqual([
      { begin: 0, end: 2, reading: 'こんにち' },
      { begin: 3, end: 5, reading: 'はれ' },
      { begin: 8, end: 10, reading: 'とうきょう' },
    ]);
  });

  it.each<[string, string, boolean]>([
    ['a kanji word without a reading stays', '', true],
    ['a reading in Latin letters goes', 'kyou', false],
    ['a reading of 33 units goes', 'あ'.repeat(33), false],
  ])('%s', (_name, reading, kept) => {
    expect(proofWords('今日', [], [token(0, 2, '今日', reading)], [])).toHaveLength(kept ? 1 : 0);
  });
});

describe('paragraphKey', () => {
  const base: ProofParagraph = { offset: 0, text: '今日は晴れ', words: [{ begin: 0, end: 2, reading: 'きょう' }, { begin: 3, end: 5, reading: 'はれ' }] };
  it('is the change key of the text and its words, wherever the paragraph lies', () => {
    expect(paragraphKey(base)).toBe('1a284abc');
    const moved: ProofParagraph = { ...base, offset: 900 };
    expect(paragraphKey(moved)).toBe('1a284abc');
  });
  it.each<[string, ProofParagraph]>([
    ['a reading', { ...base, words: [base.words[0]!, { begin: 3, end: 5, reading: 'ばれ' }] }],
    ['a boundary', { ...base, words: [base.words[0]!, { begin: 3, end: 4, reading: 'はれ' }] }],
    ['the text', { ...base, text: '今日は晴れ。' }],
  ])('changes with %s', (_name, changed) => {
    expect(paragraphKey(changed)).not.toBe('1a284abc');
  });
});

describe('proofParagraphs over the corpus', () => {
  it.each(['wagahaiwa_nekodearu.utf8.txt', 'haruto_shura.utf8.txt'])('%s: bounded, on word edges, within lines', (name) => {
    const text = corpus(name);
    const words = kanjiWords(text);
    const paragraphs = proofParagraphs(text, words);
    expect(paragraphs.length).toBeGreaterThan(10);
    const begins = new Set(words.map((w) => w.begin));
    // Every offset that falls strictly inside a word: a paragraph's end there cuts that word.
    const insideWord = new Set(words.flatMap((w) => Array.from({ length: w.end - w.begin - 1 }, (_, i) => w.begin + 1 + i)));
    for (const p of paragraphs) {
      expect(p.text.length).toBeLessThanOrEqual(2000);
      expect(p.words.length).toBeGreaterThan(0);
      expect(p.words.length).toBeLessThanOrEqual(400);
      expect(p.text).not.toContain('\n');
      expect(text.slice(p.offset, p.offset + p.text.length)).toBe(p.text);
      expect(p.text).not.toMatch(/^[\udc00-\udfff]|[\ud800-\udbff]$/);
      for (const w of p.words) expect(begins.has(w.begin + p.offset)).toBe(true);
      // No word of the text is cut by the paragraph's ends.
      expect([insideWord.has(p.offset), insideWord.has(p.offset + p.text.length)]).toEqual([false, false]);
    }
  });

  it('cuts a long line without a sentence end at word starts and never between a surrogate pair', () => {
    const text = ('𠮷野家' + 'の').repeat(1300); // 5200 units, no sentence end
    const words = [...text.matchAll(/𠮷野家/gu)].map((m) => ({ begin: m.index, end: m.index + 4, reading: 'よしのや' }));
    const paragraphs = proofParagraphs(text, words);
    expect(paragraphs.map((p) => p.text.length).every((n) => n <= 2000)).toBe(true);
    expect(paragraphs.reduce((n, p) => n + p.words.length, 0)).toBe(words.length);
    expect(proofParagraphs('ただのかなのぎょう。', [])).toEqual([]);
  });

  it('keeps the keys of paragraphs an edit elsewhere did not touch', () => {
    const text = corpus('wagahaiwa_nekodearu.utf8.txt').slice(0, 60000);
    const keysOf = (t: string) => proofParagraphs(t, kanjiWords(t)).map(paragraphKey);
    const before = keysOf(text);
    const edited = '追記の一文。' + text;
    const after = new Set(keysOf(edited));
    const kept = before.filter((key) => after.has(key)).length;
    // The first line changed; every other paragraph keeps its key.
    expect(kept).toBeGreaterThanOrEqual(before.length - 1);
  });
});

describe('sentenceParagraph', () => {
  const text = '一文目。二文目は長い。三文目。四文目。\n次の行。';
  const words = kanjiWords(text);

  it('takes the sentence with one sentence of context each side', () => {
    const got = sentenceParagraph(text, words, 5, 7);
    expect(got?.target).toEqual({ begin: 4, end: 11 });
    expect(got?.paragraph.offset).toBe(0);
    expect(got?.paragraph.text).toBe('一文目。二文目は長い。三文目。');
  });

  it.each<[string, number, number]>([
    ['a selection across two lines', 15, 21],
    ['a line of kana only', 0, 2],
  ])('refuses %s', (_name, begin, end) => {
    const kana = 'かなだけ。\nかなだけ。';
    expect(sentenceParagraph(begin === 0 ? kana : text, begin === 0 ? [] : words, begin, end)).toBeNull();
  });

  it('drops the context when it makes the paragraph too long', () => {
    const long = '前' + 'あ'.repeat(1500) + '。目当ての文。' + '後' + 'い'.repeat(1500) + '。';
    const got = sentenceParagraph(long, kanjiWords(long), 1503, 1505);
    expect(got?.paragraph.text).toBe('目当ての文。');
  });
});

describe('findings', () => {
  const finding = (begin: number, end: number, suggested: string, status: ProofFinding['status'] = 'open'): ProofFinding => ({
    begin, end, surface: '', current: '', suggested, kind: 'その他', note: '', zel: null, status,
  });

  it('moves an issue to text offsets as an open finding', () => {
    expect(findingFromIssue({ offset: 100 }, { begin: 1, end: 3, surface: '数日', current: 'すうにち', suggested: 'すうじつ', kind: '区切り', note: '' })).toEqual({
      begin: 101, end: 103, surface: '数日', current: 'すうにち', suggested: 'すうじつ', kind: '区切り', note: '', zel: null, status: 'open',
    });
  });

  it('replaces findings at the same span, but never offers an undone suggestion again', () => {
    const old = [finding(0, 2, 'あ', 'rejected'), finding(5, 6, 'い', 'accepted'), finding(9, 10, 'う')];
    const merged = mergeFindings(old, [finding(0, 2, 'あ'), finding(5, 6, 'え'), finding(3, 4, 'お')]);
    expect(merged.map((f) => [f.begin, f.suggested, f.status])).toEqual([
      [0, 'あ', 'rejected'],
      [3, 'お', 'open'],
      [5, 'え', 'open'],
      [9, 'う', 'open'],
    ]);
  });

  it.each<[string, ReadingFix[], ReadingDecision[], boolean]>([
    ['a user fix', [{ begin: 1, end: 2, reading: 'あ' }], [], true],
    ['an override decision', [], [decision(0, 3, 'あ', 'override')], true],
    ['a dictionary-fixed decision', [], [decision(2, 4, 'あ', 'user_fixed')], true],
    ['a service decision', [], [decision(0, 3, 'あ', 'zel')], false],
    ['a fix next to it', [{ begin: 3, end: 4, reading: 'あ' }], [], false],
  ])('overlapsUserFix: %s', (_name, fixes, decisions, expected) => {
    expect(overlapsUserFix({ begin: 1, end: 3 }, fixes, decisions)).toBe(expected);
  });
});

/** A clock whose every slice is used up at once; counts the pauses. */
function dueClock(): SliceClock & { pauses: number } {
  const clock = { pauses: 0, due: () => true, pause: async () => void clock.pauses++ };
  return clock;
}

/**
 * The corpus texts joined and cut at `length` units, with what a check gives: tokens of one or
 * two units within a line (every seventh without a reading), a decision on every third kanji token (every
 * 40th over two tokens) and a user fix every 900 units.
 */
function checkedCorpus(length: number) {
  const names = ['wagahaiwa_nekodearu.utf8.txt', 'haruto_shura.utf8.txt'];
  let text = '';
  while (text.length < length) text += names.map(corpus).join('\n');
  text = text.slice(0, length);
  const tokens: AnalysisToken[] = [];
  for (let at = 0; at < text.length; ) {
    // A line feed is a token of its own, as the analyzers give it.
    let end = Math.min(text.length, at + 1 + (tokens.length % 2));
    if (text.slice(at, end).includes('\n')) end = text[at] === '\n' ? at + 1 : text.indexOf('\n', at);
    tokens.push(token(at, end, text.slice(at, end), tokens.length % 7 === 6 ? '' : 'ヨミ'));
    at = end;
  }
  const decisions: ReadingDecision[] = [];
  for (let k = 0; k < tokens.length; k += 3) {
    const t = tokens[k]!;
    if (!/\p{Script=Han}/u.test(t.surface)) continue;
    decisions.push(decision(t.begin, decisions.length % 40 === 0 ? (tokens[k + 1]?.end ?? t.end) : t.end, 'よみ'));
  }
  const fixes: ReadingFix[] = [];
  for (let at = 450; at + 2 <= length; at += 900) fixes.push({ begin: at, end: at + 2, reading: 'なおし' });
  return { text, tokens, decisions, fixes };
}

describe('words and paragraphs of a novel in slices', () => {
  it.each([2_000, 1_000_000])('at %i units they are the ones made in one go', async (length) => {
    const { text, tokens, decisions, fixes } = checkedCorpus(length);
    const clock = dueClock();
    const words = await proofWordsInSlices(text, decisions, tokens, fixes, clock);
    expect(words).toEqual(proofWords(text, decisions, tokens, fixes));
    expect(await proofParagraphsInSlices(text, words, clock)).toEqual(proofParagraphs(text, words));
    expect(clock.pauses).toBeGreaterThan(0);
  });

  it('sorts words of lists not in text order as the one-go words are', async () => {
    const text = '今日は東京、明日は大阪。';
    const tokens = [token(9, 11, '大阪', 'オオサカ'), token(0, 2, '今日', 'キョウ'), token(3, 5, '東京', 'トウキョウ')];
    const fixes: ReadingFix[] = [{ begin: 6, end: 8, reading: 'あした' }, { begin: 0, end: 2, reading: 'きょう' }];
    expect(await proofWordsInSlices(text, [], tokens, fixes, dueClock())).toEqual(proofWords(text, [], tokens, fixes));
  });
});

describe('the paragraphs of a few places, from their lines alone', () => {
  const { text, tokens, decisions, fixes } = checkedCorpus(1_000_000);
  const all = proofParagraphs(text, proofWords(text, decisions, tokens, fixes));
  const holding = (offsets: number[]) => all.filter((p) => offsets.some((at) => at >= p.offset && at < p.offset + p.text.length));

  it.each([[[0]], [[123_456]], [[999_999, 10, 500_000]], [[400_000, 400_001, 400_002]], [[text.indexOf('\n', 700_000)]]])(
    'offsets %j: the paragraphs the whole text gives',
    (offsets) => {
      const found = paragraphsOfLines(text, { decisions, tokens, fixes }, offsets);
      expect(found).not.toBeNull();
      expect(paragraphsHolding(found!, offsets)).toEqual(holding(offsets));
      expect(paragraphsHolding(all, offsets)).toEqual(holding(offsets));
    },
  );

  it('needs the whole text when an item over the line reaches past it', () => {
    const feed = text.indexOf('\n', 300_000);
    const across = [...decisions, decision(feed - 1, feed + 2, 'またぐ')].sort((a, b) => a.begin - b.begin);
    expect(paragraphsOfLines(text, { decisions: across, tokens, fixes }, [feed - 5])).toBeNull();
    expect(lineProofWords(text, { decisions: across, tokens, fixes }, feed + 1, text.indexOf('\n', feed + 1))).toBeNull();
  });
});
