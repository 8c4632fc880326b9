// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { WordDict } from '../core/base/bridge-types';
import { errorMessage } from '../core/base/error-message';
import { FakeNative } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { addToLearnTarget, learnedMessage, learnTarget, storeDicts } from './dict-store';

const mine: WordDict = { id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] };
const law: WordDict = { id: 'd_00000a', name: '法律用語', entries: [{ surface: '遺言', fixed: 'いごん' }] };
const medicine: WordDict = { id: 'd_00000b', name: '医学', entries: [] };

function context(native = new FakeNative()) {
  const ctx = testContext(fakeBridge({}, native));
  ctx.state.dicts = [mine, law, medicine];
  ctx.state.enabled = ['d_00000b', 'mine', 'd_00000a'];
  ctx.state.openDict = 'd_00000b';
  ctx.seams.records.renderDictList = vi.fn();
  ctx.seams.records.renderDictPicker = vi.fn();
  return ctx;
}

describe('storeDicts', () => {
  it('sends the whole list, takes the answer, forgets removed ids and redraws', async () => {
    const native = new FakeNative();
    const ctx = context(native);
    await storeDicts(ctx, [mine, law]);
    expect(native.dicts.dicts).toEqual([mine, law]);
    expect(ctx.bridge.userdictSet).toHaveBeenCalledWith([mine, law]);
    expect(ctx.state.dicts).toEqual([mine, law]);
    expect(ctx.state.dicts[0]).not.toBe(mine); // the native answer, not the list sent
    expect(ctx.state.enabled).toEqual(['mine', 'd_00000a']);
    expect(ctx.state.openDict).toBe('mine');
    expect(ctx.seams.records.renderDictList).toHaveBeenCalledTimes(1);
    expect(ctx.seams.records.renderDictPicker).toHaveBeenCalledTimes(1);
  });

  it('keeps the shown dictionary while it exists', async () => {
    const ctx = context();
    await storeDicts(ctx, [medicine, mine]);
    expect(ctx.state.openDict).toBe('d_00000b');
    expect(ctx.state.enabled).toEqual(['d_00000b', 'mine']);
  });

  it('a refusal changes nothing and reaches the user in Japanese', async () => {
    const refusal = 'dictionary 1: entry 0: the reading must be hiragana (up to 32)';
    const native = new FakeNative();
    native.failing.userdictSet = refusal;
    const ctx = context(native);
    const before = structuredClone({ dicts: ctx.state.dicts, enabled: ctx.state.enabled, openDict: ctx.state.openDict });
    const failure = await storeDicts(ctx, [mine, { ...law, entries: [{ surface: '遺言', fixed: 'イゴン' }] }]).catch((e: unknown) => e);
    expect(failure).toBe(refusal);
    expect(errorMessage(failure)).toBe('2 番目の辞書: 1 語目: 読みはひらがな 32 字までです');
    expect(native.dicts.dicts).toEqual([{ id: 'mine', name: 'マイ辞書', entries: [] }]);
    expect({ dicts: ctx.state.dicts, enabled: ctx.state.enabled, openDict: ctx.state.openDict }).toEqual(before);
    expect(ctx.seams.records.renderDictList).not.toHaveBeenCalled();
    expect(ctx.seams.records.renderDictPicker).not.toHaveBeenCalled();
  });
});

describe('learnTarget', () => {
  it.each([
    ['the chosen dictionary when it is on', 'd_00000a', ['mine', 'd_00000a'], 'd_00000a', ['mine', 'd_00000a']],
    ['learning into a dictionary switches it on', 'd_00000b', ['mine'], 'd_00000b', ['mine', 'd_00000b']],
    ['a removed dictionary falls back to mine, which is switched on', 'd_gone00', ['d_00000a'], 'mine', ['d_00000a', 'mine']],
  ])('%s', (_, learnTo, enabled, id, after) => {
    const state = { dicts: [mine, law, medicine], enabled, learnTo };
    expect(learnTarget(state)).toBe(id);
    expect(state.enabled).toEqual(after);
  });
});

describe('addToLearnTarget', () => {
  it('upserts into the target and names it, storing nothing', () => {
    const state = { dicts: [mine, law], enabled: ['mine'], learnTo: 'd_00000a' };
    const { dicts, name } = addToLearnTarget(state, { surface: '遺言', candidates: ['いごん', 'ゆいごん'] });
    expect(name).toBe('法律用語');
    expect(dicts[1]?.entries).toEqual([{ surface: '遺言', candidates: ['いごん', 'ゆいごん'] }]);
    expect(state.dicts[1]).toBe(law);
    expect(state.enabled).toEqual(['mine', 'd_00000a']);
  });
});

describe('learnedMessage', () => {
  it.each([
    [{ surface: '寒気', fixed: 'さむけ' }, 'マイ辞書', 'さむけ',
      '覚えました（寒気 → さむけ。マイ辞書。どの原稿でも AI に問わずにこの読みにします）'],
    [{ surface: '今日', candidates: ['きょう', 'こんにち'] }, '法律用語', 'こんにち',
      '法律用語に候補で覚えました（今日: きょう・こんにち。文ごとに AI が選びます。いまの読み: こんにち）'],
  ])('%j', (entry, name, reading, message) => {
    expect(learnedMessage(entry, name, reading)).toBe(message);
  });
});
