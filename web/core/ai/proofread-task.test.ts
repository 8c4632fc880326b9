import { describe, expect, it } from 'vitest';
import {
  okuriganaFits,
  proofreadBody,
  proofreadInput,
  proofreadInstructions,
  proofreadIssues,
  rubyText,
  validateIssues,
  type ProofWord,
} from './proofread-task';
import { rangeBody, rangeContext, rangeInput, rangeReading } from './range-task';

// 数日後に他の本を行く: 数 日 後 に 他 の 本 を 行く
const text = '数日後に他の本を行く';
const words: ProofWord[] = [
  { begin: 0, end: 1, reading: 'すう' },
  { begin: 1, end: 2, reading: 'にち' },
  { begin: 2, end: 3, reading: 'ご' },
  { begin: 4, end: 5, reading: 'た' },
  { begin: 6, end: 7, reading: 'ほん' },
  { begin: 8, end: 10, reading: 'いく' },
];
const issue = (from: unknown, to: unknown, reading: unknown, kind: unknown = '読み違い', note: unknown = '') => ({ from, to, reading, kind, note });

describe('rubyText and the proofreading input', () => {
  it.each<[string, ProofWord[], string]>([
    ['numbers every word and gives its reading', [{ begin: 0, end: 2, reading: 'きょう' }, { begin: 3, end: 5, reading: 'はれ' }], '［1］今日《きょう》は［2］晴れ《はれ》'],
    ['a word without a reading gets ？', [{ begin: 0, end: 2, reading: 'きょう' }, { begin: 3, end: 5, reading: '' }], '［1］今日《きょう》は［2］晴れ《？》'],
    ['no words leave the text as it is', [], '今日は晴れ'],
  ])('%s', (_name, list, expected) => {
    expect(rubyText('今日は晴れ', list)).toBe(expected);
  });

  it('writes the domain line before the paragraph', () => {
    expect(proofreadInput('今日は晴れ', [{ begin: 0, end: 2, reading: 'きょう' }], '気象')).toBe(
      'この原稿の分野: 気象\n\n段落:\n［1］今日《きょう》は晴れ',
    );
    expect(proofreadInstructions).toHaveLength(1331);
    const body = proofreadBody('gpt-6-luna', { text: '今日', readings: [] });
    expect([body.max_output_tokens, body.text.format.name, body.reasoning.effort]).toEqual([8192, 'proofread', 'none']);
  });
});

describe('validateIssues', () => {
  it.each<[string, unknown, string | null]>([
    ['not an object', 'x', 'shape'],
    ['a fractional word number', issue(1.5, 2, 'すう'), 'shape'],
    ['a kind outside the six', issue(1, 1, 'かず', '誤字'), 'shape'],
    ['a note that is no string', issue(1, 1, 'かず', '読み違い', 3), 'shape'],
    ['word number 0', issue(0, 1, 'かず'), 'range'],
    ['to before from', issue(3, 2, 'かず'), 'range'],
    ['beyond the last word', issue(6, 7, 'かず'), 'range'],
    ['katakana in the answer', issue(1, 1, 'カズ'), 'reading'],
    ['a reading of 33 letters', issue(1, 1, 'あ'.repeat(33)), 'reading'],
    ['the same reading as now', issue(6, 6, 'いく'), 'same'],
    ['a reading that drops the okurigana', issue(6, 6, 'いった'), 'okurigana'],
    ['a word range of three words', issue(1, 3, 'すうじつご', '区切り'), null],
  ])('%s', (_name, raw, reason) => {
    const { issues, dropped } = validateIssues([raw], text, words);
    if (reason === null) {
      expect(dropped).toEqual({});
      expect(issues).toEqual([{ begin: 0, end: 3, surface: '数日後', current: 'すうにちご', suggested: 'すうじつご', kind: '区切り', note: '' }]);
    } else {
      expect(issues).toEqual([]);
      expect(dropped).toEqual({ [reason]: 1 });
    }
  });

  it('drops a span with a kanji between two words that belongs to no word', () => {
    const apart: ProofWord[] = [{ begin: 0, end: 1, reading: 'ひがし' }, { begin: 2, end: 3, reading: 'みなみ' }];
    expect(validateIssues([issue(1, 2, 'とうざいなん')], '東西南', apart)).toEqual({ issues: [], dropped: { gap: 1 } });
  });

  it('drops an overlap with an issue taken earlier, and still takes a later one', () => {
    const { issues, dropped } = validateIssues([issue(1, 2, 'すうじつ'), issue(2, 3, 'じつご'), issue(4, 4, 'ほか')], text, words);
    expect(issues.map((i) => i.surface)).toEqual(['数日', '他']);
    expect(dropped).toEqual({ overlap: 1 });
  });

  it('lets katakana between words into the current reading, and a word without a reading makes it empty', () => {
    const kana: ProofWord[] = [{ begin: 0, end: 1, reading: 'ひ' }, { begin: 2, end: 3, reading: '' }];
    expect(validateIssues([issue(1, 2, 'ひのき')], '日ノ木', kana).issues[0]?.current).toBe('');
    const read: ProofWord[] = [{ begin: 0, end: 1, reading: 'ひ' }, { begin: 2, end: 3, reading: 'き' }];
    expect(validateIssues([issue(1, 2, 'ひのこ')], '日ノ木', read).issues[0]?.current).toBe('ひのき');
    // With no current reading, a long-vowel spelling is not "the same".
    expect(validateIssues([issue(2, 2, 'きー')], '日ノ木', kana).issues).toHaveLength(1);
  });

  it('takes twenty, counts the rest as too many and checks the shape first; sorts by begin', () => {
    const many = Array.from({ length: 26 }, (_, i) => ({ begin: i, end: i + 1, reading: 'あ' }));
    const raw = [...many.slice(0, 25).map((_, i) => issue(25 - i, 25 - i, 'か')), issue(26, 26, 'か', 'x')];
    const { issues, dropped } = validateIssues(raw, '漢'.repeat(26), many);
    expect(issues).toHaveLength(20);
    expect(issues.map((i) => i.begin)).toEqual([...Array(20).keys()].map((i) => i + 5));
    expect(dropped).toEqual({ too_many: 5, shape: 1 });
  });

  it.each([[40, 40], [41, 0]])('a note of %i characters keeps %i', (length, kept) => {
    const note = '𠮷'.repeat(length);
    const [taken] = validateIssues([issue(4, 4, 'ほか', '読み違い', note)], text, words).issues;
    expect([...(taken?.note ?? '')]).toHaveLength(kept);
  });

  it('reads the issues of an answer, and nothing from a malformed one', () => {
    expect(proofreadIssues({ issues: [issue(4, 4, 'ほか')] }, text, words).issues).toHaveLength(1);
    expect(proofreadIssues({ issues: 'x' }, text, words)).toEqual({ issues: [], dropped: {} });
    expect(proofreadIssues(null, text, words)).toEqual({ issues: [], dropped: {} });
  });
});

describe('okuriganaFits', () => {
  it.each<[string, string, boolean]>([
    ['行く', 'いく', true],
    ['行く', 'いった', false],
    ['行く', 'く', false],
    ['取り扱い', 'とりあつかい', true],
    ['カタカナ', 'かたかな', true],
    ['カタカナ', 'かたかなの', false],
    ['お茶', 'おちゃ', true],
    ['.*', 'なにか', true],
  ])('%s → %s', (surface, reading, fits) => {
    expect(okuriganaFits(surface, reading)).toBe(fits);
  });
});

describe('the range question', () => {
  it('marks the span and reads only a clean hiragana answer', () => {
    expect(rangeInput({ paragraph: '今日は晴れ', begin: 0, end: 2 })).toBe('段落:\n【今日】は晴れ');
    expect(rangeBody('gpt-6-astra', { paragraph: 'a', begin: 0, end: 1 }).max_output_tokens).toBe(1024);
  });

  it.each<[unknown, string | null]>([
    [{ reading: ' かきくけこ ' }, 'かきくけこ'],
    [{ reading: '' }, null],
    [{ reading: 'カキ' }, null],
    [{ reading: 'あ'.repeat(33) }, null],
    [{ reading: 'とーきょー' }, 'とーきょー'],
    [{ reading: 3 }, null],
    ['かき', null],
  ])('%j', (value, expected) => {
    expect(rangeReading(value)).toBe(expected);
  });
});

describe('rangeContext', () => {
  it.each<[string, string, number, number, number, { text: string; begin: number; end: number }]>([
    ['the line holding the selection', '前の行\n今日は晴れ\n次の行', 4, 6, 2000, { text: '今日は晴れ', begin: 0, end: 2 }],
    ['both lines of a selection across a line feed', '一行目\n二行目', 2, 5, 2000, { text: '一行目\n二行目', begin: 2, end: 5 }],
    ['a window centred on the selection', 'あいうえおかきくけこ', 4, 6, 6, { text: 'うえおかきく', begin: 2, end: 4 }],
    ['a window cut short at the line end is not moved back', 'あいうえおかきくけこ', 8, 10, 6, { text: 'きくけこ', begin: 2, end: 4 }],
  ])('%s', (_name, text, begin, end, limit, expected) => {
    expect(rangeContext(text, begin, end, limit)).toEqual(expected);
  });

  it('never starts or ends inside a surrogate pair', () => {
    const text = '𠮷'.repeat(10) + '今日' + '𠮷'.repeat(10);
    for (let limit = 4; limit < 12; limit++) {
      const { text: sent, begin, end } = rangeContext(text, 20, 22, limit);
      expect(sent).not.toMatch(/^[\udc00-\udfff]|[\ud800-\udbff]$/);
      expect(sent.length).toBeLessThanOrEqual(limit);
      expect(sent.slice(begin, end)).toBe('今日');
    }
  });
});
