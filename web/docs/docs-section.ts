// Installs the open button and fills the documents seam.
import type { DocsContext } from './context';
import type { PageSection } from '../shell/section';
import { createDocsFlows, openTexts } from './open-project';
import { installCloseRequest } from './keep-work';

export const docsSection: PageSection<DocsContext> = {
  claims: ['open'],
  install(ctx: DocsContext) {
    const flows = createDocsFlows(ctx);
    Object.assign(ctx.seams.docs, {
      applyProject: flows.applyProject,
      afterOpen: flows.afterOpen,
      baseName: flows.baseName,
    } satisfies Partial<DocsContext['seams']['docs']>);
    ctx.el.open.addEventListener('click', () => void ctx.runBusy(openTexts.progress, flows.open));
    installCloseRequest(ctx);
  },
};
