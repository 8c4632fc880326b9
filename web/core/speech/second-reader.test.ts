import { describe, expect, it, vi } from 'vitest';
import type { AnalysisToken, Span } from '../check/check-types';
import { kanaContext, longVowelVariants, moraText, secondReading, undecidedWords, type HeardCache } from './second-reader';

/** Tokens laid end to end over the text, each [surface, reading]. */
function tokens(...parts: [string, string][]): AnalysisToken[] {
  let at = 0;
  return parts.map(([surface, reading], index) => {
    const token = { index, surface, begin: at, end: at + surface.length, reading, reading_raw: '', pos: [], dictionary_form: surface, is_oov: false };
    at += surface.length;
    return token;
  });
}
const phrases = (katakana: string) => [{ moras: [...katakana].map((text) => ({ text })) }];

describe('longVowelVariants', () => {
  it.each<[string, string[]]>([
    ['トーキョー', ['とうきょう', 'とうきょお', 'とおきょう', 'とおきょお']],
    ['センセー', ['せんせい', 'せんせえ']],
    ['カーン', ['かあん']],
    ['ンー', ['んー']], // no vowel after ン: the mark stays
    ['ーア', ['ああ']],
    ['スウジツゴ', ['すうじつご']],
  ])('%s', (katakana, expected) => {
    expect(longVowelVariants(katakana)).toEqual(expected);
  });
});

describe('kanaContext', () => {
  it.each<[string, string, number, number, { left: string; right: string }]>([
    ['three hiragana each side at most', 'あいうえ数日後かきくけ', 4, 7, { left: 'いうえ', right: 'かきく' }],
    ['stops at は and へ', 'これは数日後はまだ', 3, 6, { left: '', right: '' }],
    ['stops at katakana and punctuation', 'ア、数日後。', 2, 5, { left: '', right: '' }],
    ['ー is no context', 'ーの数日後', 2, 5, { left: 'の', right: '' }],
  ])('%s', (_name, text, begin, end, expected) => {
    expect(kanaContext(text, begin, end)).toEqual(expected);
  });
});

describe('undecidedWords', () => {
  it('joins adjacent kanji tokens, breaks at kana and leaves taken spans out', () => {
    const list = tokens(['東', 'ひがし'], ['京', 'きょう'], ['の', 'の'], ['数', 'すう'], ['日', 'にち'], ['後', 'ご'], ['猫', 'ねこ']);
    const taken: Span[] = [{ begin: 5, end: 6 }];
    expect(undecidedWords(list, taken)).toEqual([
      { begin: 0, end: 2, reading: 'ひがしきょう' },
      { begin: 3, end: 5, reading: 'すうにち' },
      { begin: 6, end: 7, reading: 'ねこ' },
    ]);
  });

  it('needs a hiragana reading', () => {
    expect(undecidedWords(tokens(['東京', 'トウキョウ'], ['駅', '']), [])).toEqual([]);
  });

  it('reads mora texts in order and skips anything else', () => {
    expect(moraText([{ moras: [{ text: 'ス' }, { text: 'ウ' }] }, null, { moras: 'x' }, { moras: [{ text: 'ゴ' }] }])).toBe('スウゴ');
  });
});

describe('secondReading', () => {
  const text = '数日後に東京へ';
  const list = tokens(['数日後', 'すうにちご'], ['に', 'に'], ['東京', 'とうきょう'], ['へ', 'へ']);

  function engine(answers: Record<string, string | Error>) {
    return {
      accentPhrases: vi.fn(async (probe: string) => {
        const answer = answers[probe];
        if (answer instanceof Error) throw answer;
        return answer === undefined ? [] : phrases(answer);
      }),
    };
  }

  it('finds the words the engine reads otherwise and caches every answer', async () => {
    const heard: HeardCache = new Map();
    const reader = engine({ 数日後に: 'スウジツゴニ', に東京: 'ニトーキョー' });
    const first = await secondReading(text, list, [], { engine: reader, speaker: 3, heard });
    expect(first).toEqual({
      found: [{ begin: 0, end: 3, surface: '数日後', tokenizer: 'すうにちご', voicevox: ['すうじつご'] }],
      engineOk: true,
    });
    // 東京 is heard as とうきょう up to long vowels, so it is no suspect.
    expect(reader.accentPhrases.mock.calls.map(([probe]) => probe)).toEqual(['数日後に', 'に東京']);
    const again = await secondReading(text, list, [], { engine: reader, speaker: 3, heard });
    expect(again).toEqual(first);
    expect(reader.accentPhrases).toHaveBeenCalledTimes(2);
  });

  it('reports each word compared and pauses between words when its slice is used up, even with every answer cached', async () => {
    const heard: HeardCache = new Map();
    const reader = engine({ 数日後に: 'スウジツゴニ', に東京: 'ニトーキョー' });
    const expected = await secondReading(text, list, [], { engine: reader, speaker: 3, heard });
    const counts: [number, number][] = [];
    let pauses = 0;
    const clock = { due: () => true, pause: async () => void pauses++ };
    const again = await secondReading(text, list, [], { engine: reader, speaker: 3, heard, clock, progress: (done, total) => counts.push([done, total]) });
    expect(again).toEqual(expected);
    expect(counts).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
    expect(pauses).toBe(2);
  });

  it('probes the surface alone when the answer does not keep the context', async () => {
    const reader = engine({ 数日後に: 'スウジツゴデ', 数日後: 'スージツゴ' });
    const { found } = await secondReading('数日後に', tokens(['数日後', 'すうにちご'], ['に', 'に']), [], { engine: reader, speaker: 1, heard: new Map() });
    expect(reader.accentPhrases.mock.calls.map(([probe]) => probe)).toEqual(['数日後に', '数日後']);
    expect(found[0]?.voicevox).toEqual(['すうじつご']);
  });

  it('stops probing at the first failure and reports the engine as unreachable', async () => {
    const heard: HeardCache = new Map([['に東京', 'ニトウキョウ']]);
    const reader = engine({ 数日後に: new Error('connection refused') });
    const result = await secondReading(text, list, [], { engine: reader, speaker: 3, heard });
    expect(result).toEqual({ found: [], engineOk: false });
    expect(reader.accentPhrases).toHaveBeenCalledTimes(1);
    expect(heard.has('数日後に')).toBe(false);
  });
});
