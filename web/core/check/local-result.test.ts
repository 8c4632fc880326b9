import { describe, expect, it } from 'vitest';
import type { LocalToken, WordDict } from '../base/bridge-types';
import type { AnalysisToken, ReadingFix } from './check-types';
import { fromLocalTokens, fromLocalTokensInSlices, kanaText, localCheckResult, localCheckResultInSlices, localDictFixes } from './local-result';
import type { SliceClock } from '../base/slices';

/** Local tokens laid end to end over their surfaces, as the analyzer gives them. */
function laid(...parts: [surface: string, pron: string | null, form: string | null, pos?: string][]): LocalToken[] {
  let at = 0;
  return parts.map(([surface, pron, form, pos]) => {
    const token = { surface, pron, form, pos: pos ?? '名詞', begin: at, end: at + surface.length };
    at += surface.length;
    return token;
  });
}
const fix = (begin: number, end: number, reading: string): ReadingFix => ({ begin, end, reading });

describe('fromLocalTokens', () => {
  it.each<[string, LocalToken, Partial<AnalysisToken>]>([
    ['a pronunciation with a katakana form reads the form', laid(['今日', 'キョー', 'キョウ'])[0]!, { reading: 'きょう', reading_raw: 'キョー' }],
    ['no pronunciation gives no reading, whatever the form', laid(['今日', null, 'キョウ'])[0]!, { reading: '', reading_raw: '' }],
    ['a form holding a kanji gives way to the pronunciation', laid(['今日', 'キョー', '今日'])[0]!, { reading: 'きょー' }],
    ['no form reads the pronunciation', laid(['猫', 'ネコ', null])[0]!, { reading: 'ねこ' }],
    ['an unknown word is out of vocabulary', laid(['燚', null, null, 'UNK'])[0]!, { reading: '', is_oov: true }],
  ])('%s', (_name, token, expected) => {
    const [converted] = fromLocalTokens([token]);
    expect(converted).toMatchObject({ ...expected, index: 0, surface: token.surface, dictionary_form: token.surface });
    expect(converted?.pos).toEqual([token.pos, '*', '*', '*']);
  });

  it('numbers the tokens in order and keeps their offsets', () => {
    const tokens = fromLocalTokens(laid(['吾輩', 'ワガハイ', 'ワガハイ'], ['は', 'ワ', 'ハ'], ['猫', 'ネコ', 'ネコ']));
    expect(tokens.map((t) => [t.index, t.begin, t.end])).toEqual([[0, 0, 2], [1, 2, 3], [2, 3, 4]]);
  });
});

describe('localCheckResult', () => {
  // 吾輩は猫である: 吾輩 0–2, は 2–3, 猫 3–4, で 4–5, ある 5–7
  const text = '吾輩は猫である';
  const tokens = fromLocalTokens(
    laid(['吾輩', 'ワガハイ', 'ワガハイ'], ['は', 'ワ', 'ハ'], ['猫', 'ネコ', 'ネコ'], ['で', 'デ', 'デ'], ['ある', 'アル', 'アル']),
  );

  it('makes one local decision per kanji word with a reading', () => {
    const result = localCheckResult(text, tokens, [], []);
    expect(result.decisions.map((d) => [d.site_id, d.surface, d.reading, d.source, d.entry_id])).toEqual([
      ['l1', '吾輩', 'わがはい', 'rule', 'local'],
      ['l2', '猫', 'ねこ', 'rule', 'local'],
    ]);
    expect(result).toMatchObject({ chunks: [], sites: [], degraded: false, warnings: [], tokens });
  });

  it('puts fix decisions in place of the words they overlap and keeps the local numbering', () => {
    const result = localCheckResult(text, tokens, [fix(0, 1, 'われ')], [fix(3, 4, 'びょう')]);
    expect(result.decisions.map((d) => [d.site_id, d.surface, d.source, d.tokenizer_reading, d.changed_from_tokenizer])).toEqual([
      ['f0', '吾', 'override', '', true],
      ['f3', '猫', 'user_fixed', 'ねこ', true],
    ]);
  });

  it('skips the numbers of removed words', () => {
    const result = localCheckResult(text, tokens, [fix(0, 2, 'わがはい')], []);
    expect(result.decisions.map((d) => d.site_id)).toEqual(['f0', 'l2']);
    expect(result.decisions[0]?.changed_from_tokenizer).toBe(false);
  });

  it('never makes a decision for an unknown word', () => {
    const unknown = fromLocalTokens(laid(['燚', null, null, 'UNK'], ['Ｘ', null, null, 'UNK']));
    expect(localCheckResult('燚Ｘ', unknown, [], []).decisions).toEqual([]);
  });
});

/** A clock whose every slice is used up at once; counts the pauses. */
function dueClock(): SliceClock & { pauses: number } {
  const clock = { pauses: 0, due: () => true, pause: async () => void clock.pauses++ };
  return clock;
}

/**
 * A manuscript of `length` units with its local tokens (one or two units each, every fifth
 * without a pronunciation), a user fix every 1,000 units and a dictionary fix every 700 (some of
 * them at the same place as a user fix or a word).
 */
function novel(length: number) {
  const line = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n';
  const text = line.repeat(Math.ceil(length / line.length)).slice(0, length);
  const local: LocalToken[] = [];
  for (let at = 0, n = 0; at < text.length; n++) {
    const end = Math.min(text.length, at + 1 + (n % 2));
    local.push({ surface: text.slice(at, end), pron: n % 5 === 4 ? null : 'ヨミ', form: n % 3 === 0 ? 'ヨミ' : null, pos: '名詞', begin: at, end });
    at = end;
  }
  const fixes: ReadingFix[] = [];
  for (let at = 3; at + 2 <= length; at += 1000) fixes.push(fix(at, at + 2, 'なおし'));
  const dictFixes: ReadingFix[] = [];
  for (let at = 3; at + 1 <= length; at += 700) dictFixes.push(fix(at, at + 1, 'じしょ'));
  return { text, local, fixes, dictFixes };
}

describe('the local result in slices', () => {
  it.each([1_000, 1_000_000])('gives at %i units the tokens and the result the one-go functions give', async (length) => {
    const { text, local, fixes, dictFixes } = novel(length);
    const clock = dueClock();
    const tokens = await fromLocalTokensInSlices(local, clock);
    expect(tokens).toEqual(fromLocalTokens(local));
    const sliced = await localCheckResultInSlices(text, tokens, fixes, dictFixes, clock);
    const whole = localCheckResult(text, tokens, fixes, dictFixes);
    expect(sliced).toEqual(whole);
    expect(whole.decisions.filter((d) => d.source === 'rule').length).toBeGreaterThan(length / 10);
    expect(clock.pauses > 0).toBe(length > 2048);
  });

  // 今日猫犬: tokens 今日 0–2, 猫 2–3, 犬 3–4
  const text = '今日猫犬';
  const tokens = fromLocalTokens(laid(['今日', 'キョー', 'キョウ'], ['猫', 'ネコ', 'ネコ'], ['犬', 'イヌ', 'イヌ']));
  it.each<[string, AnalysisToken[], ReadingFix[], ReadingFix[]]>([
    ['fixes out of order, a user fix and a dictionary fix at one place', tokens, [fix(3, 4, 'けん'), fix(2, 3, 'びょう')], [fix(3, 4, 'いぬ'), fix(0, 1, 'いま')]],
    ['a fix at the place of a word it does not cover', tokens, [fix(2, 2, 'なし')], []],
    ['tokens out of order (the words are sorted with the fixes)', [tokens[2]!, tokens[0]!, tokens[1]!], [fix(2, 3, 'びょう')], []],
  ])('orders the decisions as the one-go result does: %s', async (_name, list, fixes, dictFixes) => {
    const sliced = await localCheckResultInSlices(text, list, fixes, dictFixes, dueClock());
    expect(sliced.decisions).toEqual(localCheckResult(text, list, fixes, dictFixes).decisions);
  });
});

describe('kanaText', () => {
  const text = '今日は猫';
  const tokens = fromLocalTokens(laid(['今日', 'キョー', 'キョウ'], ['は', 'ワ', 'ハ'], ['猫', 'ネコ', 'ネコ']));

  it.each<[string, ReadingFix[], string]>([
    ['speaks the pronunciation with its long-vowel marks', [], 'きょーわねこ'],
    ['a fix wins over the tokens it overlaps', [fix(3, 4, 'びょう')], 'きょーわびょう'],
    ['a fix over part of a word drops the word and leaves its rest as written', [fix(0, 1, 'こん')], 'こん日わねこ'],
  ])('%s', (_name, fixes, expected) => {
    expect(kanaText(text, tokens, fixes)).toBe(expected);
  });

  it('keeps text that no token reads', () => {
    const partial = fromLocalTokens(laid(['今日', 'キョー', 'キョウ']));
    expect(kanaText('今日、晴れ。', partial, [])).toBe('きょー、晴れ。');
  });
});

describe('localDictFixes', () => {
  const dicts: WordDict[] = [{ id: 'mine', name: 'マイ辞書', entries: [{ surface: '猫', fixed: 'びょう' }, { surface: '今', candidates: ['いま', 'こん'] }] }];
  const text = '今日は猫';
  const tokens = fromLocalTokens(laid(['今日', 'キョー', 'キョウ'], ['は', 'ワ', 'ハ'], ['猫', 'ネコ', 'ネコ']));

  it('applies fixed entries on token edges after the user fixes and counts what it cannot use', () => {
    const user = [fix(0, 2, 'こんにち')];
    expect(localDictFixes(text, dicts, ['mine'], user, tokens)).toEqual({
      dict: [fix(3, 4, 'びょう')],
      all: [...user, fix(3, 4, 'びょう')],
      candidates: 1,
      misaligned: 0,
    });
  });

  it('leaves a disabled dictionary out', () => {
    expect(localDictFixes(text, dicts, [], [], tokens).dict).toEqual([]);
  });
});
