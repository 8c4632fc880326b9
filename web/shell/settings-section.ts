// Installs the settings dialog, the account section and the welcome dialog, and fills their seams.
import type { PageContext } from './context';
import type { PageSection } from './sections';
import { createSettingsDialog } from './settings-dialog';
import { createWelcome, type Welcome } from './welcome';
import { createAccount } from '../check/account';

export const settingsSection: PageSection = {
  claims: ['openSettings', 'dictionary'],
  install(ctx: PageContext) {
    const { el, seams } = ctx;
    let welcome: Welcome | null = null;
    const account = createAccount({
      bridge: ctx.bridge,
      els: el,
      showMessage: ctx.showMessage,
      probeStatus: ctx.probeStatus,
      isLocal: ctx.isLocal,
      showWelcome: (focusEmail) => welcome?.showWelcome(focusEmail),
    });
    welcome = createWelcome({
      bridge: ctx.bridge,
      els: el,
      store: ctx.store,
      speakers: () => ctx.voicevoxClient.speakers(),
      probeStatus: ctx.probeStatus,
      showMessage: ctx.showMessage,
      requestCode: account.requestCode,
      logIn: account.logIn,
      // The sample needs the reading view and project loading, which are not on the page yet.
      sample: null,
    });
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
        ctx.state.checked = null;
        ctx.state.words = [];
        ctx.state.pinned = [];
        ctx.state.picked = null;
        ctx.slots.savedOriginals.clear();
        seams.view.renderView();
        seams.view.renderPicked();
      },
      redrawReading() {
        seams.view.renderView();
        seams.view.renderPicked();
      },
      showTokenState: account.showTokenState,
      fetchAccount: account.fetchAccount,
      refreshParts() {
        el.costLimit.value = String(ctx.slots.limitUsd);
        seams.costs.renderCosts();
      },
    });

    account.wire();
    welcome.wire();
    dialog.wire();
    el.openSettings.addEventListener('click', () => void dialog.showSettings('basic'));

    seams.account = { showTokenState: account.showTokenState, requireLogin: account.requireLogin };
    seams.welcome = { showWelcome: welcome.showWelcome };
    seams.settings = { showSettings: dialog.showSettings };
  },
};
