// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { LocalToken } from '../core/base/bridge-types';
import { fakeBridge, testContext } from '../testing/test-page';
import { createLocalResults, localTexts } from './local-section';
import { checkTexts } from '../core/check/check-message';
import { localCheckResult } from '../core/check/local-result';
import { plainWords } from '../core/check/reading-html';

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

describe('the local road in slices', () => {
  // 東京都の猫 a thousand times: 3,000 tokens, so the work on them pauses at least once.
  const long = text.repeat(1000);
  const longTokens: LocalToken[] = Array.from({ length: 1000 }, (_, k) => localTokens.map((t) => ({ ...t, begin: t.begin + 5 * k, end: t.end + 5 * k }))).flat();

  /** A page whose slice clock ends every slice and runs `atPause` at each pause. */
  function slicedPage(atPause: (ctx: ReturnType<typeof testContext>) => void) {
    const ctx = testContext(fakeBridge({ analyzeLocal: async () => longTokens.map((t) => ({ ...t })) }));
    ctx.state.text = long;
    ctx.seams.check.analysedText = () => ctx.state.text;
    Object.assign(ctx.seams.records, { recordCorrection: vi.fn(async () => {}), currentReading: () => ({ reading: 'ねこ', source: 'local' }) });
    const clock = { due: () => true, pause: async () => atPause(ctx) };
    return { ctx, local: createLocalResults(ctx, () => clock), shown: vi.spyOn(ctx, 'showMessage') };
  }

  it('drops the analyzer\'s answer when the text changes while it is worked through', async () => {
    const { local } = slicedPage((ctx) => void (ctx.state.text = long + '。'));
    await expect(local.checkLocal(long)).rejects.toThrow(checkTexts.textChanged);
  });

  it('keeps the result and the words it had when the text changes during the rebuild after a fix', async () => {
    let edit = false;
    const { ctx, local, shown } = slicedPage((page) => {
      if (edit) page.state.text = long + '。';
    });
    ctx.state.checked = (await local.checkLocal(long)).result;
    const before = { checked: ctx.state.checked, words: ctx.state.words };
    const render = vi.spyOn(ctx.seams.view, 'renderView');
    edit = true;
    await local.applyLocalFix(4, 5, 'びょう');
    expect(shown).toHaveBeenLastCalledWith(checkTexts.textChanged);
    expect({ checked: ctx.state.checked, words: ctx.state.words }).toEqual(before);
    expect(ctx.state.checked).toBe(before.checked);
    expect(render).not.toHaveBeenCalled();
  });

  it('keeps only the latest of two rebuilds, and that one is the one-go result', async () => {
    let second: Promise<boolean> | null = null;
    let rebuilding = false;
    const { ctx, local } = slicedPage((page) => {
      if (rebuilding) {
        rebuilding = false;
        page.state.fixes = [{ begin: 9, end: 10, reading: 'いぬ' }];
        second = local.refreshLocalResult();
      }
    });
    ctx.state.checked = (await local.checkLocal(long)).result;
    const tokens = ctx.state.checked.tokens;
    ctx.state.fixes = [{ begin: 4, end: 5, reading: 'びょう' }];
    rebuilding = true;
    expect(await local.refreshLocalResult()).toBe(false);
    expect(await second).toBe(true);
    expect(ctx.state.checked).toEqual(localCheckResult(long, tokens, [{ begin: 9, end: 10, reading: 'いぬ' }], []));
    expect(ctx.state.words).toEqual(plainWords(tokens, ctx.state.checked.decisions));
  });
});
