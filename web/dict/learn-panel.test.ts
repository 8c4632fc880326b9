// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { PickedWord } from '../core/check/check-types';
import type { WordDict } from '../core/base/bridge-types';
import { FakeNative, relayAnswer } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { dictSection } from './dict-section';

const mine: WordDict = { id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] };
const law: WordDict = { id: 'd_00000a', name: '法律用語', entries: [{ surface: '遺言', candidates: ['ゆいごん', 'いごん'] }] };
const names: WordDict = { id: 'd_00000b', name: '人名', entries: [{ surface: '遺言', fixed: 'いげん' }] };

const word = (surface: string, reading = 'かんき'): PickedWord => ({ surface, begin: 3, end: 3 + surface.length, reading });

function panelFor(w: PickedWord, opts: { readings?: unknown; local?: boolean; enabled?: string[]; learnTo?: string } = {}) {
  const native = new FakeNative();
  native.dicts = { dicts: structuredClone([mine, law, names]), broken: false };
  if (opts.readings !== undefined) native.routes['/v1/candidates'] = relayAnswer(200, opts.readings);
  const ctx = testContext(fakeBridge({}, native));
  ctx.state.dicts = structuredClone([mine, law, names]);
  ctx.state.enabled = opts.enabled ?? ['mine', 'd_00000a'];
  ctx.state.learnTo = opts.learnTo ?? 'mine';
  if (opts.local) ctx.el.dictionary.value = 'kindai_bungo';
  const said = vi.fn(ctx.showMessage);
  Object.assign(ctx, { showMessage: said });
  // The rest of the page: a check that gives the learnt word the reading the test names.
  const afterCheck = { reading: 'さむけ', checked: false };
  ctx.seams.check.checkWithCosts = vi.fn(async () => {
    afterCheck.checked = true;
    return { result: {} as never, cost: '' };
  });
  Object.assign(ctx.seams.view, { pickedWord: () => ({ ...w, reading: afterCheck.reading }) });
  Object.assign(ctx.seams.records, {
    currentReading: () => (afterCheck.checked ? { reading: afterCheck.reading, source: 'user_fixed' } : { reading: 'かんき', source: 'zel' }),
    recordCorrection: vi.fn(async () => {}),
  });
  dictSection.install(ctx);
  const panel = ctx.seams.dict.learnPanel(w)!;
  ctx.el.picked.replaceChildren(panel);
  const $ = <T extends HTMLElement>(id: string) => panel.querySelector<T>(`#${id}`);
  const press = async (id: string) => {
    $<HTMLButtonElement>(id)!.click();
    await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
  };
  return {
    ctx,
    native,
    panel,
    $,
    press,
    afterCheck,
    said: () => said.mock.calls.map((c) => c[0]),
    stored: () => native.dicts.dicts,
    recorded: () => (ctx.seams.records.recordCorrection as ReturnType<typeof vi.fn>).mock.calls,
  };
}

describe('the learn panel', () => {
  it.each([
    ['an unknown word', '寒空', 'まだ覚えていません', false, true],
    ['a fixed word', '寒気', '覚えています（マイ辞書）: 固定の読み さむけ', false, false],
    ['a candidates word, from the first enabled dictionary', '遺言', '覚えています（法律用語）: 候補 ゆいごん・いごん', true, false],
  ])('for %s tells what is learnt and which buttons apply', (_, surface, state, misreadOff, forgetOff) => {
    const { panel, $ } = panelFor(word(surface));
    expect(panel.className).toBe('learn');
    expect(panel.querySelector('h4')!.textContent).toBe('あなたの辞書（どの原稿にも効く）');
    expect($('learn-state')!.textContent).toBe(state);
    expect($<HTMLInputElement>('learn-reading')!.placeholder).toBe('正しい読み（ひらがな）');
    expect([$<HTMLButtonElement>('mark-misread')!.disabled, $<HTMLButtonElement>('forget')!.disabled]).toEqual([misreadOff, forgetOff]);
    expect([...panel.querySelectorAll('.row button')].map((b) => b.textContent)).toEqual(['誤読として指定', 'この読みで覚える', '辞書から消す']);
  });

  it('a dictionary that is off is not looked in', () => {
    const { $ } = panelFor(word('遺言'), { enabled: ['d_00000b', 'mine'] });
    expect($('learn-state')!.textContent).toBe('覚えています（人名）: 固定の読み いげん');
  });

  it('offers every dictionary as the target; a target that is gone shows "mine"; choosing sets it', () => {
    const { ctx, $ } = panelFor(word('寒空'), { learnTo: 'd_gone00' });
    const select = $<HTMLSelectElement>('learn-to')!;
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([['mine', 'マイ辞書'], ['d_00000a', '法律用語'], ['d_00000b', '人名']]);
    expect(select.value).toBe('mine');
    select.value = 'd_00000b';
    select.dispatchEvent(new Event('change'));
    expect(ctx.state.learnTo).toBe('d_00000b');
  });

  it.each([
    ['16 units', '𠮷'.repeat(8), true],
    ['17 units (a character outside the BMP counts 2)', '𠮷'.repeat(8) + '野', false],
  ])('a word of %s', (_, surface, offered) => {
    const { panel } = panelFor(word(surface));
    expect(panel.querySelector('#learn-reading') !== null).toBe(offered);
    expect(panel.querySelectorAll('button').length).toBe(offered ? 3 : 0);
    expect([...panel.children].map((c) => c.tagName)).toEqual(offered ? ['H4', 'P', 'LABEL', 'INPUT', 'DIV'] : ['H4', 'P', 'LABEL', 'P']);
    if (!offered) expect(panel.lastElementChild!.textContent).toBe('16 字を超える語は覚えられません');
  });
});

describe('この読みで覚える', () => {
  it.each([['カンキ'], [''], ['あ'.repeat(33)]])('refuses the typed reading %j and stores nothing', async (typed) => {
    const { $, press, native, ctx } = panelFor(word('寒空'), { local: true });
    $<HTMLInputElement>('learn-reading')!.value = typed;
    await press('learn-fixed');
    expect(ctx.el.message.textContent).toBe('読みはひらがな（32 字まで）で入れてください');
    expect(native.callsOf('userdictSet')).toEqual([]);
  });

  it('on the local road learns the trimmed reading as fixed into the target, switches it on and re-checks', async () => {
    const { $, native, ctx, stored, recorded, afterCheck } = panelFor(word('寒空'), { local: true, learnTo: 'd_00000b' });
    afterCheck.reading = 'さむぞら';
    $<HTMLInputElement>('learn-reading')!.value = ' さむぞら ';
    $<HTMLButtonElement>('learn-fixed')!.click();
    expect(ctx.el.message.textContent).toBe('覚えています…');
    await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
    expect(native.callsOf('http')).toEqual([]);
    expect(stored()[2]!.entries).toEqual([{ surface: '遺言', fixed: 'いげん' }, { surface: '寒空', fixed: 'さむぞら' }]);
    expect(ctx.state.enabled).toEqual(['mine', 'd_00000a', 'd_00000b']);
    expect([...ctx.el.wordDictsList.querySelectorAll('input')].map((box) => box.checked)).toEqual([true, true, true]);
    expect(ctx.el.wordDictsCount.textContent).toBe('3');
    expect(recorded()).toEqual([[3, 5, { reading: 'かんき', source: 'zel' }, 'さむぞら', 'learn']]);
    expect(ctx.el.message.textContent).toBe('覚えました（寒空 → さむぞら。人名。どの原稿でも AI に問わずにこの読みにします）');
  });

  it('learns candidates when the service knows several readings and the user takes them', async () => {
    const { $, ctx, stored } = panelFor(word('寒気'), { readings: { readings: ['かんき', 'さむけ'] } });
    $<HTMLInputElement>('learn-reading')!.value = 'さむけ';
    $<HTMLButtonElement>('learn-fixed')!.click();
    await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(true));
    ctx.el.confirmOk.click();
    await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
    expect(stored()[0]!.entries).toEqual([{ surface: '寒気', candidates: ['さむけ', 'かんき'] }]);
    expect(ctx.el.message.textContent).toBe('マイ辞書に候補で覚えました（寒気: さむけ・かんき。文ごとに AI が選びます。いまの読み: さむけ）');
  });

  it('stores nothing when the user gives up at the question', async () => {
    const { $, native, ctx } = panelFor(word('寒気'), { readings: { readings: ['かんき', 'さむけ'] } });
    $<HTMLInputElement>('learn-reading')!.value = 'さむけ';
    $<HTMLButtonElement>('learn-fixed')!.click();
    await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(true));
    ctx.el.confirmCancel.click();
    await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
    expect(ctx.el.message.textContent).toBe('覚えるのをやめました');
    expect(native.callsOf('userdictSet')).toEqual([]);
  });
});

describe('誤読として指定', () => {
  it('learns the readings the service knows as candidates, the current one kept, and re-checks', async () => {
    const { $, ctx, said, stored, recorded, afterCheck } = panelFor(word('寒空', 'かんくう'), {
      readings: { readings: ['さむぞら', 'かんくう', 'サムゾラ', 'さむぞら'] },
    });
    afterCheck.reading = 'さむぞら';
    $<HTMLButtonElement>('mark-misread')!.click();
    expect(ctx.el.message.textContent).toBe('読みの候補を調べています…');
    await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
    expect(stored()[0]!.entries).toEqual([{ surface: '寒気', fixed: 'さむけ' }, { surface: '寒空', candidates: ['さむぞら', 'かんくう'] }]);
    expect(said()).toEqual([
      'マイ辞書に足して、確かめ直しています…',
      'マイ辞書に足して確かめ直しました（寒空 → さむぞら。候補 さむぞら・かんくう）',
    ]);
    expect(recorded()[0]![4]).toBe('learn');
    expect(ctx.state.busy).toBe(false);
  });

  it('with fewer than two readings asks for a typed reading and stores nothing', async () => {
    const { press, $, native, ctx } = panelFor(word('寒空'), { readings: { readings: ['さむぞら'] } });
    await press('mark-misread');
    expect(ctx.el.message.textContent).toBe('この語は読みの候補が 1 つ以下です。正しい読みを入れて「この読みで覚える」を押してください');
    expect(ctx.doc.activeElement).toBe($('learn-reading'));
    expect(native.callsOf('userdictSet')).toEqual([]);
  });

  it('shows a failed request and stores nothing', async () => {
    const { press, native, ctx } = panelFor(word('寒空'));
    await press('mark-misread'); // the fake relay refuses a route it does not know
    expect(ctx.el.message.textContent).toBe('POST /v1/candidates is not allowed');
    expect(native.callsOf('userdictSet')).toEqual([]);
  });

  it('does nothing while another long action runs', async () => {
    const { $, native, ctx } = panelFor(word('寒空'), { readings: { readings: ['さむぞら', 'かんくう'] } });
    ctx.state.busy = true;
    $<HTMLButtonElement>('mark-misread')!.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(native.callsOf('http')).toEqual([]);
  });
});

describe('辞書から消す', () => {
  it('removes the word from the dictionary it was found in, re-checks and records no correction', async () => {
    const { press, stored, recorded, ctx } = panelFor(word('遺言'), { enabled: ['d_00000b', 'mine'] });
    await press('forget');
    expect(stored()[1]!.entries).toEqual(law.entries);
    expect(stored()[2]!.entries).toEqual([]);
    expect(recorded()).toEqual([]);
    expect(ctx.el.message.textContent).toBe('人名から消しました（遺言）');
  });
});
