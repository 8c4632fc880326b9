// Installs the reading view, its tabs and the picked-word panel, and fills the view seam.
import type { PageContext } from '../shell/context';
import type { PageSection } from '../app/sections';
import { createReadingView } from './reading-view';
import { createPickedPanel } from './picked-panel';

export const readingViewSection: PageSection = {
  claims: ['tabEdit', 'tabView'],
  install(ctx: PageContext) {
    const view = createReadingView(ctx);
    const panel = createPickedPanel(ctx, view);
    view.wire(panel.renderPicked);
    Object.assign(ctx.seams.view, {
      renderView: view.renderView,
      renderPicked: panel.renderPicked,
      viewRange: view.viewRange,
      pickRange: panel.pickRange,
      pickedWord: panel.pickedWord,
    });
  },
};
