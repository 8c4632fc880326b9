// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { CurrentReading, PickedWord } from '../core/check/check-types';
import type { WordDict } from '../core/base/bridge-types';
import { FakeNative } from '../testing/fake-native';
import { fakeBridge, testContext } from '../testing/test-page';
import { dictSection } from './dict-section';

const learnt: WordDict[] = [{ id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] }];

/** A page whose check turns the reading at [3, 5) from かんき into さむけ; `picked` after the check. */
function page(opts: { checkFails?: boolean; picked?: PickedWord | null } = {}) {
  const native = new FakeNative();
  const ctx = testContext(fakeBridge({}, native));
  dictSection.install(ctx);
  const order: string[] = [];
  let reading: CurrentReading = { reading: 'かんき', source: 'zel' };
  Object.assign(ctx.seams.records, {
    currentReading: vi.fn(() => reading),
    recordCorrection: vi.fn(async () => void order.push('record')),
  });
  ctx.seams.check.runCheck = vi.fn(async () => {
    order.push(`check with ${native.dicts.dicts[0]!.entries.length} words`);
    if (opts.checkFails) throw new Error('SoruMika API 402: daily cap reached');
    reading = { reading: 'さむけ', source: 'user_fixed' };
    return { decisions: [], sites: [], tokens: [], chunks: [], warnings: [] } as never;
  });
  Object.assign(ctx.seams.view, {
    pickRange: vi.fn((b: number, e: number) => void order.push(`pick ${b}-${e}`)),
    renderView: vi.fn(() => void order.push('view')),
    renderPicked: vi.fn(() => void order.push('panel')),
    pickedWord: vi.fn(() => (opts.picked === undefined ? { surface: '寒気', begin: 3, end: 5, reading: 'さむけ！' } : opts.picked)),
  });
  return { ctx, native, order };
}

describe('applyDictChange', () => {
  it('stores, checks, picks the span again, redraws and records the learnt correction', async () => {
    const { ctx, native, order } = page();
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).resolves.toBe('さむけ！');
    expect(native.dicts.dicts).toEqual(learnt);
    expect(order).toEqual(['check with 1 words', 'pick 3-5', 'view', 'panel', 'record']);
    expect(ctx.seams.records.recordCorrection).toHaveBeenCalledWith(3, 5, { reading: 'かんき', source: 'zel' }, 'さむけ', 'learn');
  });

  it('without a how records nothing, and answers the reading at the span when nothing is picked', async () => {
    const { ctx, order } = page({ picked: null });
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5)).resolves.toBe('さむけ');
    expect(order).not.toContain('record');
  });

  it('a failed check keeps the stored dictionaries, records nothing and fails to the caller', async () => {
    const { ctx, native, order } = page({ checkFails: true });
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).rejects.toThrow('daily cap');
    expect(native.dicts.dicts).toEqual(learnt);
    expect(ctx.state.dicts).toEqual(learnt);
    expect(order).toEqual(['check with 1 words']);
  });

  it('a refused store checks nothing', async () => {
    const { ctx, native, order } = page();
    native.failing.userdictSet = 'dictionary 0: bad reading';
    await expect(ctx.seams.dict.applyDictChange(learnt, 3, 5, 'learn')).rejects.toBe('dictionary 0: bad reading');
    expect(order).toEqual([]);
  });
});
