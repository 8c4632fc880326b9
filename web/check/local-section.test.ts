// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { LocalToken } from '../core/base/bridge-types';
import { fakeBridge, testContext } from '../testing/test-page';
import { createLocalResults, localTexts } from './local-section';

// 東京都の猫: 東京都 0–3, の 3–4, 猫 4–5
const text = '東京都の猫';
const localTokens: LocalToken[] = [
  { surface: '東京都', pron: 'トーキョート', form: 'トウキョウト', pos: '名詞', begin: 0, end: 3 },
  { surface: 'の', pron: 'ノ', form: 'ノ', pos: '助詞', begin: 3, end: 4 },
  { surface: '猫', pron: 'ネコ', form: 'ネコ', pos: '名詞', begin: 4, end: 5 },
];

function localPage() {
  const bridge = fakeBridge({ analyzeLocal: async () => localTokens.map((t) => ({ ...t })) });
  const ctx = testContext(bridge);
  ctx.state.text = text;
  ctx.seams.check.analysedText = () => ctx.state.text;
  const recordCorrection = vi.fn(async () => {});
  Object.assign(ctx.seams.records, { recordCorrection, currentReading: () => ({ reading: 'ねこ', source: 'local' }) });
  const shown = vi.spyOn(ctx, 'showMessage');
  return { ctx, bridge, local: createLocalResults(ctx), recordCorrection, shown };
}

describe('the local road', () => {
  it('checks through the analyzer and tells what the dictionaries could not do', async () => {
    const { ctx, local } = localPage();
    ctx.state.dicts = [{ id: 'mine', name: 'マイ辞書', entries: [{ surface: '京都', fixed: 'きょうと' }, { surface: '猫', candidates: ['ねこ', 'びょう'] }] }];
    ctx.state.enabled = ['mine'];
    const { result, notes } = await local.checkLocal(text);
    expect(result.decisions.map((d) => [d.surface, d.reading, d.source])).toEqual([
      ['東京都', 'とうきょうと', 'rule'],
      ['猫', 'ねこ', 'rule'],
    ]);
    expect(notes).toEqual([
      localTexts.candidatesNote.replace('{count}', '1'),
      localTexts.misalignedNote.replace('{count}', '1'),
    ]);
  });

  it('a local fix replaces the decision without asking the analyzer again', async () => {
    const { ctx, bridge, local, recordCorrection, shown } = localPage();
    ctx.state.checked = (await local.checkLocal(text)).result;
    await local.applyLocalFix(4, 5, 'びょう');
    expect(bridge.analyzeLocal).toHaveBeenCalledTimes(1);
    expect(ctx.state.fixes).toEqual([{ begin: 4, end: 5, reading: 'びょう' }]);
    expect(ctx.state.checked?.decisions.map((d) => [d.surface, d.reading, d.source])).toEqual([
      ['東京都', 'とうきょうと', 'rule'],
      ['猫', 'びょう', 'override'],
    ]);
    expect(recordCorrection).toHaveBeenCalledWith(4, 5, { reading: 'ねこ', source: 'local' }, 'びょう', 'local');
    expect(shown).toHaveBeenLastCalledWith('直しました（猫 → びょう）。音声は次の「合成する」で直ります');

    // Taking the fix back rebuilds the local decision from the tokens.
    ctx.state.fixes = [];
    await local.refreshLocalResult();
    expect(ctx.state.checked?.decisions.map((d) => d.source)).toEqual(['rule', 'rule']);
  });

  it.each(['ネコ', '', 'neko'])('refuses the reading %j and changes nothing', async (reading) => {
    const { ctx, local, recordCorrection, shown } = localPage();
    ctx.state.checked = (await local.checkLocal(text)).result;
    const before = ctx.state.checked;
    await local.applyLocalFix(4, 5, reading);
    expect(shown).toHaveBeenLastCalledWith(localTexts.notHiragana);
    expect(ctx.state.fixes).toEqual([]);
    expect(ctx.state.checked).toBe(before);
    expect(recordCorrection).not.toHaveBeenCalled();
  });

  it('the fix row applies the trimmed input', async () => {
    const { ctx, local } = localPage();
    ctx.state.checked = (await local.checkLocal(text)).result;
    const row = local.localFixRow({ begin: 4, end: 5 });
    (row.querySelector('#local-reading') as HTMLInputElement).value = ' びょう ';
    (row.querySelector('#local-fix') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(ctx.state.fixes).toEqual([{ begin: 4, end: 5, reading: 'びょう' }]));
    expect(row.textContent).toContain(localTexts.rowHint);
  });
});
