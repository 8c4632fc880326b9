import { describe, expect, it } from 'vitest';
import { dictToCsv, parseDictCsv, splitCsvLine } from './dict-csv';
import type { ImportProblem, UserEntry } from './dict-types';

describe('splitCsvLine', () => {
  it.each([
    ['plain fields, trimmed', ' 寒気 , さむけ ', ['寒気', 'さむけ']],
    ['a quoted field with a comma', '"東京,大阪",とうきょう', ['東京,大阪', 'とうきょう']],
    ['doubled quotes stand for one', '"彼は""猫""",ねこ', ['彼は"猫"', 'ねこ']],
    ['an unclosed quote runs to the end of the line', '"寒気,さむけ', ['寒気,さむけ']],
    ['text after the closing quote is dropped', '"寒気"だよ,さむけ', ['寒気', 'さむけ']],
    ['text after the closing quote with no comma ends the line', '"寒気" だよ', ['寒気']],
    ['spaces before a quote are skipped', '寒気,  "さむけ"', ['寒気', 'さむけ']],
    ['a trailing comma gives an empty last field', '寒気,さむけ,', ['寒気', 'さむけ', '']],
    ['an empty line is one empty field', '', ['']],
    ['a lone comma is two empty fields', ',', ['', '']],
    ['a quoted empty field', '"",さむけ', ['', 'さむけ']],
    ['a quote inside an unquoted field is kept', '寒"気,さむけ', ['寒"気', 'さむけ']],
  ])('%s', (_, line, fields) => {
    expect(splitCsvLine(line)).toEqual(fields);
  });
});

const entry = (surface: string, readings: string[]): UserEntry =>
  readings.length === 1 ? { surface, fixed: readings[0] as string } : { surface, candidates: readings };

describe('parseDictCsv', () => {
  it.each<[string, string, UserEntry[], ImportProblem[]]>([
    ['the header on line 1 is skipped', '表記,読み\n寒気,さむけ\n', [entry('寒気', ['さむけ'])], []],
    ['a header after a comment line is a word and fails', '# 辞書\n表記,読み\n',
      [], [{ line: 2, reason: '読みはひらがな 32 字までです' }]],
    ['comments and blank lines are skipped, lines still counted', '\n# a,b\n  \n寒気,さむけ|かんき\nx\n',
      [entry('寒気', ['さむけ', 'かんき'])], [{ line: 5, reason: '「表記,読み」の形ではありません' }]],
    ['a leading byte-order mark before the header', '\ufeff表記,読み\n寒気,さむけ', [entry('寒気', ['さむけ'])], []],
    ['CR LF ends', '表記,読み\r\n寒気,さむけ\r\nx\r\n', [entry('寒気', ['さむけ'])],
      [{ line: 3, reason: '「表記,読み」の形ではありません' }]],
    ['lone CR ends', '表記,読み\r寒気,さむけ\rx\r', [entry('寒気', ['さむけ'])],
      [{ line: 3, reason: '「表記,読み」の形ではありません' }]],
    ['katakana readings are folded, ヴ ヵ ヶ included', '語,ヴァイオリン|ヵヶー\n',
      [entry('語', ['ゔぁいおりん', 'ゕゖー'])], []],
    ['one reading and a bar is a fixed reading', '寒気,さむけ|\n', [entry('寒気', ['さむけ'])], []],
    ['readings are trimmed and empty ones dropped', '寒気, さむけ | | かんき \n', [entry('寒気', ['さむけ', 'かんき'])], []],
    ['a third field is ignored', '寒気,さむけ,メモ\n', [entry('寒気', ['さむけ'])], []],
    ['a quoted surface with a comma', '"東京,大阪",とうきょうおおさか\n', [entry('東京,大阪', ['とうきょうおおさか'])], []],
    ['a repeated surface keeps its first place with the later readings',
      '寒気,さむけ\n今日,きょう\n寒気,かんき|さむけ\n',
      [entry('寒気', ['かんき', 'さむけ']), entry('今日', ['きょう'])], []],
    ['an empty readings field', '寒気,\n', [], [{ line: 1, reason: '候補は 2〜8 個です' }]],
    ['an empty surface', ',さむけ\n', [], [{ line: 1, reason: '表記は 1〜16 字です' }]],
    ['a reading that is not hiragana', '寒気,samuke\n', [], [{ line: 1, reason: '読みはひらがな 32 字までです' }]],
    ['a repeated candidate', '寒気,さむけ|サムケ\n', [], [{ line: 1, reason: '同じ候補が 2 つあります' }]],
    ['a word of 17 characters', `${'字'.repeat(17)},じ\n`, [], [{ line: 1, reason: '表記は 1〜16 字です' }]],
    ['nothing at all', '', [], []],
  ])('%s', (_, text, entries, problems) => {
    expect(parseDictCsv(text)).toEqual({ entries, problems, name: null });
  });
});

describe('dictToCsv', () => {
  it.each<[string, UserEntry[], string]>([
    ['a fixed reading and candidates', [entry('寒気', ['さむけ']), entry('今日', ['きょう', 'こんにち'])],
      '表記,読み\n寒気,さむけ\n今日,きょう|こんにち\n'],
    ['a surface with a comma, a quote or a line feed is quoted', [entry('a,b', ['あ']), entry('"猫"', ['ねこ']), entry('改\n行', ['かいぎょう'])],
      '表記,読み\n"a,b",あ\n"""猫""",ねこ\n"改\n行",かいぎょう\n'],
    ['no entries: the header and an empty line', [], '表記,読み\n\n'],
  ])('%s', (_, entries, csv) => {
    expect(dictToCsv(entries)).toBe(csv);
  });
});
