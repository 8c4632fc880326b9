// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { WordDict } from '../core/base/bridge-types';
import { FakeNative } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { dictSection } from './dict-section';

const mine: WordDict = { id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] };
const law: WordDict = { id: 'd_00000a', name: '法律用語', entries: [{ surface: '遺言', candidates: ['ゆいごん', 'いごん'] }] };
const medicine: WordDict = { id: 'd_00000b', name: '医学', entries: [] };

function page(dicts: WordDict[] = [mine, law, medicine], native = new FakeNative()) {
  native.dicts = { dicts: structuredClone(dicts), broken: false };
  const ctx = testContext(fakeBridge({}, native));
  ctx.state.dicts = structuredClone(dicts);
  dictSection.install(ctx);
  ctx.seams.records.renderDictList();
  const rows = () => [...ctx.el.dictList.children] as HTMLLIElement[];
  const rowOf = (id: string) => rows().find((li) => li.dataset['id'] === id)!;
  const buttonOf = (id: string, cls: string) => rowOf(id).querySelector<HTMLButtonElement>(`.${cls}`);
  const note = () => ctx.el.settingsMessage.textContent;
  /** Lets the guarded click handler finish. */
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { ctx, native, rows, rowOf, buttonOf, note, settle, stored: () => native.dicts.dicts };
}

describe('the dictionary list', () => {
  it('draws one row per dictionary in order, with its name, count and buttons; "mine" has no remove', () => {
    const { rows, buttonOf, ctx } = page();
    expect(rows().map((li) => [li.dataset['id'], li.querySelector<HTMLInputElement>('.dict-name')!.value, li.querySelector('.hint')!.textContent]))
      .toEqual([['mine', 'マイ辞書', '1 語'], ['d_00000a', '法律用語', '1 語'], ['d_00000b', '医学', '0 語']]);
    expect(buttonOf('mine', 'dict-delete')).toBeNull();
    expect(buttonOf('d_00000a', 'dict-delete')!.textContent).toBe('消す');
    expect([buttonOf('mine', 'dict-up')!.disabled, buttonOf('mine', 'dict-down')!.disabled]).toEqual([true, false]);
    expect([buttonOf('d_00000b', 'dict-up')!.disabled, buttonOf('d_00000b', 'dict-down')!.disabled]).toEqual([false, true]);
    expect([...ctx.el.dictImportTo.options].map((o) => [o.value, o.textContent])).toEqual([
      ['', '新しい辞書にする'],
      ['mine', 'マイ辞書 に足す'],
      ['d_00000a', '法律用語 に足す'],
      ['d_00000b', '医学 に足す'],
    ]);
  });

  it('shows the words of the open dictionary', async () => {
    const { ctx, buttonOf, settle } = page();
    expect(ctx.el.userdictTitle.textContent).toBe('マイ辞書 の語');
    expect([...ctx.el.userdictList.children].map((li) => li.firstChild!.textContent)).toEqual(['寒気: 固定の読み さむけ ']);
    expect(ctx.el.userdictEmpty.hidden).toBe(true);
    buttonOf('d_00000a', 'dict-open')!.click();
    await settle();
    expect(ctx.state.openDict).toBe('d_00000a');
    expect(ctx.el.userdictTitle.textContent).toBe('法律用語 の語');
    expect(ctx.el.userdictList.textContent).toBe('遺言: 候補 ゆいごん・いごん 消す');
  });

  it('shows the empty hint for a dictionary without words, and for an open id that is gone the first', async () => {
    const { ctx, buttonOf, settle } = page();
    buttonOf('d_00000b', 'dict-open')!.click();
    await settle();
    expect([ctx.el.userdictTitle.textContent, ctx.el.userdictList.children.length, ctx.el.userdictEmpty.hidden]).toEqual(['医学 の語', 0, false]);
    ctx.state.openDict = 'd_gone00';
    ctx.seams.records.renderDictList();
    expect(ctx.el.userdictTitle.textContent).toBe('マイ辞書 の語');
  });

  it('removes a word at the first click, stores it and says so', async () => {
    const { ctx, settle, stored, note } = page();
    ctx.el.userdictList.querySelector('button')!.click();
    await settle();
    expect(stored()[0]!.entries).toEqual([]);
    expect(note()).toBe('マイ辞書から消しました（寒気）');
    expect(ctx.el.userdictEmpty.hidden).toBe(false);
  });

  it('removes a dictionary only at the second click on the same button', async () => {
    const { buttonOf, rowOf, settle, stored, note } = page();
    buttonOf('d_00000a', 'dict-delete')!.click();
    await settle();
    buttonOf('d_00000b', 'dict-delete')!.click();
    await settle();
    expect(stored().map((d) => d.id)).toEqual(['mine', 'd_00000a', 'd_00000b']);
    expect([buttonOf('d_00000a', 'dict-delete')!.textContent, buttonOf('d_00000b', 'dict-delete')!.textContent]).toEqual(['本当に消す', '本当に消す']);
    expect(rowOf('d_00000a').querySelector<HTMLButtonElement>('.dict-delete')!.dataset['sure']).toBe('1');
    buttonOf('d_00000b', 'dict-delete')!.click();
    await settle();
    expect(stored().map((d) => d.id)).toEqual(['mine', 'd_00000a']);
    expect(note()).toBe('辞書を消しました（医学）');
    expect(buttonOf('d_00000a', 'dict-delete')!.textContent).toBe('消す'); // the redraw reset the mark
  });

  it.each([
    ['another dictionary\'s name', 'd_00000b', ' 法律用語 ', '同じ名前の辞書があります', '医学'],
    ['an empty name', 'd_00000b', '  ', '名前は 1〜32 字にしてください', '医学'],
    ['its own name', 'd_00000a', '法律用語', '名前を変えました（法律用語）', '法律用語'],
    ['a new trimmed name', 'mine', '  いつもの  ', '名前を変えました（いつもの）', 'いつもの'],
  ])('renaming to %s', async (_, id, typed, message, storedName) => {
    const { rowOf, buttonOf, settle, stored, note } = page();
    rowOf(id).querySelector<HTMLInputElement>('.dict-name')!.value = typed;
    buttonOf(id, 'dict-rename')!.click();
    await settle();
    expect(note()).toBe(message);
    expect(stored().find((d) => d.id === id)!.name).toBe(storedName);
  });

  it('moves a dictionary up and down; the order is stored', async () => {
    const { ctx, buttonOf, settle, stored, rows } = page();
    ctx.el.dictImportTo.value = 'd_00000b';
    buttonOf('d_00000b', 'dict-up')!.click();
    await settle();
    expect(stored().map((d) => d.id)).toEqual(['mine', 'd_00000b', 'd_00000a']);
    buttonOf('mine', 'dict-down')!.click();
    await settle();
    expect(stored().map((d) => d.id)).toEqual(['d_00000b', 'mine', 'd_00000a']);
    expect(rows().map((li) => li.dataset['id'])).toEqual(['d_00000b', 'mine', 'd_00000a']);
    expect(ctx.el.dictImportTo.value).toBe(''); // refilled: "a new dictionary" first
  });

  it('shows a native refusal in the settings message line and keeps the list', async () => {
    const native = new FakeNative();
    const { ctx, buttonOf, settle, note } = page(undefined, native);
    native.failing.userdictSet = 'dictionary 2: the name is taken';
    buttonOf('d_00000b', 'dict-up')!.click();
    await settle();
    expect(note()).toBe('dictionary 2: the name is taken');
    expect(ctx.state.dicts.map((d) => d.id)).toEqual(['mine', 'd_00000a', 'd_00000b']);
  });
});

describe('creating a dictionary', () => {
  it('appends it, shows it, empties the input, leaves it off and says how to use it', async () => {
    const { ctx, settle, stored, note } = page();
    ctx.el.dictNewName.value = '  人名 ';
    ctx.el.dictCreate.click();
    await settle();
    const made = stored()[3]!;
    expect([made.name, made.entries, /^d_[0-9a-f]{6}$/.test(made.id)]).toEqual(['人名', [], true]);
    expect(ctx.state.openDict).toBe(made.id);
    expect(ctx.el.userdictTitle.textContent).toBe('人名 の語');
    expect(ctx.el.dictNewName.value).toBe('');
    expect(ctx.state.enabled).toEqual(['mine']);
    expect(note()).toBe('辞書を作りました（人名）。原稿で使うには、ツールバーの「あなたの辞書」で選んでください');
  });

  it.each([
    ['a taken name', 49, '医学', '同じ名前の辞書があります'],
    ['a 51st dictionary', 50, '新しい辞書', '辞書は 50 個までです'],
  ])('refuses %s and stores nothing', async (_, count, name, message) => {
    const many: WordDict[] = [mine, law, medicine, ...Array.from({ length: count - 3 }, (_, i) => ({ id: `d_${String(i).padStart(6, '0')}`, name: `辞書${i}`, entries: [] }))];
    const { ctx, native, settle, note } = page(many);
    ctx.el.dictNewName.value = name;
    ctx.el.dictCreate.click();
    await settle();
    expect(note()).toBe(message);
    expect(native.callsOf('userdictSet')).toEqual([]);
  });
});
