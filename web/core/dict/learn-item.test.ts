import { describe, expect, it } from 'vitest';
import type { AnalysisToken } from '../check/check-types';
import {
  learnItem,
  learnNoticeMessage,
  parseSentLog,
  sentEntryText,
  sentLogAfter,
  tokenLookup,
  type LearnInput,
  type LearnItem,
  type SentLogEntry,
} from './learn-item';

/** Tokens over the text, one per word of `words`, with the second pos field given per word. */
function tokensOf(words: [string, string][]): { text: string; tokens: AnalysisToken[] } {
  let text = '';
  const tokens = words.map(([surface, pos], index) => {
    const begin = text.length;
    text += surface;
    return {
      index,
      begin,
      end: text.length,
      surface,
      reading: '',
      reading_raw: '',
      pos: ['名詞', pos, '*', '*'],
      dictionary_form: surface,
      is_oov: false,
    };
  });
  return { text, tokens };
}

// 昨日 山田 は 二 月 の 大雨 で 川 が あふれた
const sample = tokensOf([
  ['昨日', '普通名詞'],
  ['山田', '固有名詞'],
  ['は', '係助詞'],
  ['二', '数'],
  ['月', '普通名詞'],
  ['の', '格助詞'],
  ['大雨', '普通名詞'],
  ['で', '格助詞'],
  ['川', '普通名詞'],
  ['が', '格助詞'],
  ['あふれた', '一般'],
]);
const at = (word: string) => sample.text.indexOf(word);

const input = (parts: Partial<LearnInput> = {}): LearnInput => ({
  analysed: sample.text,
  tokens: sample.tokens,
  begin: at('大雨'),
  end: at('大雨') + 2,
  before: 'だいう',
  after: 'おおあめ',
  beforeSource: 'zel',
  how: 'fix',
  mode: 'standard',
  dictVersion: 'hd-2026.12',
  tokenizerVersion: 'sudachi-0.9',
  speakerNames: [],
  ...parts,
});

const item = (parts: Partial<LearnItem> = {}): LearnItem => ({
  surface: '大雨',
  before: 'だいう',
  after: 'おおあめ',
  source: 'zel',
  left: ['月', 'の'],
  right: ['で', '川'],
  how: 'fix',
  mode: 'standard',
  dict_version: 'hd-2026.12',
  tokenizer: 'sudachi-0.9',
  ...parts,
});

describe('learnItem', () => {
  it.each<[string, Partial<LearnInput>, LearnItem | null]>([
    ['a fix with two words each side', {}, item()],
    ['a proper noun neighbour is masked', { begin: at('は'), end: at('は') + 1, before: 'わ', after: 'は' },
      item({ surface: 'は', before: 'わ', after: 'は', left: ['昨日', '＊'], right: ['＊', '月'] })],
    ['a number ("数") neighbour is masked', { begin: at('月'), end: at('月') + 1, before: 'つき', after: 'がつ' },
      item({ surface: '月', before: 'つき', after: 'がつ', left: ['は', '＊'], right: ['の', '大雨'] })],
    ['the first word has no left context', { begin: 0, end: 2, before: 'さくじつ', after: 'きのう' },
      item({ surface: '昨日', before: 'さくじつ', after: 'きのう', left: [], right: ['＊', 'は'] })],
    ['the last word has no right context', { begin: at('あふれた'), end: sample.text.length, before: '', after: 'あふれた' },
      item({ surface: 'あふれた', before: '', after: 'あふれた', left: ['川', 'が'], right: [] })],
    ['a katakana reading before is sent empty', { before: 'ダイウ' }, item({ before: '' })],
    ['"override" is sent as an empty source', { beforeSource: 'override' }, item({ source: '' })],
    ['"local" is sent as an empty source', { beforeSource: 'local' }, item({ source: '' })],
    ['"dict" is sent', { beforeSource: 'dict' }, item({ source: 'dict' })],
    ['a mode outside the pattern is sent empty', { mode: 'Careful' }, item({ mode: '' })],
    ['a mode of 17 letters is sent empty', { mode: 'a'.repeat(17) }, item({ mode: '' })],
    ['versions over 64 units are cut', { dictVersion: 'v'.repeat(70), tokenizerVersion: 't'.repeat(65) },
      item({ dict_version: 'v'.repeat(64), tokenizer: 't'.repeat(64) })],
    ['a learnt word', { how: 'learn' }, item({ how: 'learn' })],
    ['the same reading as before', { after: 'だいう' }, null],
    ['a katakana reading after', { after: 'オオアメ' }, null],
    ['a reading after of 65 units', { after: 'あ'.repeat(65) }, null],
    ['a local fix', { how: 'local' }, null],
    ['an empty span', { end: at('大雨') }, null],
    ['a span of 33 units', { begin: 0, end: 33, analysed: '字'.repeat(40) }, null],
    ['a span inside a speaker name', { speakerNames: [{ begin: at('大雨') + 1, end: at('大雨') + 3 }] }, null],
  ])('%s', (_, parts, expected) => {
    expect(learnItem(input(parts))).toEqual(expected);
  });

  it('keeps the keys in the order the service reads them', () => {
    expect(Object.keys(learnItem(input())!)).toEqual([
      'surface', 'before', 'after', 'source', 'left', 'right', 'how', 'mode', 'dict_version', 'tokenizer',
    ]);
  });

  it.each<[string, [string, string][], string[]]>([
    ['a full-width digit', [['２０２６年', '普通名詞'], ['の', '格助詞'], ['春', '普通名詞']], ['＊', 'の']],
    ['an ASCII digit', [['1月', '普通名詞'], ['の', '格助詞'], ['春', '普通名詞']], ['＊', 'の']],
    ['a word cut to 8 units', [['ああああいいいいうう', '普通名詞'], ['の', '格助詞'], ['春', '普通名詞']], ['ああああいいいい', 'の']],
    ['a blank neighbour ends the context', [['見出し', '普通名詞'], ['　　', '空白'], ['春', '普通名詞']], []],
  ])('masks the left neighbours: %s', (_, words, left) => {
    const { text, tokens } = tokensOf(words);
    const begin = text.indexOf('春');
    expect(learnItem(input({ analysed: text, tokens, begin, end: begin + 1, before: 'しゅん', after: 'はる' }))?.left).toEqual(left);
  });

  it('masks a neighbour that overlaps a speaker name', () => {
    const { text, tokens } = tokensOf([['太郎', '普通名詞'], ['「', '補助記号'], ['春', '普通名詞']]);
    const names = [{ begin: 0, end: 2 }];
    const made = learnItem(input({ analysed: text, tokens, begin: 3, end: 4, before: 'しゅん', after: 'はる', speakerNames: names }));
    expect(made?.left).toEqual(['＊', '「']);
  });
});

describe('the notice and the sent log', () => {
  it.each<[string, LearnItem, string]>([
    ['with a reading before', item(),
      '直した読みは、辞書の改善のため SoruMika に送られます（例: 大雨 だいう → おおあめ、前後: 月・の・□・で・川）。文全体は送りません。人名・地名と数字は伏せます。設定の「基本」で止められます。'],
    ['without one', item({ before: '', left: [], right: ['＊'] }),
      '直した読みは、辞書の改善のため SoruMika に送られます（例: 大雨 （読みなし） → おおあめ、前後: □・＊）。文全体は送りません。人名・地名と数字は伏せます。設定の「基本」で止められます。'],
  ])('notice %s', (_, made, text) => {
    expect(learnNoticeMessage(made)).toBe(text);
  });

  it.each<[string, string | null, number]>([
    ['nothing stored', null, 0],
    ['not JSON', '{oops', 0],
    ['an object, not a list', '{"surface":"大雨"}', 0],
    ['a list of 250 entries gives the first 200', JSON.stringify(Array.from({ length: 250 }, (_, i) => ({ ...item(), at: String(i) }))), 200],
    ['entries that are not objects are left out', JSON.stringify([null, 3, item(), []]), 1],
  ])('parseSentLog: %s', (_, stored, length) => {
    expect(parseSentLog(stored)).toHaveLength(length);
  });

  it('puts a batch newest first with one time before the older entries, keeping 200', () => {
    const older: SentLogEntry[] = Array.from({ length: 199 }, (_, i) => ({ ...item(), at: `old${i}` }));
    const log = sentLogAfter([item({ surface: '一' }), item({ surface: '二' })], older, 'T');
    expect(log).toHaveLength(200);
    expect(log.slice(0, 3).map((e) => [e.surface, e.at])).toEqual([['二', 'T'], ['一', 'T'], ['大雨', 'old0']]);
    expect(Object.keys(log[0]!).at(-1)).toBe('at');
  });

  it.each<[string, SentLogEntry, string]>([
    ['an entry', { ...item(), at: 'T' }, '大雨: だいう → おおあめ（前後: 月・の・□・で・川）'],
    ['no reading before', { ...item({ before: '', left: [] }), at: 'T' }, '大雨: （読み無し） → おおあめ（前後: □・で・川）'],
    ['a damaged entry', { at: 'T', left: 'x' } as unknown as SentLogEntry, ': （読み無し） → （前後: □）'],
  ])('sent list line: %s', (_, entry, line) => {
    expect(sentEntryText(entry)).toBe(line);
  });
});

describe('token look-up around a correction', () => {
  type Token = { begin: number; end: number; id: number };
  // The reference: the first token in list order, empty tokens left out.
  const reference = (tokens: Token[], key: 'begin' | 'end', at: number) => tokens.find((t) => t[key] === at && t.begin < t.end);
  const list = (spans: [number, number][]): Token[] => spans.map(([begin, end], id) => ({ begin, end, id }));
  /** A tiling of `n` tokens of 1–3 units with an empty token now and then, from a fixed seed. */
  function tiling(n: number, seed: number): Token[] {
    let state = seed;
    const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
    const spans: [number, number][] = [];
    let at = 0;
    for (let k = 0; k < n; k++) {
      if (next() < 0.05) spans.push([at, at]);
      const length = 1 + Math.floor(next() * 3);
      spans.push([at, at + length]);
      at += length;
    }
    return list(spans);
  }
  it.each([
    ['a tiling with empty tokens', tiling(2000, 7)],
    ['a tiling with a gap', list([[0, 2], [2, 3], [5, 7], [7, 7], [7, 9]])],
    ['overlapping tokens (searched from the start)', list([[0, 4], [0, 2], [2, 4], [1, 3], [4, 6]])],
    ['tokens out of order (searched from the start)', list([[4, 6], [0, 2], [2, 4], [2, 2], [6, 8]])],
    ['empty tokens at the same offsets as real ones', list([[0, 0], [0, 2], [2, 2], [2, 5], [5, 5]])],
    ['an empty token inside a real one', list([[0, 2], [1, 1], [2, 3]])],
    ['no tokens', list([])],
  ])('%s: every offset answers as the search from the start', (_, tokens) => {
    const { byBegin, byEnd } = tokenLookup(tokens);
    const last = Math.max(0, ...tokens.map((t) => t.end)) + 2;
    for (let at = -1; at <= last; at++) {
      expect([at, byBegin.get(at)?.id]).toEqual([at, reference(tokens, 'begin', at)?.id]);
      expect([at, byEnd.get(at)?.id]).toEqual([at, reference(tokens, 'end', at)?.id]);
    }
  });
});
