// Installs the save button and the text save.
import type { DocsContext } from './context';
import type { PageSection } from '../shell/section';
import { saveProject, saveTexts } from './save-project';
import { askExport, exportText, exportTexts } from './export-text';

/** The text save's handler: the dialog before the busy guard, the work under it. */
export function createSaveText(ctx: DocsContext): () => Promise<void> {
  return async () => {
    if (ctx.state.busy) return;
    const choice = await askExport(ctx.el.exportDialog);
    if (choice === null) return;
    await ctx.runBusy(exportTexts.progress, () => exportText(ctx, choice));
  };
}

export const saveSection: PageSection<DocsContext> = {
  claims: ['save', 'saveTxt'],
  install(ctx: DocsContext) {
    ctx.el.save.addEventListener('click', () => void ctx.runBusy(saveTexts.progress, () => saveProject(ctx)));
    const saveText = createSaveText(ctx);
    ctx.el.saveTxt.addEventListener('click', () => void saveText());
  },
};
