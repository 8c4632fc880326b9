import { describe, expect, it } from 'vitest';
import { dictToJson, parseDictJson } from './dict-json';
import type { ImportProblem, UserEntry } from './dict-types';

describe('parseDictJson', () => {
  it.each<[string, string, UserEntry[], ImportProblem[], string | null]>([
    ['an exported dictionary', '{"name":"医学","entries":[{"surface":"寒気","fixed":"さむけ"}]}',
      [{ surface: '寒気', fixed: 'さむけ' }], [], '医学'],
    ['a bare array has no name', '[{"surface":"寒気","fixed":"さむけ"}]', [{ surface: '寒気', fixed: 'さむけ' }], [], null],
    ['a name that is not text is none', '{"name":3,"entries":[]}', [], [], null],
    ['an empty name is a name', '{"name":"","entries":[]}', [], [], ''],
    ['a byte-order mark, CR LF and CR between the values', '\ufeff{\r\n"entries":\r[{"surface":"寒気","fixed":"さむけ"}]}',
      [{ surface: '寒気', fixed: 'さむけ' }], [], null],
    ['katakana is folded, ヴ ヵ ヶ included', '[{"surface":"語","fixed":"ヴヵヶー"},{"surface":"猫","candidates":["ネコ","ビョウ"]}]',
      [{ surface: '語', fixed: 'ゔゕゖー' }, { surface: '猫', candidates: ['ねこ', 'びょう'] }], [], null],
    ['fixed null with a candidates array is a candidates entry', '[{"surface":"猫","fixed":null,"candidates":["ねこ","びょう"]}]',
      [{ surface: '猫', candidates: ['ねこ', 'びょう'] }], [], null],
    ['fixed and candidates together', '[{"surface":"猫","fixed":"ねこ","candidates":["ねこ","びょう"]}]',
      [], [{ line: 1, reason: '語の形が違います' }], null],
    ['fixed and candidates null', '[{"surface":"猫","fixed":"ねこ","candidates":null}]',
      [], [{ line: 1, reason: '語の形が違います' }], null],
    ['fixed null and no candidates', '[{"surface":"猫","fixed":null}]', [], [{ line: 1, reason: '語の形が違います' }], null],
    ['items that are not words, by their place', '[1,null,{"surface":2,"fixed":"に"},{"surface":"猫","candidates":["ねこ",1]}]',
      [], [1, 2, 3, 4].map((line) => ({ line, reason: '語の形が違います' })), null],
    ['readings are not trimmed', '[{"surface":"猫","fixed":" ねこ"}]', [], [{ line: 1, reason: '読みはひらがな 32 字までです' }], null],
    ['empty readings are not dropped', '[{"surface":"猫","candidates":["ねこ","","びょう"]}]',
      [], [{ line: 1, reason: '読みはひらがな 32 字までです' }], null],
    ['a repeated surface keeps its first place with the later readings',
      '[{"surface":"寒気","fixed":"さむけ"},{"surface":"今日","fixed":"きょう"},{"surface":"寒気","fixed":"かんき"}]',
      [{ surface: '寒気', fixed: 'かんき' }, { surface: '今日', fixed: 'きょう' }], [], null],
    ['a repeated candidate', '[{"surface":"猫","candidates":["ねこ","ネコ"]}]', [], [{ line: 1, reason: '同じ候補が 2 つあります' }], null],
    ['not JSON', '{"entries":', [], [{ line: 0, reason: 'JSON ではありません' }], null],
    ['no list of words', '{"name":"医学","entries":{}}', [], [{ line: 0, reason: '語の一覧がありません' }], null],
    ['a bare text', '"寒気"', [], [{ line: 0, reason: '語の一覧がありません' }], null],
  ])('%s', (_, text, entries, problems, name) => {
    expect(parseDictJson(text)).toEqual({ entries, problems, name });
  });
});

describe('dictToJson', () => {
  it('writes the name and the entries pretty-printed with a final line feed, without id', () => {
    const json = dictToJson({
      id: 'd_00000a',
      name: '医学',
      entries: [{ surface: '寒気', fixed: 'さむけ' }, { surface: '猫', candidates: ['ねこ', 'びょう'] }],
    });
    expect(json).toBe(
      '{\n  "name": "医学",\n  "entries": [\n    {\n      "surface": "寒気",\n      "fixed": "さむけ"\n    },\n' +
        '    {\n      "surface": "猫",\n      "candidates": [\n        "ねこ",\n        "びょう"\n      ]\n    }\n  ]\n}\n',
    );
  });
});
