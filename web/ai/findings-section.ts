// Installs the proofreading findings on the page and fills their half of the AI seam.
import type { PageContext } from '../shell/context';
import type { PageSection } from '../app/sections';
import { findingActions } from './finding-actions';
import { createFindingsView } from './findings-view';

export const findingsSection: PageSection = {
  claims: [],
  install(ctx: PageContext) {
    const view = createFindingsView(ctx, findingActions(ctx));
    Object.assign(ctx.seams.ai, { renderFindings: view.renderFindings, findingNote: view.findingNote });
  },
};
