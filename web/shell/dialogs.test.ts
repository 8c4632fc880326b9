// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { createDialogs } from './dialogs';
import { frameElementSpec, lookUpElements, type FrameElements } from './elements';
import { loadPageMarkup } from '../testing/test-page';

let el: FrameElements;

beforeEach(() => {
  loadPageMarkup(document);
  el = lookUpElements(document, frameElementSpec);
});

/** Waits until the dialog is open, then runs the user's answer. */
async function answer(act: () => void) {
  await Promise.resolve();
  expect(el.confirm.open).toBe(true);
  act();
}

describe('the confirm dialog', () => {
  it('asks with the default texts and answers true for the ok button', async () => {
    const asked = createDialogs(el).confirmSend('3 段落を送ります');
    await answer(() => el.confirmOk.click());
    await expect(asked).resolves.toBe(true);
    expect([el.confirmTitle.textContent, el.confirmText.textContent, el.confirmOk.textContent, el.confirmCancel.textContent])
      .toEqual(['AI に送る前の確かめ', '3 段落を送ります', '送る', 'やめる']);
    expect(el.confirmAlt.hidden).toBe(true);
  });

  it.each([
    ['the cancel button', () => el.confirmCancel.click()],
    ['closing without a value (Escape)', () => el.confirm.close()],
  ])('answers false for %s', async (_, act) => {
    const asked = createDialogs(el).confirmDialog('原稿のルビを取り込みますか', { title: '原稿のルビ', ok: '取り込む', cancel: 'そのまま' });
    await answer(act);
    await expect(asked).resolves.toBe(false);
    expect(el.confirmTitle.textContent).toBe('原稿のルビ');
  });

  it.each([
    ['the ok button', () => el.confirmOk.click(), true, 1],
    ['the cancel button', () => el.confirmCancel.click(), false, 0],
    ['closing without a value (Escape)', () => el.confirm.close(), false, 0],
  ])('runs onOk inside the press for %s only, and not at a later question', async (_, act, expected, runs) => {
    const dialogs = createDialogs(el);
    const seen: boolean[] = [];
    const asked = dialogs.confirmDialog('写しますか', { title: '使った声', ok: '写す', cancel: '閉じる', onOk: () => seen.push(el.confirm.open) });
    await answer(act);
    await expect(asked).resolves.toBe(expected);
    // Run while the press is handled, before the dialog closes.
    expect(seen).toEqual(Array(runs).fill(true));
    const later = dialogs.confirmSend('次の問い');
    await answer(() => el.confirmOk.click());
    await expect(later).resolves.toBe(true);
    expect(seen).toHaveLength(runs);
  });

  it.each([
    ['ok', () => el.confirmOk.click()],
    ['alt', () => el.confirmAlt.click()],
    ['cancel', () => el.confirmCancel.click()],
    ['cancel', () => el.confirm.close()],
  ])('a choice answers %s and hides its third button again', async (expected, act) => {
    const asked = createDialogs(el).choiceDialog('どちらにしますか', { title: '選ぶ', ok: '上書き', alt: '別名', cancel: 'やめる' });
    await answer(() => {
      expect(el.confirmAlt.hidden).toBe(false);
      expect(el.confirmAlt.textContent).toBe('別名');
      act();
    });
    await expect(asked).resolves.toBe(expected);
    expect(el.confirmAlt.hidden).toBe(true);
  });
});
