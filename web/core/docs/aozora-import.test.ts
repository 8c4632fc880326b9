import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { ReadingFix } from '../check/check-types';
import { hasRuby, importRuby, isRubyFix, markHeadings, rubyReading, scanRuby, stripFrame } from './aozora-import';
import { realignRubyFix } from './ruby-realign';
import { rubySummary } from './ruby-summary';
import { rubyDocument } from './ruby-document';

const ruby = (begin: number, end: number, reading: string): ReadingFix => ({ begin, end, reading, from: 'ruby' });

describe('rubyReading', () => {
  it.each([
    ['しょくん', 'しょくん'],
    ['  トウキョウエキ　', 'とうきょうえき'],
    ['ラーメン', 'らーめん'],
    ['あ'.repeat(32), 'あ'.repeat(32)],
    ['あ'.repeat(33), null],
    ['', null],
    ['   ', null],
    ['tokyo', null],
    ['ヷ', null],
    ['か な', null],
  ])('%j gives %j', (text, reading) => {
    expect(rubyReading(text)).toBe(reading);
  });
});

describe('importRuby', () => {
  it.each<[string, string, string, ReadingFix[], { bad?: number; notes?: number }]>([
    ['a ruby after kanji', '諸君《しょくん》', '諸君', [ruby(0, 2, 'しょくん')], {}],
    ['no kanji before the mark', 'ひらがな《かな》', 'ひらがな《かな》', [], {}],
    ['a start mark, katakana folded', '｜東京駅《トウキョウエキ》', '東京駅', [ruby(0, 3, 'とうきょうえき')], {}],
    ['a ruby of 33 kana', `漢字《${'か'.repeat(33)}》です`, '漢字です', [], { bad: 1 }],
    ['a ruby of Latin letters', '｜東京《Tokyo》', '東京', [], { bad: 1 }],
    ['two rubies in a row', '漢字《かんじ》仮名《かな》', '漢字仮名', [ruby(0, 2, 'かんじ'), ruby(2, 4, 'かな')], {}],
    ['a run ends at kana', 'この漢字《かんじ》', 'この漢字', [ruby(2, 4, 'かんじ')], {}],
    ['an empty base', '｜《よみ》', '｜《よみ》', [], {}],
    ['a start mark without a ruby', '｜東京と大阪', '｜東京と大阪', [], {}],
    ['a ruby closed on the next line', '東京《とう\nきょう》', '東京《とう\nきょう》', [], {}],
    ['a start mark ruby closed on the next line', '｜東京《とう\nきょう》', '｜東京《とう\nきょう》', [], {}],
    ['a note on its own line', '一\n［＃ここから２字下げ］\n二', '一\n\n二', [], { notes: 1 }],
    ['a note without its closing mark', '一［＃ここから\n］二', '一［＃ここから\n］二', [], {}],
    ['a gaiji note', '※［＃「厂＋萬」、第3水準1-14-84］郷', '郷', [], { notes: 1 }],
    ['the escape of 《 pairs with nothing', '漢※［＃始め二重山括弧、1-1-52］かな》', '漢《かな》', [], {}],
    ['the escapes of 》 and ｜', '※［＃縦線、1-1-35］漢字※［＃終わり二重山括弧、1-1-53］', '｜漢字》', [], {}],
    ['a ruby after a bad one reaches back into its base', '漢字《abc》仮名《かな》', '漢字仮名', [ruby(0, 4, 'かな')], { bad: 1 }],
    ['a ruby on the base of an earlier one stops there', '漢字《かんじ》《かな》', '漢字《かな》', [ruby(0, 2, 'かんじ')], {}],
    ['々 belongs to the run', '人々《ひとびと》', '人々', [ruby(0, 2, 'ひとびと')], {}],
    ['a kanji outside the BMP ends the run', '𠮷野家《よしのや》', '𠮷野家', [ruby(2, 4, 'よしのや')], {}],
  ])('%s', (_, text, out, fixes, counts) => {
    const result = importRuby(text);
    expect(result.text).toBe(out);
    expect(result.fixes).toEqual(fixes);
    expect({ bad: result.bad, notes: result.notes }).toEqual({ bad: counts.bad ?? 0, notes: counts.notes ?? 0 });
  });

  it.each<[string, string, string, ReadingFix[], number]>([
    ['a kana bracket after kanji', '此（こ）の', '此の', [ruby(0, 1, 'こ')], 1],
    ['an ASCII bracket', '此(コ)の', '此の', [ruby(0, 1, 'こ')], 1],
    ['Latin letters', '東京（Tokyo）', '東京（Tokyo）', [], 0],
    ['17 kana', `東京（${'か'.repeat(17)}）`, `東京（${'か'.repeat(17)}）`, [], 0],
    ['16 kana', `東京（${'か'.repeat(16)}）`, '東京', [ruby(0, 2, 'か'.repeat(16))], 1],
    ['no kanji before', 'これ（こ）', 'これ（こ）', [], 0],
  ])('with brackets, %s', (_, text, out, fixes, brackets) => {
    const result = importRuby(text, { brackets: true });
    expect([result.text, result.fixes, result.brackets]).toEqual([out, fixes, brackets]);
  });

  it('leaves brackets alone without the option', () => {
    expect(importRuby('此（こ）の').text).toBe('此（こ）の');
  });

  it('counts a bracket of ヷ as bad and removes it with its text', () => {
    const result = importRuby('此（ヷ）の', { brackets: true });
    expect([result.text, result.fixes, result.bad, result.brackets]).toEqual(['此の', [], 1, 0]);
  });

  it('marks large and medium headings, not small ones', () => {
    expect(importRuby('第一章［＃「第一章」は大見出し］\n本文').text).toBe('# 第一章\n本文');
    const small = importRuby('第一章［＃「第一章」は小見出し］');
    expect([small.text, small.headings, small.notes]).toEqual(['第一章', 0, 1]);
  });

  it.each([
    ['quoted, medium', '［＃８字下げ］一［＃「一」は中見出し］', 1],
    ['quoted with blanks inside the quote', '二［＃「 二 」は大見出し］', 1],
    ['quoted with ruby in the line', '諸君《しょくん》［＃「諸君」は中見出し］', 1],
    ['the quote names another text', '第一章［＃「序」は大見出し］', 0],
    ['start and end notes', '［＃大見出し］第一部［＃大見出し終わり］', 1],
    ['start and end notes of two sizes', '［＃中見出し］第一部［＃大見出し終わり］', 1],
    ['a start note alone', '［＃大見出し］第一部', 0],
    ['a note that holds nothing else', '［＃大見出し］［＃大見出し終わり］', 0],
    ['a window heading', '註［＃「註」は窓大見出し］', 0],
  ])('heading: %s', (_, line, count) => {
    const marked = markHeadings(line, false);
    expect(marked.headings).toBe(count);
    expect(marked.text).toBe(count > 0 ? `# ${line}` : line);
  });

  it('closes a note at the bracket that balances it', () => {
    const text = '本［＃「本ト麟太郎※［＃コト、1-2-24］」の注記付き終わり］文［＃ここで字下げ終わり］';
    const result = scanRuby(text, false);
    expect([result.text, result.notes]).toEqual(['本文', 2]);
  });

  it('closes a note with an unbalanced inner bracket at its first closing bracket', () => {
    const result = scanRuby('一［＃「［」は［括弧］の始め二', false);
    expect([result.text, result.notes]).toEqual(['一の始め二', 1]);
    expect(scanRuby('一［＃「［」は括弧二', false).text).toBe('一［＃「［」は括弧二');
  });

  it.each<[string, string, ReadingFix[], number]>([
    ['と主人はまだ※［＃「言＋墟のつくり」、第4水準2-88-74］《いつ》', 'と主人はまだ《いつ》', [], 1],
    ['ような大気※［＃「陷のつくり＋炎」、第3水準1-87-64］《だいきえん》', 'ような大気', [ruby(3, 5, 'だいきえん')], 1],
    [
      '一日｜御※［＃「飲のへん＋善」、第4水準2-92-71］《ごぜん》',
      '一日御※［＃「飲のへん＋善」、第4水準2-92-71］',
      [ruby(2, '一日御※［＃「飲のへん＋善」、第4水準2-92-71］'.length, 'ごぜん')],
      0,
    ],
    [
      '始終｜※［＃「虫＋車」、第3水準1-91-55］《こおろぎ》',
      '始終※［＃「虫＋車」、第3水準1-91-55］',
      [ruby(2, '始終※［＃「虫＋車」、第3水準1-91-55］'.length, 'こおろぎ')],
      0,
    ],
  ])('a gaiji note before a ruby: %s', (text, out, fixes, notes) => {
    const result = importRuby(text);
    expect([result.text, result.fixes, result.notes]).toEqual([out, fixes, notes]);
  });

  it('takes the frame of an Aozora Bunko file off and says so', () => {
    const text = [
      '題名',
      '作者',
      '',
      '-------------------------------------------------------',
      '【テキスト中に現れる記号について】',
      '《》：ルビ',
      '（例）諸君《しょくん》',
      '-------------------------------------------------------',
      '',
      '諸君《しょくん》、［＃「諸」に傍点］さようなら。',
      '',
      '',
      '底本：「全集」筑摩書房',
      '入力：誰か',
      'このファイルは、インターネットの図書館、青空文庫で作られました。',
      '',
    ].join('\n');
    const result = importRuby(text);
    expect(result.text).toBe('題名\n作者\n\n\n諸君、さようなら。\n');
    expect(result.fixes).toEqual([ruby(8, 10, 'しょくん')]);
    expect(result.frame).toEqual({ legend: true, colophon: true });
    expect(rubySummary(result)).toBe(
      '・ルビ 1 か所を読みにしました・注記 1 か所を取り除きました・青空文庫の記号の説明（冒頭）と底本の情報（末尾）を取り除きました',
    );
  });

  it.each([
    ['no divider pair', 'a\n----------\n【テキスト中に現れる記号について】\nb', false],
    ['the legend title outside the first pair', '----------\nx\n----------\n【テキスト中に現れる記号について】\n----------', false],
    ['a divider with trailing blanks', '----------  \n【テキスト中に現れる記号について】\n----------\r\nbody', true],
    ['nine dashes', '---------\n【テキスト中に現れる記号について】\n---------\nbody', false],
  ])('legend: %s', (_, text, legend) => {
    expect(stripFrame(text).legend).toBe(legend);
  });

  it.each([
    ['a source line without 青空文庫', 'body\n底本：本\n入力：誰か\n', 'body\n底本：本\n入力：誰か\n', false],
    ['only the last source line counts', 'a\n底本：一\n青空文庫\nb\n底本：二\n', 'a\n底本：一\n青空文庫\nb\n底本：二\n', false],
    ['blank lines before it go', 'body\n\n　\n底本：本（青空文庫）', 'body\n', true],
  ])('colophon: %s', (_, text, out, colophon) => {
    expect(stripFrame(text)).toEqual({ text: out, legend: false, colophon });
  });

  it('offers nothing for a frame alone', () => {
    const text = '----------\n【テキスト中に現れる記号について】\n----------\n本文です。\n底本：本\n青空文庫\n';
    expect(hasRuby(text)).toBe(false);
    expect(hasRuby('本文［＃傍点］')).toBe(true);
    expect(hasRuby('漢字《abc》')).toBe(true);
    expect(hasRuby('此（こ）の')).toBe(false);
    expect(hasRuby('此（こ）の', true)).toBe(true);
  });

  it.each([
    [{ fixes: 2, bad: 0, notes: 0, brackets: 0, headings: 0 }, '・ルビ 2 か所を読みにしました'],
    [{ fixes: 0, bad: 0, notes: 0, brackets: 0, headings: 0 }, '・ルビ 0 か所を読みにしました'],
    [
      { fixes: 3, bad: 1, notes: 4, brackets: 2, headings: 5 },
      '・ルビ 3 か所を読みにしました（うち括弧の読みがな 2）・読みにできないルビ 1 か所は記号だけ取り除きました・注記 4 か所を取り除きました・見出し 5 か所を章の区切り（# の行）にしました',
    ],
  ])('summary %j', (counts, summary) => {
    const fixes = Array.from({ length: counts.fixes }, (_, k) => ruby(k, k + 1, 'あ'));
    expect(rubySummary({ ...counts, fixes, frame: { legend: false, colophon: false } })).toBe(summary);
  });

  it.each([
    [{ legend: true, colophon: false }, '・青空文庫の記号の説明（冒頭）を取り除きました'],
    [{ legend: false, colophon: true }, '・青空文庫の底本の情報（末尾）を取り除きました'],
  ])('summary of the frame %j', (frame, tail) => {
    expect(rubySummary({ fixes: [], bad: 0, notes: 0, brackets: 0, headings: 0, frame })).toBe(
      `・ルビ 0 か所を読みにしました${tail}`,
    );
  });

  it('tells ruby fixes by their source', () => {
    expect([isRubyFix(ruby(0, 1, 'あ')), isRubyFix({ begin: 0, end: 1, reading: 'あ' })]).toEqual([true, false]);
  });
});

describe('realignRubyFix', () => {
  const token = (begin: number, surface: string, reading: string) => ({
    begin,
    end: begin + surface.length,
    surface,
    reading,
  });

  it.each<[string, ReadingFix, ReturnType<typeof token>[], ReadingFix | null]>([
    ['a ruby inside a word with kana', ruby(0, 1, 'た'), [token(0, '食べる', 'たべる')], ruby(0, 3, 'たべる')],
    ['a ruby that would split a kanji run', ruby(0, 2, 'とうきょう'), [token(0, '東京駅', 'とうきょうえき')], null],
    ['a ruby on word bounds', ruby(2, 4, 'かんじ'), [token(0, 'この', 'この'), token(2, '漢字', 'かんじ')], ruby(2, 4, 'かんじ')],
    ['no word over it', ruby(5, 6, 'あ'), [token(0, '漢字', 'かんじ')], ruby(5, 6, 'あ')],
    [
      'a ruby across two words',
      ruby(1, 3, 'ぶんしょう'),
      [token(0, 'お文', 'おぶん'), token(2, '章です', 'しょうです')],
      ruby(0, 5, 'おぶんしょうです'),
    ],
    ['kana on both sides', ruby(1, 2, 'み'), [token(0, 'お見せ', 'おみせ')], ruby(0, 3, 'おみせ')],
    ['an empty word reading', ruby(0, 1, 'た'), [token(0, '食べる', '')], null],
    ['a result over 32', ruby(0, 1, 'あ'.repeat(31)), [token(0, '食べる', 'たべる')], null],
  ])('%s', (_, fix, tokens, answer) => {
    expect(realignRubyFix(fix, tokens)).toEqual(answer);
  });
});

// The corpus lives beside the repository (../shared/corpus), read in place.
const corpusDir = join(__dirname, '..', '..', '..', '..', 'shared', 'corpus');
const corpus = readdirSync(corpusDir).filter((name) => name.endsWith('.utf8.txt'));

// A long novel is taken in three times here; a loaded machine must not fail it on time.
const corpusTimeout = 60_000;

describe('Aozora Bunko texts', () => {
  const load = (name: string) => readFileSync(join(corpusDir, name), 'utf8').replace(/\r\n?/g, '\n');

  it('finds the corpus', () => {
    expect(corpus.length).toBeGreaterThanOrEqual(5);
  });

  it.each(corpus)('%s: written back as ruby text and taken in again, the same text and fixes', (name) => {
    const first = importRuby(load(name));
    expect(first.fixes.length).toBeGreaterThan(0);
    expect(first.frame.legend).toBe(true);
    const written = rubyDocument(first.text, first.fixes.filter(isRubyFix), [], 'aozora', 'decided');
    const again = importRuby(written);
    expect(again.text).toBe(first.text);
    expect(again.fixes).toEqual(first.fixes);
    expect([again.bad, again.notes, again.headings]).toEqual([0, 0, 0]);
  }, corpusTimeout);

  it('吾輩は猫である: the gaiji notes before a ruby', () => {
    const result = importRuby(load('wagahaiwa_nekodearu.utf8.txt'));
    // with "｜" the note stays inside the base; without it the note goes and the ruby falls on
    // the kanji before it, or stays as text where there is none
    const overNotes = result.fixes.filter((f) => result.text.slice(f.begin, f.end).includes('※［＃'));
    expect(overNotes.map((f) => f.reading)).toEqual(['ごぜん', 'こおろぎ', 'だいきえん']);
    expect(result.text).toContain('主人はまだ《いつ》');
    expect(result.text).toContain('餅菓子の《あん》');
    const big = result.fixes
      .filter((f) => f.reading === 'だいきえん')
      .map((f) => result.text.slice(f.begin, f.end))
      .filter((base) => base !== '大気焔');
    expect(big).toEqual(['大気', '大気', '大気※［＃「陷のつくり＋炎」、第3水準1-87-64］']);
  }, corpusTimeout);
});
