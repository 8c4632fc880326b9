// The account section of the settings dialog, the operator token box, the sign-in
// requirement of the modes above "fast" and the sign-in steps shared with the welcome dialog.
import type { BridgeTable, RelayResponse } from '../core/base/bridge-types';
import type { FrameElements } from '../shell/elements';
import type { AccountElements as OwnAccountElements } from './elements';
import { errorMessage } from '../core/base/error-message';
import { relayBody } from '../core/base/relay-body';
import {
  type AccountInfo,
  accountTexts as T,
  billingText,
  billingView,
  codeWasSent,
  grantLine,
  grouped,
  readAccountInfo,
  replyText,
  requestCodeText,
  statusText,
} from '../core/check/account-texts';

export const resendLockMs = 60_000;
const loginDevice = 'Linux';

export type AccountBridge = Pick<
  BridgeTable,
  'tokenStatus' | 'tokenSet' | 'tokenClear' | 'http' | 'accountRequestCode' | 'accountLogin' | 'billingOpen'
>;

export type AccountElements = Pick<
  FrameElements & OwnAccountElements,
  | 'accountOut'
  | 'accountEmail'
  | 'accountSend'
  | 'accountCode'
  | 'accountLogin'
  | 'accountIn'
  | 'accountRefresh'
  | 'accountBalance'
  | 'accountGrants'
  | 'accountBilling'
  | 'accountPlan'
  | 'accountPlanNote'
  | 'accountSubscribe'
  | 'accountPortal'
  | 'accountBuyTitle'
  | 'accountBuyNote'
  | 'accountPack'
  | 'accountBuy'
  | 'accountInfo'
  | 'accountLogout'
  | 'accountMessage'
  | 'token'
  | 'tokenState'
  | 'tokenSave'
  | 'tokenClear'
  | 'settingsMessage'
  | 'mode'
>;

export interface AccountDeps {
  bridge: AccountBridge;
  els: AccountElements;
  showMessage(text: string): void;
  probeStatus(): Promise<void>;
  isLocal(): boolean;
  showWelcome(focusEmail: boolean): void;
}

export interface AccountSection {
  /** Writes the operator-key state line; resolves to whether a service token is stored. */
  showTokenState(): Promise<boolean>;
  /** Refreshes the account section from GET /v1/account; reports every failure in its message line. */
  fetchAccount(): Promise<void>;
  showAccount(info: AccountInfo | null): void;
  showBilling(info: AccountInfo): void;
  openBilling(item: string | null): Promise<void>;
  requestCode(email: string, message: HTMLElement, button: HTMLButtonElement): Promise<void>;
  logIn(email: string, codeInput: HTMLInputElement, message: HTMLElement): Promise<boolean>;
  logOut(): Promise<void>;
  /** True when the mode may run without signing in or a token is stored; else asks to sign in. */
  requireLogin(mode: string): Promise<boolean>;
  /** Installs the handlers of the section's buttons and of the mode select's hint. */
  wire(): void;
}

/** The account answer's body: Base64, then UTF-8, then JSON, then the shape the section shows. */
function accountInfoOf(answer: RelayResponse): AccountInfo {
  const text = new TextDecoder('utf-8', { fatal: true }).decode(relayBody(answer));
  const info = readAccountInfo(JSON.parse(text));
  // Everything drawn from the answer is worked out once here, so that a shape the section
  // cannot show is found before anything on screen changes.
  (info.grants ?? []).forEach(grantLine);
  billingView(info);
  return info;
}

export function createAccount(deps: AccountDeps): AccountSection {
  const { bridge, els } = deps;
  const say = (text: string) => {
    els.accountMessage.textContent = text;
  };

  async function showTokenState(): Promise<boolean> {
    try {
      const stored = await bridge.tokenStatus();
      els.tokenState.textContent = stored ? T.tokenStored : T.tokenMissing;
      return stored;
    } catch (failure) {
      // A failing secret store shows where the token's state would be.
      els.tokenState.textContent = errorMessage(failure);
      throw failure;
    }
  }

  /** showTokenState for handlers that go on after a failing store (its error is already shown). */
  async function tokenStateOrFalse(): Promise<boolean> {
    return showTokenState().catch(() => false);
  }

  function showAccount(info: AccountInfo | null): void {
    els.accountIn.hidden = info === null;
    els.accountOut.hidden = info !== null;
    if (info === null) {
      els.accountBilling.hidden = true;
      return;
    }
    els.accountInfo.textContent = info.email;
    els.accountBalance.textContent = grouped(info.available);
    els.accountGrants.replaceChildren(
      ...(info.grants ?? []).map((grant) => {
        const item = els.accountGrants.ownerDocument.createElement('li');
        item.textContent = grantLine(grant);
        return item;
      }),
    );
  }

  function showBilling(info: AccountInfo): void {
    const view = billingView(info);
    els.accountBilling.hidden = view === null;
    if (view === null) return;
    const chosen = els.accountPack.value;
    els.accountPack.replaceChildren(
      ...view.packs.map((pack) => {
        const option = els.accountPack.ownerDocument.createElement('option');
        option.value = pack.value;
        option.textContent = pack.text;
        return option;
      }),
    );
    if (chosen !== '' && view.packs.some((p) => p.value === chosen)) els.accountPack.value = chosen;
    els.accountPlan.textContent = view.plan;
    els.accountPlanNote.textContent = view.planNote;
    els.accountSubscribe.hidden = view.subscribeHidden;
    els.accountSubscribe.textContent = view.subscribeText;
    els.accountPortal.hidden = view.portalHidden;
    els.accountBuyTitle.textContent = view.buyTitle;
    els.accountBuyNote.textContent = view.buyNote;
  }

  async function fetchAccount(): Promise<void> {
    let stored: boolean;
    try {
      stored = await bridge.tokenStatus();
    } catch (failure) {
      showAccount(null);
      say(errorMessage(failure));
      return;
    }
    if (!stored) {
      showAccount(null);
      return;
    }
    let answer: RelayResponse;
    try {
      answer = await bridge.http({ target: 'sorumika', method: 'GET', path: '/v1/account', query: [] });
    } catch (failure) {
      showAccount(null);
      say(errorMessage(failure));
      return;
    }
    if (answer.status !== 200) {
      showAccount(null);
      say(answer.status === 404 ? T.operatorToken : answer.status === 401 ? T.badToken : statusText(answer.status));
      return;
    }
    let info: AccountInfo;
    try {
      info = accountInfoOf(answer);
    } catch {
      // An unreadable answer leaves the section as it was and says so.
      say(T.accountUnreadable);
      return;
    }
    showAccount(info);
    showBilling(info);
    say('');
  }

  async function openBilling(item: string | null): Promise<void> {
    const buttons = [els.accountBuy, els.accountSubscribe, els.accountPortal];
    say(T.billingPreparing);
    for (const b of buttons) b.disabled = true;
    try {
      say(billingText(await bridge.billingOpen(item)));
    } catch (failure) {
      say(errorMessage(failure));
    } finally {
      for (const b of buttons) b.disabled = false;
    }
  }

  async function requestCode(email: string, message: HTMLElement, button: HTMLButtonElement): Promise<void> {
    if (button.disabled) return;
    button.disabled = true;
    let sent = false;
    try {
      const reply = await bridge.accountRequestCode(email);
      sent = codeWasSent(reply);
      message.textContent = requestCodeText(reply);
    } catch (failure) {
      message.textContent = errorMessage(failure);
    }
    if (!sent) {
      button.disabled = false;
      return;
    }
    button.textContent = T.sentButton;
    setTimeout(() => {
      button.disabled = false;
      button.textContent = T.resendButton;
    }, resendLockMs);
  }

  async function logIn(email: string, codeInput: HTMLInputElement, message: HTMLElement): Promise<boolean> {
    try {
      const reply = await bridge.accountLogin(email, codeInput.value.trim(), loginDevice);
      if (reply.status !== 200) {
        message.textContent = replyText(reply, statusText(reply.status));
        return false;
      }
      codeInput.value = '';
      await showTokenState();
      await fetchAccount();
      await deps.probeStatus();
      message.textContent = reply.new_user ? T.loggedInNew : T.loggedIn;
      return true;
    } catch (failure) {
      message.textContent = errorMessage(failure);
      return false;
    }
  }

  async function logOut(): Promise<void> {
    // The service forgets the session when it can; the token goes from this machine in any case.
    await bridge
      .http({ target: 'sorumika', method: 'POST', path: '/v1/account/logout', query: [], body: '{}' })
      .catch(() => undefined);
    try {
      await bridge.tokenClear();
    } catch (failure) {
      say(errorMessage(failure));
      return;
    }
    await tokenStateOrFalse();
    showAccount(null);
    say(T.loggedOut);
  }

  async function saveToken(): Promise<void> {
    try {
      await bridge.tokenSet(els.token.value);
      els.settingsMessage.textContent = T.tokenSaved;
    } catch (failure) {
      els.settingsMessage.textContent = errorMessage(failure);
    }
    els.token.value = '';
    await tokenStateOrFalse();
    await deps.probeStatus();
  }

  async function clearToken(): Promise<void> {
    try {
      await bridge.tokenClear();
    } catch (failure) {
      els.settingsMessage.textContent = errorMessage(failure);
      return;
    }
    els.settingsMessage.textContent = T.tokenCleared;
    await tokenStateOrFalse();
    await fetchAccount();
  }

  async function requireLogin(mode: string): Promise<boolean> {
    if (deps.isLocal() || mode === 'fast' || (await bridge.tokenStatus())) return true;
    deps.showMessage(T.loginRequired);
    deps.showWelcome(true);
    return false;
  }

  async function modeHint(): Promise<void> {
    if (els.mode.value === 'fast' || deps.isLocal()) return;
    try {
      if (!(await bridge.tokenStatus())) deps.showMessage(T.modeHint);
    } catch (failure) {
      deps.showMessage(errorMessage(failure));
    }
  }

  function wire(): void {
    els.accountSend.addEventListener('click', () => {
      void requestCode(els.accountEmail.value, els.accountMessage, els.accountSend);
    });
    els.accountLogin.addEventListener('click', () => {
      void logIn(els.accountEmail.value, els.accountCode, els.accountMessage);
    });
    els.accountRefresh.addEventListener('click', () => void fetchAccount());
    els.accountBuy.addEventListener('click', () => {
      const pack = els.accountPack.value;
      if (pack === '') say(T.choosePack);
      else void openBilling(pack);
    });
    els.accountSubscribe.addEventListener('click', () => void openBilling('monthly'));
    els.accountPortal.addEventListener('click', () => void openBilling(null));
    els.accountLogout.addEventListener('click', () => void logOut());
    els.tokenSave.addEventListener('click', () => void saveToken());
    els.tokenClear.addEventListener('click', () => void clearToken());
    els.mode.addEventListener('change', () => void modeHint());
  }

  return {
    showTokenState,
    fetchAccount,
    showAccount,
    showBilling,
    openBilling,
    requestCode,
    logIn,
    logOut,
    requireLogin,
    wire,
  };
}
