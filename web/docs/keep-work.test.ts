// @vitest-environment happy-dom
// The question before unsaved work is lost: opening another file over it and closing the window.
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, testContext } from '../testing/test-page';
import { FakeNative } from '../testing/fake-native';
import type { AppContext } from '../app/seams';
import { docsSection } from './docs-section';
import { saveProject } from './save-project';
import { closeRequestName, keepWorkTexts } from './keep-work';
import { readProject } from '../core/docs/project-read';

type Answer = 'save' | 'discard' | 'cancel';

function page(opts: { saveAnswer?: boolean } = {}) {
  const native = new FakeNative();
  native.saveTextAnswer = opts.saveAnswer ?? true;
  native.openedTexts = [{ name: '次.txt', text: '次の原稿' }];
  const ctx = testContext(fakeBridge({}, native));
  Object.assign(ctx.seams.view, { renderView: vi.fn(), renderPicked: vi.fn() });
  docsSection.install(ctx);
  const close = vi.spyOn(ctx.win, 'close').mockImplementation(() => {});
  close.mockClear();
  return { ctx, native, close };
}

/** Typed text that was never saved. */
function typed(ctx: AppContext): void {
  ctx.setText('書きかけの原稿');
}

const button = (ctx: AppContext, answer: Answer) =>
  ({ save: ctx.el.confirmOk, discard: ctx.el.confirmAlt, cancel: ctx.el.confirmCancel })[answer];

/** Waits for the question, checks its texts and answers it. */
async function answerQuestion(ctx: AppContext, answer: Answer): Promise<void> {
  await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(true));
  expect([ctx.el.confirmTitle.textContent, ctx.el.confirmText.textContent]).toEqual([keepWorkTexts.title, keepWorkTexts.question]);
  expect([ctx.el.confirmOk.textContent, ctx.el.confirmAlt.textContent, ctx.el.confirmCancel.textContent]).toEqual(['保存', '保存しない', 'キャンセル']);
  button(ctx, answer).click();
}

async function pressOpen(ctx: AppContext, answer: Answer | null): Promise<void> {
  ctx.el.open.click();
  if (answer !== null) await answerQuestion(ctx, answer);
  await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
}

const closeRequest = (ctx: AppContext) => (ctx.win as unknown as Record<string, () => boolean>)[closeRequestName]!();

describe('opening a file over unsaved work', () => {
  it('asks nothing over an empty page, and nothing over the file just opened', async () => {
    const { ctx, native } = page();
    native.openedTexts.push({ name: '三.txt', text: '三つ目' });
    await pressOpen(ctx, null);
    expect(ctx.state.text).toBe('次の原稿');
    await pressOpen(ctx, null);
    expect(ctx.state.text).toBe('三つ目');
    expect(ctx.el.confirm.open).toBe(false);
  });

  it.each<[Answer, boolean, string, number]>([
    // answer, save dialog answer, text afterwards, projects written
    ['cancel', true, '書きかけの原稿', 0],
    ['discard', true, '次の原稿', 0],
    ['save', true, '次の原稿', 1],
    ['save', false, '書きかけの原稿', 0],
  ])('"%s" (save dialog answers %s) leaves %s with %i project written', async (answer, saveAnswer, text, written) => {
    const { ctx, native } = page({ saveAnswer });
    typed(ctx);
    await pressOpen(ctx, answer);
    expect(ctx.state.text).toBe(text);
    expect(native.savedTexts.length).toBe(written);
    if (written) expect(readProject(native.savedTexts[0]!.text).text).toBe('書きかけの原稿');
    expect(native.callsOf('openDocument').length).toBe(text === '次の原稿' ? 1 : 0);
  });

  it('fixes and findings count as unsaved too; a save makes them saved', async () => {
    const { ctx } = page();
    await pressOpen(ctx, null);
    expect(closeRequest(ctx)).toBe(false);
    ctx.state.fixes = [{ begin: 0, end: 1, reading: 'つぎ' }];
    expect(closeRequest(ctx)).toBe(true);
    await answerQuestion(ctx, 'cancel');
    await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(false));
    expect(await saveProject(ctx)).toBe(true);
    expect(closeRequest(ctx)).toBe(false);
    ctx.state.proof.records.push({ begin: 0, end: 1, surface: '次', current: 'つぎ', suggested: 'じ', kind: '', note: '', zel: null, status: 'open' });
    expect(closeRequest(ctx)).toBe(true);
  });
});

describe('closing the window', () => {
  it('closes at once when nothing is unsaved', () => {
    const { ctx, close } = page();
    expect(closeRequest(ctx)).toBe(false);
    expect(close).not.toHaveBeenCalled(); // the native side closes it
  });

  it.each<[Answer, boolean]>([
    ['cancel', false],
    ['discard', true],
    ['save', true],
  ])('asks over unsaved work; "%s" closes the window: %s', async (answer, closes) => {
    const { ctx, native, close } = page();
    typed(ctx);
    expect(closeRequest(ctx)).toBe(true);
    // A second request while the question is open asks nothing more.
    expect(closeRequest(ctx)).toBe(true);
    await answerQuestion(ctx, answer);
    if (closes) await vi.waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    else await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(false));
    expect(native.savedTexts.length).toBe(answer === 'save' ? 1 : 0);
    if (!closes) expect(close).not.toHaveBeenCalled();
  });

  it('a save dialog cancelled after "保存" keeps the window open', async () => {
    const { ctx, native, close } = page({ saveAnswer: false });
    typed(ctx);
    expect(closeRequest(ctx)).toBe(true);
    await answerQuestion(ctx, 'save');
    await vi.waitFor(() => expect(native.callsOf('saveBytes').length).toBe(1));
    // The request ends once the save has answered: the next one asks again.
    await vi.waitFor(() => {
      expect(closeRequest(ctx)).toBe(true);
      expect(ctx.el.confirm.open).toBe(true);
    });
    expect(close).not.toHaveBeenCalled();
  });
});
