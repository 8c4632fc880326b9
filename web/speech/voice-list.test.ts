// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { fillVoiceList } from './voice-list';

const engine = [
  { name: '四国めたん', styles: [{ name: 'ノーマル', id: 2 }, { name: 'あまあま', id: 0 }] },
  { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }] },
];

function options(select: HTMLSelectElement) {
  return [...select.options].map((o) => [o.value, o.textContent]);
}

describe('fillVoiceList', () => {
  it('lists every style of every speaker in order and chooses the first on the first fill', () => {
    const select = document.createElement('select');
    fillVoiceList(select, engine);
    expect(options(select)).toEqual([['2', '四国めたん（ノーマル）'], ['0', '四国めたん（あまあま）'], ['3', 'ずんだもん（ノーマル）']]);
    expect(select.value).toBe('2');
  });

  it('keeps the voice chosen before when it still exists', () => {
    const select = document.createElement('select');
    fillVoiceList(select, engine);
    select.value = '3';
    fillVoiceList(select, [...engine].reverse());
    expect(select.value).toBe('3');
  });

  it('chooses no voice when the chosen one is gone', () => {
    const select = document.createElement('select');
    fillVoiceList(select, engine);
    select.value = '3';
    fillVoiceList(select, engine.slice(0, 1));
    expect(select.selectedIndex).toBe(-1);
    expect(select.value).toBe('');
  });

  it('sets speaker names as text, never as markup', () => {
    const select = document.createElement('select');
    fillVoiceList(select, [{ name: '<img src=x onerror=alert(1)>', styles: [{ name: '&amp;', id: 1 }] }]);
    expect(select.options[0]?.textContent).toBe('<img src=x onerror=alert(1)>（&amp;）');
    expect(select.querySelector('img')).toBeNull();
  });
});
