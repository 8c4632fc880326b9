// Installs the account section of the settings dialog and the operator token box, and fills the
// account seam that the boot, the welcome dialog and the settings dialog use.
import type { AccountContext } from './context';
import type { PageSection } from '../shell/section';
import { createAccount } from './account';

export const accountSection: PageSection<AccountContext> = {
  claims: [],
  install(ctx: AccountContext) {
    const account = createAccount({
      bridge: ctx.bridge,
      els: ctx.el,
      showMessage: ctx.showMessage,
      probeStatus: ctx.probeStatus,
      isLocal: ctx.isLocal,
      showWelcome: (focusEmail) => ctx.seams.welcome.showWelcome(focusEmail),
    });
    account.wire();
    ctx.seams.account = {
      showTokenState: account.showTokenState,
      requireLogin: account.requireLogin,
      fetchAccount: account.fetchAccount,
      requestCode: account.requestCode,
      logIn: account.logIn,
    };
  },
};
