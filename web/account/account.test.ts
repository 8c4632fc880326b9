// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, type Mock, test, vi } from 'vitest';
import { type Answer, FakeNative, relayAnswer } from '../testing/fake-native';
import { fakeBridge as sharedFakeBridge } from '../testing/test-page';
import type { BillingReply } from '../core/base/bridge-types';
import { type AccountInfo, accountTexts } from '../core/check/account-texts';
import { type AccountBridge, type AccountElements, createAccount, resendLockMs } from './account';

const ids: Record<keyof AccountElements, string> = {
  accountOut: 'div',
  accountEmail: 'input',
  accountSend: 'button',
  accountCode: 'input',
  accountLogin: 'button',
  accountIn: 'div',
  accountRefresh: 'button',
  accountBalance: 'span',
  accountGrants: 'ul',
  accountBilling: 'div',
  accountPlan: 'p',
  accountPlanNote: 'p',
  accountSubscribe: 'button',
  accountPortal: 'button',
  accountBuyTitle: 'h4',
  accountBuyNote: 'p',
  accountPack: 'select',
  accountBuy: 'button',
  accountInfo: 'span',
  accountLogout: 'button',
  accountMessage: 'p',
  token: 'input',
  tokenState: 'span',
  tokenSave: 'button',
  tokenClear: 'button',
  settingsMessage: 'p',
  mode: 'select',
};

function makeElements(): AccountElements {
  const els = {} as Record<string, HTMLElement>;
  for (const [key, tag] of Object.entries(ids)) {
    els[key] = document.createElement(tag);
    document.body.append(els[key]);
  }
  const mode = els['mode'] as HTMLSelectElement;
  mode.innerHTML = ['fast', 'standard', 'careful', 'max'].map((m) => `<option value="${m}">${m}</option>`).join('');
  mode.value = 'careful';
  (els['accountBilling'] as HTMLElement).hidden = true;
  return els as unknown as AccountElements;
}

const b64 = (value: unknown) => btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(value))));

const info: AccountInfo = {
  email: 'yomi@example.com',
  available: 12345,
  grants: [{ kind: 'free', remaining: 1000, expires_at: '2026-05-01T12:00:00Z' }],
  billing_available: true,
  packs: { p1: { credits: 1000, yen: 500 }, p2: { credits: 5000, yen: 2200 } },
  plans: { monthly: { yen: 980, credits: 3000 } },
  subscription: null,
  billing_customer: false,
};

/** The shared stand-in with no token yet, an account behind /v1/account and the sign-in steps. */
class AccountNative extends FakeNative {
  constructor() {
    super();
    this.token = false;
    this.routes['/v1/account'] = relayAnswer(200, info);
    this.routes['/v1/account/logout'] = relayAnswer(204, '');
  }
  on_tokenSet(): Answer {
    this.token = true;
    return { ok: null };
  }
  on_accountRequestCode(): Answer {
    return { ok: { status: 202, error: null, new_user: false } };
  }
  on_accountLogin(): Answer {
    this.token = true;
    return { ok: { status: 200, error: null, new_user: true } };
  }
  on_billingOpen(): Answer {
    return { ok: { status: 200, error: null, opened: true } };
  }
}

function fakeBridge(over: Partial<AccountBridge> = {}) {
  const native = new AccountNative();
  const bridge = sharedFakeBridge(over, native) as unknown as { [K in keyof AccountBridge]: Mock<AccountBridge[K]> };
  return { bridge, setToken: (v: boolean) => void (native.token = v) };
}

const relayError = (kind: string, message: string) => ({ kind, message });
function setup(over: Partial<AccountBridge> = {}, local = false) {
  document.body.replaceChildren();
  const els = makeElements();
  const { bridge, setToken } = fakeBridge(over);
  const deps = {
    bridge,
    els,
    showMessage: vi.fn(),
    probeStatus: vi.fn(async () => undefined),
    isLocal: () => local,
    showWelcome: vi.fn(),
  };
  const account = createAccount(deps);
  account.wire();
  return { els, bridge, setToken, deps, account };
}

describe('resend lock of the code button', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  test.each([
    ['a mailed code', { status: 202, error: null, new_user: false }, /^認証コードを送りました/],
    ['a rate limit', { status: 429, error: 'rate_limited', new_user: false }, /^認証コードは 1 分に 1 通まで/],
  ])('%s locks the button for 60 s', async (_name, reply, text) => {
    const { els, bridge, account } = setup({ accountRequestCode: vi.fn(async () => reply) });
    els.accountSend.textContent = '認証コードを送る';
    await account.requestCode('a@example.com', els.accountMessage, els.accountSend);
    expect(els.accountMessage.textContent).toMatch(text);
    expect([els.accountSend.disabled, els.accountSend.textContent]).toEqual([true, '送信済み']);

    await account.requestCode('a@example.com', els.accountMessage, els.accountSend);
    expect(bridge.accountRequestCode).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(resendLockMs - 1);
    expect(els.accountSend.disabled).toBe(true);
    vi.advanceTimersByTime(1);
    expect([els.accountSend.disabled, els.accountSend.textContent]).toEqual([false, 'もう一度送る']);
  });

  test.each([
    ['a refused address', async () => ({ status: 400, error: 'invalid_email', new_user: false }), 'メールアドレスの形が違います'],
    ['a server not ready', async () => ({ status: 503, error: null, new_user: false }), 'まだログインできません（サーバの準備中です）'],
    ['an unknown status', async () => ({ status: 500, error: null, new_user: false }), 'API が 500 を返しました'],
    [
      'a relay failure',
      async () => Promise.reject(relayError('network', '/v1/auth/code could not be reached')),
      'つながりません: /v1/auth/code could not be reached',
    ],
  ])('%s enables the button again at once', async (_name, answer, text) => {
    const { els, account } = setup({ accountRequestCode: vi.fn(answer) as AccountBridge['accountRequestCode'] });
    els.accountSend.textContent = '認証コードを送る';
    await account.requestCode('x', els.accountMessage, els.accountSend);
    expect([els.accountSend.disabled, els.accountSend.textContent, els.accountMessage.textContent]).toEqual([
      false,
      '認証コードを送る',
      text,
    ]);
  });

  test('each button has its own lock', async () => {
    const { els, bridge, account } = setup();
    const other = document.createElement('button');
    await account.requestCode('a@example.com', els.accountMessage, els.accountSend);
    await account.requestCode('a@example.com', els.accountMessage, other);
    expect(bridge.accountRequestCode).toHaveBeenCalledTimes(2);
  });
});

describe('sign-in', () => {
  test('a good code stores the token, refreshes the section and says so', async () => {
    const { els, bridge, deps, account } = setup();
    els.accountCode.value = ' 123456 \n';
    const ok = await account.logIn('yomi@example.com', els.accountCode, els.accountMessage);
    expect(ok).toBe(true);
    expect(bridge.accountLogin).toHaveBeenCalledWith('yomi@example.com', '123456', 'Linux');
    expect(els.accountCode.value).toBe('');
    expect(els.tokenState.textContent).toBe('鍵は保存されています');
    expect(els.accountInfo.textContent).toBe('yomi@example.com');
    expect(deps.probeStatus).toHaveBeenCalled();
    expect(els.accountMessage.textContent).toBe('ログインしました（はじめての方には無料の枠が入っています）');
  });

  test.each([
    [{ status: 200, error: null, new_user: false }, true, 'ログインしました'],
    [{ status: 400, error: 'invalid_code', new_user: false }, false, '認証コードが違います'],
    [{ status: 400, error: 'expired_code', new_user: false }, false, '認証コードの期限（10 分）が切れました。送り直してください'],
    [{ status: 404, error: null, new_user: false }, false, 'まだログインできません（サーバの準備中です）'],
    [{ status: 418, error: null, new_user: false }, false, 'API が 418 を返しました'],
  ])('%j', async (reply, ok, text) => {
    const { els, account } = setup({ accountLogin: vi.fn(async () => reply) });
    els.accountCode.value = '999999';
    expect(await account.logIn('a@example.com', els.accountCode, els.accountMessage)).toBe(ok);
    expect(els.accountMessage.textContent).toBe(text);
    expect(els.accountCode.value).toBe(ok ? '' : '999999');
  });

  test('a refused token from the service is reported, not thrown', async () => {
    const { els, account } = setup({
      accountLogin: vi.fn(async () => Promise.reject(relayError('bad_request', 'the server did not return a token'))),
    });
    expect(await account.logIn('a@example.com', els.accountCode, els.accountMessage)).toBe(false);
    expect(els.accountMessage.textContent).toBe('the server did not return a token');
  });

  test('the section buttons run the steps with the section fields', async () => {
    const { els, bridge } = setup();
    els.accountEmail.value = 'yomi@example.com';
    els.accountCode.value = '123456';
    els.accountSend.click();
    els.accountLogin.click();
    await vi.waitFor(() => expect(els.accountMessage.textContent).toMatch(/^ログインしました/));
    expect(bridge.accountRequestCode).toHaveBeenCalledWith('yomi@example.com');
  });
});

describe('account section states', () => {
  const view = (els: AccountElements) => ({
    signedIn: !els.accountIn.hidden,
    signedOut: !els.accountOut.hidden,
    billing: !els.accountBilling.hidden,
    message: els.accountMessage.textContent,
  });

  test('without a token: signed out, no request, message untouched', async () => {
    const { els, bridge, account } = setup();
    els.accountMessage.textContent = 'earlier';
    await account.fetchAccount();
    expect(view(els)).toEqual({ signedIn: false, signedOut: true, billing: false, message: 'earlier' });
    expect(bridge.http).not.toHaveBeenCalled();
  });

  test('signed in with billing', async () => {
    const { els, bridge, setToken, account } = setup();
    setToken(true);
    await account.fetchAccount();
    expect(bridge.http).toHaveBeenCalledWith({ target: 'sorumika', method: 'GET', path: '/v1/account', query: [] });
    expect(view(els)).toEqual({ signedIn: true, signedOut: false, billing: true, message: '' });
    expect(els.accountBalance.textContent).toBe('12,345');
    expect([...els.accountGrants.children].map((li) => li.textContent)).toEqual(['無料の枠 1,000（2026/5/1 まで）']);
    expect([...els.accountPack.options].map((o) => [o.value, o.textContent])).toEqual([
      ['p1', '1,000 クレジット（500 円）'],
      ['p2', '5,000 クレジット（2,200 円）'],
    ]);
    expect(els.accountPortal.hidden).toBe(true);
  });

  test('a refresh keeps the chosen pack', async () => {
    const { els, setToken, account } = setup();
    setToken(true);
    await account.fetchAccount();
    els.accountPack.value = 'p2';
    await account.fetchAccount();
    expect(els.accountPack.value).toBe('p2');
  });

  test.each([
    [{ status: 404 }, '運用者の鍵を使っています（アカウントではありません）'],
    [{ status: 401 }, '鍵が使えません。ログインし直してください'],
    [{ status: 500 }, 'API が 500 を返しました'],
  ])('answer %j: signed out with its text', async (answer, text) => {
    const { els, setToken, account } = setup({
      http: vi.fn(async () => ({ ...answer, content_type: null, body_base64: '' })),
    });
    setToken(true);
    await account.fetchAccount();
    expect(view(els)).toEqual({ signedIn: false, signedOut: true, billing: false, message: text });
  });

  test('a relay failure: signed out with its text', async () => {
    const { els, setToken, account } = setup({
      http: vi.fn(async () => Promise.reject(relayError('timeout', '/v1/account timed out'))),
    });
    setToken(true);
    await account.fetchAccount();
    expect(view(els)).toEqual({ signedIn: false, signedOut: true, billing: false, message: '/v1/account timed out' });
  });

  test.each([
    ['not JSON', btoa('<html>')],
    ['not UTF-8', btoa('\xff\xfe')],
    ['JSON null', b64(null)],
    ['a JSON number', b64(5)],
    ['a JSON text', b64('account')],
    ['a JSON list', b64([info])],
    ['grants that are not a list', b64({ ...info, grants: 'none' })],
    ['packs that are not objects', b64({ ...info, packs: { p1: 3 } })],
    ['a plan offer that is not an object', b64({ ...info, plans: { monthly: 980 } })],
    ['a subscription that is not an object', b64({ ...info, subscription: 'active' })],
  ])('an answer that is %s leaves the section as it was and says so', async (_, body) => {
    const http = vi.fn(async () => ({ status: 200, content_type: 'application/json', body_base64: b64(info) }));
    const { els, setToken, account } = setup({ http });
    setToken(true);
    await account.fetchAccount();
    const shown = () => [els.accountInfo, els.accountBalance, els.accountGrants, els.accountPlan, els.accountPack].map((e) => e.innerHTML);
    const before = shown();
    http.mockResolvedValueOnce({ status: 200, content_type: 'application/json', body_base64: body });
    await expect(account.fetchAccount()).resolves.toBeUndefined();
    expect(view(els)).toMatchObject({ signedIn: true, billing: true });
    expect(shown()).toEqual(before);
    expect(els.accountMessage.textContent).toBe(accountTexts.accountUnreadable);
  });

  test('the refresh button with an answer that is not an object rejects nothing', async () => {
    const http = vi.fn(async () => ({ status: 200, content_type: 'application/json', body_base64: b64(null) }));
    const { els, setToken, account } = setup({ http });
    setToken(true);
    account.wire();
    els.accountRefresh.click();
    await vi.waitFor(() => expect(els.accountMessage.textContent).toBe(accountTexts.accountUnreadable));
  });

  test('a failing secret store is shown in the section', async () => {
    const { els, account } = setup({
      tokenStatus: vi.fn(async () => Promise.reject('keyring: no secret service')),
    });
    await expect(account.fetchAccount()).resolves.toBeUndefined();
    expect(view(els)).toEqual({ signedIn: false, signedOut: true, billing: false, message: 'キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（no secret service）' });
    await expect(account.showTokenState()).rejects.toBe('keyring: no secret service');
    expect(els.tokenState.textContent).toBe('キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（no secret service）');
  });
});

describe('billing buttons', () => {
  test.each([
    ['buy', 'p2', 'p2'],
    ['subscribe', '', 'monthly'],
    ['portal', '', null],
  ] as const)('%s asks for %j', async (button, pack, item) => {
    const { els, bridge, setToken, account } = setup();
    setToken(true);
    await account.fetchAccount();
    els.accountPack.value = pack || 'p1';
    const el = { buy: els.accountBuy, subscribe: els.accountSubscribe, portal: els.accountPortal }[button];
    el.click();
    await vi.waitFor(() => expect(bridge.billingOpen).toHaveBeenCalledWith(item));
    await vi.waitFor(() => expect(els.accountMessage.textContent).toMatch(/^ブラウザで Stripe の頁を開きました/));
  });

  test('the three buttons are disabled while the page is prepared', async () => {
    let release: (v: BillingReply) => void = () => {};
    const { els, account } = setup({ billingOpen: vi.fn(() => new Promise<BillingReply>((r) => (release = r))) });
    const pending = account.openBilling(null);
    expect(els.accountMessage.textContent).toBe('Stripe の頁を用意しています…');
    expect([els.accountBuy, els.accountSubscribe, els.accountPortal].map((b) => b.disabled)).toEqual([true, true, true]);
    release({ status: 200, error: null, opened: false });
    await pending;
    expect(els.accountMessage.textContent).toBe('ブラウザを開けませんでした');
    expect([els.accountBuy, els.accountSubscribe, els.accountPortal].map((b) => b.disabled)).toEqual([false, false, false]);
  });

  test('buying with no pack chosen asks for one', () => {
    const { els, bridge } = setup();
    els.accountBuy.click();
    expect(els.accountMessage.textContent).toBe('買うクレジットを選んでください');
    expect(bridge.billingOpen).not.toHaveBeenCalled();
  });

  test('a relay error is shown and the buttons come back', async () => {
    const { els, account } = setup({
      billingOpen: vi.fn(async () => Promise.reject(relayError('timeout', '/v1/billing/checkout could not be reached'))) as AccountBridge['billingOpen'],
    });
    await account.openBilling('p1');
    expect(els.accountMessage.textContent).toBe('/v1/billing/checkout could not be reached');
    expect(els.accountBuy.disabled).toBe(false);
  });
});

describe('log-out and the operator token box', () => {
  test('log-out clears the token even when the service does not answer', async () => {
    const { els, bridge, setToken, account } = setup({
      http: vi.fn(async () => Promise.reject(relayError('network', 'down'))),
    });
    setToken(true);
    await account.logOut();
    expect(bridge.http).toHaveBeenCalledWith({
      target: 'sorumika',
      method: 'POST',
      path: '/v1/account/logout',
      query: [],
      body: '{}',
    });
    expect(bridge.tokenClear).toHaveBeenCalled();
    expect(els.tokenState.textContent).toBe('鍵はまだありません');
    expect([els.accountOut.hidden, els.accountMessage.textContent]).toEqual([false, 'ログアウトしました']);
  });

  test('a failing clear stops log-out with its error', async () => {
    const { els, account } = setup({ tokenClear: vi.fn(async () => Promise.reject('keyring: locked')) });
    await account.logOut();
    expect(els.accountMessage.textContent).toBe('キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（locked）');
  });

  test('saving a token empties the box and refreshes', async () => {
    const { els, bridge, deps } = setup();
    els.token.value = '  op-token-0123456789  ';
    els.tokenSave.click();
    await vi.waitFor(() => expect(deps.probeStatus).toHaveBeenCalled());
    expect(bridge.tokenSet).toHaveBeenCalledWith('  op-token-0123456789  ');
    expect([els.token.value, els.settingsMessage.textContent, els.tokenState.textContent]).toEqual([
      '',
      '鍵を保存しました',
      '鍵は保存されています',
    ]);
  });

  test('a refused token shows the native text and still refreshes', async () => {
    const { els, deps } = setup({ tokenSet: vi.fn(async () => Promise.reject('鍵が空です')) });
    els.token.value = '   ';
    els.tokenSave.click();
    await vi.waitFor(() => expect(deps.probeStatus).toHaveBeenCalled());
    expect([els.token.value, els.settingsMessage.textContent, els.tokenState.textContent]).toEqual([
      '',
      '鍵が空です',
      '鍵はまだありません',
    ]);
  });

  test('clearing the token says so and shows the signed-out view', async () => {
    const { els, bridge, setToken } = setup();
    setToken(true);
    els.tokenClear.click();
    await vi.waitFor(() => expect(els.settingsMessage.textContent).toBe('鍵を消しました'));
    await vi.waitFor(() => expect(els.tokenState.textContent).toBe('鍵はまだありません'));
    expect(bridge.http).not.toHaveBeenCalled();
    expect(els.accountOut.hidden).toBe(false);
  });
});

describe('sign-in requirement of the modes above fast', () => {
  test.each([
    ['fast', false, false, true],
    ['standard', true, false, true],
    ['careful', false, true, true],
    ['max', false, false, false],
  ])('mode %s, token %s, local %s: %s', async (mode, token, local, allowed) => {
    const { deps, setToken, account } = setup({}, local);
    setToken(token);
    expect(await account.requireLogin(mode)).toBe(allowed);
    if (allowed) {
      expect(deps.showWelcome).not.toHaveBeenCalled();
    } else {
      expect(deps.showMessage).toHaveBeenCalledWith(expect.stringMatching(/^「速い」より上の段階は AI を使うので/));
      expect(deps.showWelcome).toHaveBeenCalledWith(true);
    }
  });

  test.each([
    ['standard', false, false, true],
    ['fast', false, false, false],
    ['careful', true, false, false],
    ['max', false, true, false],
  ])('choosing %s with token %s, local %s hints: %s', async (mode, token, local, hint) => {
    const { els, deps, setToken } = setup({}, local);
    setToken(token);
    els.mode.value = mode;
    els.mode.dispatchEvent(new Event('change'));
    await new Promise((r) => setTimeout(r, 0));
    expect(deps.showMessage.mock.calls).toEqual(
      hint ? [['この段階は AI を使うので、確かめるときにログインが要ります（ログインは無料・カード不要。無料で 1,000 クレジット）']] : [],
    );
  });
});
