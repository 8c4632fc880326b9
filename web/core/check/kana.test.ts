import { describe, expect, it } from 'vitest';
import { alignRuby, isReading, rubySplit, soundKey, spanReading, toHiragana, toKatakana, vowelOf } from './kana';

describe('kana helpers', () => {
  it.each([
    // folding
    ['toKatakana', toKatakana, ['ぁかゖ ゝー漢a'], 'ァカヶ ゝー漢a'],
    ['toHiragana', toHiragana, ['ァカヶヷヺー・ヽ'], 'ぁかゖヷヺー・ヽ'],
    ['toHiragana of plain text', toHiragana, ['今日は'], '今日は'],
    // readings
    ['isReading of hiragana with ー', isReading, ['らーめん'], true],
    ['isReading of 32 hiragana', isReading, ['あ'.repeat(32)], true],
    ['isReading of ゖ', isReading, ['ゖ'], true],
    ['isReading of the empty text', isReading, [''], false],
    ['isReading of 33 hiragana', isReading, ['あ'.repeat(33)], false],
    ['isReading of katakana', isReading, ['カタカナ'], false],
    ['isReading with a space', isReading, ['きょう は'], false],
    ['isReading with a line feed at the end', isReading, ['きょう\n'], false],
    // vowel rows
    ['vowelOf カ', vowelOf, ['カ'], 'a'],
    ['vowelOf ヂ', vowelOf, ['ヂ'], 'i'],
    ['vowelOf ヴ', vowelOf, ['ヴ'], 'u'],
    ['vowelOf ペ', vowelOf, ['ペ'], 'e'],
    ['vowelOf ョ', vowelOf, ['ョ'], 'o'],
    ['vowelOf the empty text', vowelOf, [''], 'a'],
    ['vowelOf ン', vowelOf, ['ン'], null],
    ['vowelOf a hiragana letter', vowelOf, ['か'], null],
    // sound keys
    ['soundKey of とうきょう', soundKey, ['とうきょう'], 'トオキョオ'],
    ['soundKey of トーキョー', soundKey, ['トーキョー'], 'トオキョオ'],
    ['soundKey of せんせい', soundKey, ['せんせい'], 'センセエ'],
    ['soundKey of センセー', soundKey, ['センセー'], 'センセエ'],
    ['soundKey of a leading ー', soundKey, ['ーあ'], 'アア'],
    ['soundKey of ー after ン and ッ', soundKey, ['んーっー'], 'ンッ'],
    ['soundKey of ヲ', soundKey, ['を'], 'オ'],
    // alignment
    ['alignRuby of 取り扱い', alignRuby, ['取り扱い', 'とりあつかい'], [
      { text: '取', han: true, rt: 'と' },
      { text: 'り', han: false, rt: 'り' },
      { text: '扱', han: true, rt: 'あつか' },
      { text: 'い', han: false, rt: 'い' },
    ]],
    ['alignRuby with katakana in the surface', alignRuby, ['お茶ノ水', 'おちゃのみず'], [
      { text: 'お', han: false, rt: 'お' },
      { text: '茶', han: true, rt: 'ちゃ' },
      { text: 'ノ', han: false, rt: 'の' },
      { text: '水', han: true, rt: 'みず' },
    ]],
    ['alignRuby with 々 and ヶ as kanji', alignRuby, ['時々ヶ', 'ときどきか'], [{ text: '時々ヶ', han: true, rt: 'ときどきか' }]],
    ['alignRuby of an astral kanji', alignRuby, ['𠮷野', 'よしの'], [{ text: '𠮷野', han: true, rt: 'よしの' }]],
    ['alignRuby with a Latin run', alignRuby, ['IT化', 'あいてぃーか'], null],
    ['alignRuby when the kana do not occur', alignRuby, ['取り扱い', 'とりあつかう'], null],
    ['alignRuby when a kanji run would take nothing', alignRuby, ['取り扱い', 'りあつかい'], null],
    // parts of a word
    ['spanReading over 扱い', spanReading, ['取り扱い', 'とりあつかい', 2, 4], 'あつかい'],
    ['spanReading over り扱', spanReading, ['取り扱い', 'とりあつかい', 1, 3], 'りあつか'],
    ['spanReading over 取', spanReading, ['取り扱い', 'とりあつかい', 0, 1], 'と'],
    ['spanReading over nothing', spanReading, ['取り扱い', 'とりあつかい', 2, 2], ''],
    ['spanReading over part of a kana run', spanReading, ['食べもの', 'たべもの', 2, 3], 'も'],
    ['spanReading over part of a katakana run', spanReading, ['お茶ノミ', 'おちゃのみ', 3, 4], 'み'],
    ['spanReading cutting a kanji run', spanReading, ['今日', 'きょう', 0, 1], null],
    ['spanReading without an alignment', spanReading, ['取り扱い', 'とりあつかう', 0, 1], null],
    // ruby pieces
    ['rubySplit of 取り扱い', rubySplit, ['取り扱い', 'とりあつかい'], [
      { base: '取', rt: 'と' },
      { base: 'り' },
      { base: '扱', rt: 'あつか' },
      { base: 'い' },
    ]],
    ['rubySplit of one kanji run', rubySplit, ['今日', 'きょう'], [{ base: '今日', rt: 'きょう' }]],
    ['rubySplit with a Latin run', rubySplit, ['IT化', 'あいてぃーか'], [{ base: 'IT化', rt: 'あいてぃーか' }]],
    ['rubySplit when the kana differ', rubySplit, ['取り扱い', 'とりあつかう'], [{ base: '取り扱い', rt: 'とりあつかう' }]],
    ['rubySplit of 送り仮名', rubySplit, ['送り仮名', 'おくりがな'], [{ base: '送', rt: 'おく' }, { base: 'り' }, { base: '仮名', rt: 'がな' }]],
    ['rubySplit without kanji', rubySplit, ['ひらがな', 'ひらがな'], [{ base: 'ひらがな' }]],
    ['rubySplit with an empty reading', rubySplit, ['漢字', ''], [{ base: '漢字' }]],
  ] as [string, (...args: never[]) => unknown, unknown[], unknown][])('%s', (_, helper, args, expected) => {
    expect(helper(...(args as never[]))).toEqual(expected);
  });

  it.each([
    ['ちぢむ', 'ちじむ', true],
    ['ずつ', 'づつ', true],
    ['おう', 'おお', true],
    ['おう', 'オー', true],
    ['ゆうき', 'ユーキ', true],
    ['ええ', 'えい', true],
    ['けいさつ', 'ケーサツ', true],
    ['かい', 'かえ', false],
    ['いう', 'いお', false],
    ['おばあさん', 'おばさん', false],
  ])('soundKey of %s and %s are the same: %s', (a, b, same) => {
    expect(soundKey(a) === soundKey(b)).toBe(same);
  });
});
