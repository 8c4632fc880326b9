// The question before unsaved work would be lost: opening another file over it, or closing the
// window. Nothing is asked when the work is as it was last opened or saved.
import type { DocsContext } from './context';
import { saveProject } from './save-project';
import { hasUnsavedWork } from '../core/docs/unsaved-work';
import { errorMessage } from '../core/base/error-message';

export const keepWorkTexts = {
  title: '保存していない変更',
  question: 'この原稿には、保存していない変更があります（本文、読みの直し、確かめた結果、AI の指摘のどれか）。保存しますか？',
  save: '保存',
  discard: '保存しない',
  cancel: 'キャンセル',
} as const;

/** The function the window calls before it closes (the native side knows it by this name). */
export const closeRequestName = '__sorumikaCloseRequest';

type KeepContext = Pick<DocsContext, 'state' | 'el' | 'bridge' | 'showMessage' | 'choiceDialog'>;

/**
 * Asks before unsaved work would be lost: "保存" saves the project first, "保存しない" lets it
 * go, "キャンセル" keeps it. Answers whether to go on; a save that did not happen keeps the work.
 */
export async function keepWork(ctx: KeepContext): Promise<boolean> {
  if (!hasUnsavedWork(ctx.state.savedMark, ctx.state)) return true;
  const choice = await ctx.choiceDialog(keepWorkTexts.question, {
    title: keepWorkTexts.title,
    ok: keepWorkTexts.save,
    alt: keepWorkTexts.discard,
    cancel: keepWorkTexts.cancel,
  });
  if (choice === 'alt') return true;
  if (choice === 'cancel') return false;
  try {
    return await saveProject(ctx);
  } catch (failure) {
    ctx.showMessage(errorMessage(failure));
    return false;
  }
}

type CloseContext = KeepContext & Pick<DocsContext, 'win'>;

/**
 * Installs the window's close request. It answers false when the window may close at once;
 * true when it asks (or a question is already open), and then closes the window itself once
 * the user lets the work go or it is saved.
 */
export function installCloseRequest(ctx: CloseContext): void {
  let asking = false;
  const request = (): boolean => {
    if (asking) return true;
    if (!hasUnsavedWork(ctx.state.savedMark, ctx.state)) return false;
    // Another question of the page is open: it is answered before this one can be shown.
    if (ctx.el.confirm.open) return true;
    asking = true;
    void keepWork(ctx)
      .then((goOn) => {
        if (goOn) ctx.win.close();
      })
      .finally(() => {
        asking = false;
      });
    return true;
  };
  Object.assign(ctx.win, { [closeRequestName]: request });
}
