// Installs the proofreading findings on the page and fills their half of the AI seam.
import type { AiContext } from './context';
import type { PageSection } from '../shell/section';
import { findingActions } from './finding-actions';
import { createFindingsView } from './findings-view';

export const findingsSection: PageSection<AiContext> = {
  claims: [],
  install(ctx: AiContext) {
    const view = createFindingsView(ctx, findingActions(ctx));
    Object.assign(ctx.seams.ai, {
      renderFindings: view.renderFindings,
      findingNote: view.findingNote,
    });
  },
};
