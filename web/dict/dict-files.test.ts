// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { OpenedText, WordDict } from '../core/base/bridge-types';
import { FakeNative } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { dictToCsv } from '../core/dict/dict-csv';
import { dictToJson } from '../core/dict/dict-json';
import { dictSection } from './dict-section';

const mine: WordDict = {
  id: 'mine',
  name: 'マイ辞書',
  entries: [
    { surface: '寒気', fixed: 'さむけ' },
    { surface: '遺言', candidates: ['ゆいごん', 'いごん'] },
  ],
};
const law: WordDict = {
  id: 'd_00000a',
  name: '法律用語',
  entries: [
    { surface: '"引用",語', fixed: 'いんようご' },
    { surface: '善意', candidates: ['ぜんい', 'よいこころ'] },
  ],
};

function page(files: (OpenedText | null)[] = [], dicts: WordDict[] = [mine, law]) {
  const native = new FakeNative();
  native.dicts = { dicts: structuredClone(dicts), broken: false };
  native.openedTexts = files;
  const ctx = testContext(fakeBridge({}, native));
  ctx.state.dicts = structuredClone(dicts);
  dictSection.install(ctx);
  ctx.seams.records.renderDictList();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const importInto = async (target: string, answer?: () => void) => {
    ctx.el.dictImportTo.value = target;
    ctx.el.dictImport.click();
    await settle();
    if (answer) {
      expect(ctx.el.confirm.open).toBe(true);
      answer();
      await settle();
    }
  };
  const exportRow = async (id: string, cls: string) => {
    ctx.el.dictList.querySelector<HTMLButtonElement>(`li[data-id="${id}"] .${cls}`)!.click();
    await settle();
  };
  return { ctx, native, importInto, exportRow, note: () => ctx.el.settingsMessage.textContent, stored: () => native.dicts.dicts };
}

describe('exporting a dictionary', () => {
  it.each([
    ['dict-export-csv', '法律用語.csv', dictToCsv(law.entries)],
    ['dict-export-json', '法律用語.json', dictToJson(law)],
  ])('%s offers the file under the dictionary name and says where it went', async (cls, file, text) => {
    const { native, exportRow, note } = page();
    await exportRow('d_00000a', cls);
    expect(native.savedTexts).toEqual([{ name: file, text }]);
    expect(note()).toBe(`書き出しました（${file}）`);
  });

  it('says nothing when the save dialog was cancelled', async () => {
    const { native, exportRow, note } = page();
    native.saveTextAnswer = false;
    await exportRow('mine', 'dict-export-csv');
    expect(native.callsOf('saveText')).toHaveLength(1);
    expect(note()).toBe('');
  });
});

describe('importing a file into a new dictionary', () => {
  it('reads a spreadsheet CSV (BOM, CRLF, katakana) under the file name and shows it', async () => {
    const csv = '\uFEFF表記,読み\r\n# 人名\r\n山田,ヤマダ\r\n"東,西",ひがし|にし\r\n不明,\r\n';
    const { ctx, importInto, note, stored } = page([{ name: '人名.CSV', text: csv }]);
    await importInto('');
    const made = stored()[2]!;
    expect([made.name, made.entries]).toEqual(['人名', [{ surface: '山田', fixed: 'やまだ' }, { surface: '東,西', candidates: ['ひがし', 'にし'] }]]);
    expect(ctx.state.openDict).toBe(made.id);
    expect(ctx.el.userdictTitle.textContent).toBe('人名 の語');
    expect(ctx.state.enabled).toEqual(['mine']);
    expect(note()).toBe('読み込みました（人名 に 2 語。読み込めなかった行 — 5 行目: 候補は 2〜8 個です）');
  });

  it('an exported JSON comes back with the same words under its name and (2)', async () => {
    const { importInto, stored, note } = page([{ name: 'x.json', text: dictToJson(law) }]);
    await importInto('');
    expect(stored()[2]).toMatchObject({ name: '法律用語 (2)', entries: law.entries });
    expect(note()).toBe('読み込みました（法律用語 (2) に 2 語）');
  });

  it.each([
    ['a text file', { name: 'メモ.txt', text: '山田,やまだ\n' }, '読み込めるのは CSV（.csv）か JSON（.json）です'],
    ['a cancelled dialog', null, ''],
  ])('stops at %s and stores nothing', async (_, file, message) => {
    const { native, importInto, note } = page([file]);
    await importInto('');
    expect(note()).toBe(message);
    expect(native.callsOf('userdictSet')).toEqual([]);
  });

  it('refuses a 51st dictionary', async () => {
    const many = [mine, ...Array.from({ length: 49 }, (_, i) => ({ id: `d_${String(i).padStart(6, '0')}`, name: `辞書${i}`, entries: [] }))];
    const { native, importInto, note } = page([{ name: '人名.csv', text: '山田,やまだ\n' }], many);
    await importInto('');
    expect(note()).toBe('辞書は 50 個までです');
    expect(native.callsOf('userdictSet')).toEqual([]);
  });

  it('a native refusal is shown as it is and the page keeps its list', async () => {
    const { ctx, native, importInto, note } = page([{ name: '人名.csv', text: '山田,やまだ\n' }]);
    native.failing.userdictSet = 'dictionary 2: more than 5000 entries';
    await importInto('');
    expect(note()).toBe('dictionary 2: more than 5000 entries');
    expect(ctx.state.dicts.map((d) => d.id)).toEqual(['mine', 'd_00000a']);
  });
});

describe('importing a file into a dictionary', () => {
  // 善意 conflicts (other order of the same candidates), 寒気 is new, 山田 new.
  const incoming = '表記,読み\n善意,よいこころ|ぜんい\n寒気,さむけ\n山田,やまだ\n"""引用"",語",いんようご\n';
  const file = { name: 'more.csv', text: incoming };

  it('without conflicts adds the new words at the end and counts the same', async () => {
    const { importInto, stored, note } = page([{ name: 'm.csv', text: '寒気,さむけ\n山田,やまだ\n' }]);
    await importInto('mine');
    expect(stored()[0]!.entries.map((e) => e.surface)).toEqual(['寒気', '遺言', '山田']);
    expect(note()).toBe('読み込みました（マイ辞書 に 追加 1・今のまま 0・同じ 1）');
  });

  it('asks about the conflicts with the first of them listed', async () => {
    const { ctx, importInto } = page([file]);
    await importInto('d_00000a', () => {
      expect(ctx.el.confirmTitle.textContent).toBe('辞書の読み込み');
      expect([ctx.el.confirmOk.textContent, ctx.el.confirmAlt.textContent, ctx.el.confirmCancel.textContent])
        .toEqual(['今の読みのまま', '読み込む読みで置き換える', 'やめる']);
      expect(ctx.el.confirmText.textContent).toBe(
        '「法律用語」に、同じ表記で読みが違う語が 1 語あります。\n善意: 今 ぜんい・よいこころ → 読み込む よいこころ・ぜんい\n\n「今の読みのまま」なら、その語だけ読み込まず、ほかの語は読み込みます。',
      );
      ctx.el.confirmCancel.click();
    });
  });

  it.each([
    ['keeps', 'ok', ['ぜんい', 'よいこころ'], '読み込みました（法律用語 に 追加 2・今のまま 1・同じ 1）'],
    ['replaces in place', 'alt', ['よいこころ', 'ぜんい'], '読み込みました（法律用語 に 追加 2・置き換え 1・同じ 1）'],
  ])('%s the conflicting readings', async (_, choice, readings, message) => {
    const { ctx, importInto, stored, note } = page([file]);
    await importInto('d_00000a', () => (choice === 'ok' ? ctx.el.confirmOk : ctx.el.confirmAlt).click());
    const target = stored()[1]!;
    expect(target.entries.map((e) => e.surface)).toEqual(['"引用",語', '善意', '寒気', '山田']);
    expect(target.entries[1]).toEqual({ surface: '善意', candidates: readings });
    expect(ctx.state.openDict).toBe('d_00000a');
    expect(note()).toBe(message);
  });

  it('changes nothing when the question is declined', async () => {
    const { ctx, native, importInto, note } = page([file]);
    await importInto('d_00000a', () => ctx.el.confirm.close());
    expect(note()).toBe('読み込みをやめました（辞書は変えていません）');
    expect(native.callsOf('userdictSet')).toEqual([]);
  });

  it('says so when the target went away', async () => {
    const { ctx, native, note } = page([file]);
    ctx.el.dictImportTo.value = 'd_00000a';
    ctx.state.dicts = [mine];
    ctx.el.dictImport.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(note()).toBe('読み込む先の辞書がありません');
    expect(native.callsOf('userdictSet')).toEqual([]);
  });
});
