import { describe, expect, it } from 'vitest';
import type { ImportProblem, UserEntry } from './dict-types';
import { parseDictCsv } from './dict-csv';
import { conflictQuestion, importedMessage, mergeSummary, newDictSummary, problemsText } from './import-texts';

const problem = (line: number, reason = '候補は 2〜8 個です'): ImportProblem => ({ line, reason });

describe('problemsText', () => {
  it.each([
    ['no problems', [], ''],
    ['a whole-file problem shows only its reason', [problem(0, 'JSON ではありません')], '。読み込めなかった行 — JSON ではありません'],
    ['five problems, all shown', [1, 2, 3, 4, 5].map((l) => problem(l)),
      `。読み込めなかった行 — ${[1, 2, 3, 4, 5].map((l) => `${l} 行目: 候補は 2〜8 個です`).join('、')}`],
    ['six problems tell of one more', [1, 2, 3, 4, 5, 6].map((l) => problem(l)),
      `。読み込めなかった行 — ${[1, 2, 3, 4, 5].map((l) => `${l} 行目: 候補は 2〜8 個です`).join('、')} ほか 1 行`],
  ])('%s', (_, problems, text) => {
    expect(problemsText(problems)).toBe(text);
  });

  it('ten bad lines of a CSV file: five shown, five others told', () => {
    const csv = Array.from({ length: 10 }, (_, i) => `語${i},`).join('\n');
    const { problems } = parseDictCsv(csv);
    expect(importedMessage('医学', newDictSummary(0), problems)).toBe(
      `読み込みました（医学 に 0 語。読み込めなかった行 — ${[1, 2, 3, 4, 5].map((l) => `${l} 行目: 候補は 2〜8 個です`).join('、')} ほか 5 行）`,
    );
  });
});

describe('mergeSummary', () => {
  const diff = { added: [{ surface: 'a', fixed: 'あ' }], conflicts: [], same: 3 };
  it.each([
    [true, '追加 1・置き換え 0・同じ 3'],
    [false, '追加 1・今のまま 0・同じ 3'],
  ])('replaced %s', (replaced, text) => {
    expect(mergeSummary(diff, replaced)).toBe(text);
  });
});

describe('conflictQuestion', () => {
  const pair = (i: number) => ({
    now: { surface: `語${i}`, fixed: 'いま' } as UserEntry,
    incoming: { surface: `語${i}`, candidates: ['あ', 'い'] } as UserEntry,
  });
  it.each([
    ['two conflicts', 2, ['語0: 今 いま → 読み込む あ・い', '語1: 今 いま → 読み込む あ・い']],
    ['seven conflicts show five and the rest', 7, [0, 1, 2, 3, 4].map((i) => `語${i}: 今 いま → 読み込む あ・い`).concat('ほか 2 語')],
  ])('%s', (_, count, lines) => {
    const conflicts = Array.from({ length: count }, (_, i) => pair(i));
    expect(conflictQuestion('医学', conflicts)).toBe(
      [`「医学」に、同じ表記で読みが違う語が ${count} 語あります。`, ...lines, '',
        '「今の読みのまま」なら、その語だけ読み込まず、ほかの語は読み込みます。'].join('\n'),
    );
  });
});
