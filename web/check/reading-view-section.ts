// Installs the reading view, its tabs and the picked-word panel, and fills the view seam.
import type { CheckContext } from './context';
import type { PageSection } from '../shell/section';
import { createReadingView } from './reading-view';
import { createPickedPanel } from './picked-panel';

export const readingViewSection: PageSection<CheckContext> = {
  claims: ['tabEdit', 'tabView'],
  install(ctx: CheckContext) {
    const view = createReadingView(ctx);
    const panel = createPickedPanel(ctx, view);
    view.wire(panel.renderPicked);
    Object.assign(ctx.seams.view, {
      renderView: view.renderView,
      renderPicked: panel.renderPicked,
      viewRange: view.viewRange,
      pickRange: panel.pickRange,
      pickedWord: panel.pickedWord,
    } satisfies Partial<CheckContext['seams']['view']>);
  },
};
