import { describe, expect, it, vi } from 'vitest';
import type { Choice } from '../shell/dialogs';
import { askFixedOrCandidates, serviceReadings } from './ask-entry';

function parts(answer: unknown, choice: Choice = 'ok', local = false) {
  return {
    isLocal: () => local,
    candidates: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    choiceDialog: vi.fn(async () => choice),
  };
}

describe('serviceReadings', () => {
  it.each([
    [{ readings: ['きょう', 'こんにち', 'きょう', 'コンニチ', 'けふ ', '', 7, 'ー'] }, ['きょう', 'こんにち', 'ー']],
    [{ readings: 'きょう' }, []],
    [null, []],
    [['きょう', 'こんにち'], []],
  ])('keeps the kana readings of %j once each', (answer, expected) => {
    expect(serviceReadings(answer)).toEqual(expected);
  });
});

describe('askFixedOrCandidates', () => {
  it('on the local road answers the fixed entry without asking the service', async () => {
    const p = parts({ readings: ['きょう', 'こんにち'] }, 'ok', true);
    await expect(askFixedOrCandidates(p, '今日', 'きょう')).resolves.toEqual({ surface: '今日', fixed: 'きょう' });
    expect(p.candidates).not.toHaveBeenCalled();
    expect(p.choiceDialog).not.toHaveBeenCalled();
  });

  it.each([
    ['a failed request', new Error('つながりません')],
    ['one usable reading', { readings: ['きょう', 'キョウ', 'kyou'] }],
  ])('with %s learns the reading as fixed without asking', async (_, answer) => {
    const p = parts(answer);
    await expect(askFixedOrCandidates(p, '今日', 'けふ')).resolves.toEqual({ surface: '今日', fixed: 'けふ' });
    expect(p.candidates).toHaveBeenCalledWith('今日');
    expect(p.choiceDialog).not.toHaveBeenCalled();
  });

  it('asks with the readings and the candidates, the typed reading first', async () => {
    const p = parts({ readings: ['こんにち', 'きょう'] });
    await askFixedOrCandidates(p, '今日', 'きょう');
    expect(p.choiceDialog).toHaveBeenCalledWith(
      '「今日」は、文によって読みが変わる語です（読みの表: こんにち・きょう）。\n\n' +
        '固定すると、どの原稿のどの文でも、いつも「きょう」と読みます。\n' +
        '候補として覚えると、文ごとに AI が きょう・こんにち から選びます（standard 以上の段階。fast では解析器の読み）。',
      { title: '固定してよい語か確かめます', ok: '候補として覚える（おすすめ）', alt: 'それでも固定する', cancel: 'やめる' },
    );
  });

  const nine = ['あ', 'い', 'う', 'え', 'お', 'か', 'き', 'く', 'け'];
  it.each([
    ['ok', 'こ', { surface: '語', candidates: ['こ', 'あ', 'い', 'う', 'え', 'お', 'か', 'き'] }],
    ['ok', 'く', { surface: '語', candidates: ['く', 'あ', 'い', 'う', 'え', 'お', 'か', 'き'] }],
    ['alt', 'こ', { surface: '語', fixed: 'こ' }],
    ['cancel', 'こ', null],
  ] as const)('answer %s for %s: the typed reading, then the others, eight at most', async (choice, typed, expected) => {
    const p = parts({ readings: nine }, choice);
    expect(await askFixedOrCandidates(p, '語', typed)).toEqual(expected);
  });
});
