// Installs the open button and fills the documents seam.
import type { PageContext } from '../shell/context';
import type { PageSection } from '../app/sections';
import { createDocsFlows, openTexts } from './open-project';

export const docsSection: PageSection = {
  claims: ['open'],
  install(ctx: PageContext) {
    const flows = createDocsFlows(ctx);
    ctx.seams.docs = { applyProject: flows.applyProject, afterOpen: flows.afterOpen, baseName: flows.baseName };
    ctx.el.open.addEventListener('click', () => void ctx.runBusy(openTexts.progress, flows.open));
  },
};
