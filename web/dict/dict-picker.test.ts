// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { WordDict } from '../core/base/bridge-types';
import { fakeBridge, testContext } from '../testing/test-page';
import { dictSection } from './dict-section';

const dicts: WordDict[] = [
  { id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] },
  { id: 'd_00000a', name: '法律用語', entries: [] },
  { id: 'd_00000b', name: '<b>人名</b>', entries: [{ surface: '山田', fixed: 'やまだ' }, { surface: '田中', fixed: 'たなか' }] },
];

function picker(enabled: string[]) {
  const ctx = testContext(fakeBridge());
  ctx.state.dicts = structuredClone(dicts);
  ctx.state.enabled = enabled;
  const said = vi.fn();
  Object.assign(ctx, { showMessage: said });
  dictSection.install(ctx);
  ctx.seams.records.renderDictPicker();
  const boxes = () => [...ctx.el.wordDictsList.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
  const toggle = (i: number) => {
    boxes()[i]!.click();
  };
  return { ctx, said, boxes, toggle };
}

describe('the toolbar picker', () => {
  it('draws one box per dictionary in list order with its name as text and word count', () => {
    const { ctx, boxes } = picker(['d_00000b', 'mine', 'd_gone00']);
    expect(boxes().map((b) => [b.value, b.checked])).toEqual([['mine', true], ['d_00000a', false], ['d_00000b', true]]);
    expect([...ctx.el.wordDictsList.querySelectorAll('label')].map((l) => l.textContent)).toEqual([' マイ辞書（1 語）', ' 法律用語（0 語）', ' <b>人名</b>（2 語）']);
    expect(ctx.el.wordDictsList.querySelector('b')).toBeNull();
    expect(ctx.el.wordDictsCount.textContent).toBe('2');
  });

  it('a change sets the enabled ids in list order, the count and the message, and checks nothing', () => {
    const { ctx, said, toggle } = picker(['mine']);
    const runCheck = vi.fn();
    ctx.seams.check.runCheck = runCheck;
    toggle(2);
    toggle(1);
    expect(ctx.state.enabled).toEqual(['mine', 'd_00000a', 'd_00000b']);
    toggle(0);
    toggle(1);
    toggle(2);
    expect(ctx.state.enabled).toEqual([]);
    expect(ctx.el.wordDictsCount.textContent).toBe('0');
    expect(said).toHaveBeenLastCalledWith('使う辞書を変えました。「読みを確かめる」で効きます');
    expect(runCheck).not.toHaveBeenCalled();
  });
});
