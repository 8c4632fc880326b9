// Installs the settings dialog with its switches and the toolbar's dictionary choice, and fills
// the settings seam. The account parts of the dialog come through the account seam.
import type { SettingsContext } from './context';
import type { PageSection } from '../shell/section';
import { createSettingsDialog } from './settings-dialog';

export const settingsSection: PageSection<SettingsContext> = {
  claims: ['openSettings', 'dictionary'],
  install(ctx: SettingsContext) {
    const { el, seams } = ctx;
    const dialog = createSettingsDialog({
      bridge: ctx.bridge,
      els: el,
      store: ctx.store,
      busy: () => ctx.state.busy,
      showMessage: ctx.showMessage,
      probeStatus: ctx.probeStatus,
      isLocal: ctx.isLocal,
      applyLocalMode: ctx.applyLocalMode,
      dropCheckResult() {
        seams.view.dropCheckResult();
        seams.view.renderView();
        seams.view.renderPicked();
      },
      redrawReading() {
        seams.view.renderView();
        seams.view.renderPicked();
      },
      showTokenState: () => seams.account.showTokenState(),
      fetchAccount: () => seams.account.fetchAccount(),
      refreshParts() {
        seams.costs.showLimit();
        seams.costs.renderCosts();
        seams.speech.renderLastCast();
      },
    });
    dialog.wire();
    el.openSettings.addEventListener('click', () => void dialog.showSettings('basic'));
    seams.settings = { showSettings: dialog.showSettings };
  },
};
