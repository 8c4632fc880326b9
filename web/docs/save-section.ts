// Installs the save button and the text save.
import type { PageContext } from '../shell/context';
import type { PageSection } from '../app/sections';
import { saveProject, saveTexts } from './save-project';
import { askExport, exportText, exportTexts } from './export-text';

/** The text save's handler: the dialog before the busy guard, the work under it. */
export function createSaveText(ctx: PageContext): () => Promise<void> {
  return async () => {
    if (ctx.state.busy) return;
    const choice = await askExport(ctx.el.exportDialog);
    if (choice === null) return;
    await ctx.runBusy(exportTexts.progress, () => exportText(ctx, choice));
  };
}

export const saveSection: PageSection = {
  claims: ['save', 'saveTxt'],
  install(ctx: PageContext) {
    ctx.el.save.addEventListener('click', () => void ctx.runBusy(saveTexts.progress, () => saveProject(ctx)));
    const saveText = createSaveText(ctx);
    ctx.el.saveTxt.addEventListener('click', () => void saveText());
  },
};
