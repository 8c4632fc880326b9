// The account section in the real window against the stand-in reading service: the operator
// token box, sign-in by a mailed code with its resend lock, the account view, a refused payment
// page and log-out, with the service token kept in the real keyring.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { json } from '../peers/peer.mjs';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const entry = 'SORUMIKA_API_TOKEN';
const email = 'yomi@example.com';
const operatorToken = 'operator-token-0123456789';

describe('account section', () => {
  let world, app, page;
  const shows = (id, expected) => waitFor(() => page.text(id), (t) => t === expected, id);
  const received = (route) => world.service.received().filter((r) => `${r.method} ${r.path}` === route);

  before(async () => {
    world = await makeWorld();
    world.service.grantToken(operatorToken, 'operator');
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    await page.openSettings();
  });
  after(async () => {
    await world?.dispose();
  });

  it('saves an operator token in the keyring and tells it is no account', async () => {
    await page.type('token', `  ${operatorToken}\n`);
    await page.click('token-save');
    await shows('settings-message', '鍵を保存しました');
    await shows('token-state', '鍵は保存されています');
    assert.equal(await page.value('token'), '');
    assert.equal(world.keyring.lookup(entry), operatorToken);

    // The section is refreshed on every opening of the dialog.
    await app.driver.executeScript("document.getElementById('settings').close()");
    await page.openSettings();
    await shows('account-message', '運用者の鍵を使っています（アカウントではありません）');
    assert.equal(await page.hidden('account-out'), false);

    await page.click('token-clear');
    await shows('settings-message', '鍵を消しました');
    await shows('token-state', '鍵はまだありません');
    assert.equal(world.keyring.lookup(entry), null);
  });

  it('refuses a token of the wrong form with the native message', async () => {
    await page.type('token', 'short');
    await page.click('token-save');
    await shows('settings-message', '鍵の長さが 5 文字です（16〜512 文字のはず）。コピーし直してください');
    assert.equal(world.keyring.lookup(entry), null);
  });

  it('sends a code, holds the button for the resend period and signs in', async () => {
    // A shortened clock for the resend lock only: 60 s become 3 s, long enough for the checks
    // of the locked button on a loaded machine.
    await app.driver.executeScript(
      'const real = window.setTimeout.bind(window); window.setTimeout = (fn, ms, ...rest) => real(fn, ms === 60000 ? 3000 : ms, ...rest);',
    );
    await page.type('account-email', email);
    await page.click('account-send');
    await shows('account-message', '認証コードを送りました。メールを見て、6 桁の認証コードを入れてください（10 分で切れます）');
    assert.deepEqual([await page.text('account-send'), await page.disabled('account-send')], ['送信済み', true]);
    assert.deepEqual(received('POST /v1/auth/code').map((r) => r.json()), [{ email }]);

    await waitFor(() => page.text('account-send'), (t) => t === 'もう一度送る', 'account-send');
    assert.equal(await page.disabled('account-send'), false);

    // The service still holds its own minute: a rate limit locks the button like a sent code.
    await page.click('account-send');
    await shows('account-message', '認証コードは 1 分に 1 通までです。少し待ってから送ってください');
    assert.deepEqual([await page.text('account-send'), await page.disabled('account-send')], ['送信済み', true]);

    await page.type('account-code', '000000');
    await page.click('account-login');
    await shows('account-message', '認証コードが違います');
    assert.equal(world.keyring.lookup(entry), null);

    await page.type('account-code', '123456');
    await page.click('account-login');
    await shows('account-message', 'ログインしました（はじめての方には無料の枠が入っています）');
    await shows('token-state', '鍵は保存されています');
    assert.equal(await page.value('account-code'), '');
    assert.deepEqual(
      [await page.hidden('account-in'), await page.text('account-info'), await page.text('account-balance')],
      [false, email, '1,000'],
    );
    const stored = world.keyring.lookup(entry);
    const used = received('GET /v1/account').at(-1).headers.authorization;
    assert.ok(stored && stored.length >= 16);
    assert.equal(used, `Bearer ${stored}`);
    assert.equal(await page.text('account-plan'), 'プランなし（クレジットを買って使う）');
    await screenshot(app.driver, 'settings-account-signed-in');
  });

  it('opens no payment page whose address is not the payment provider', async () => {
    world.service.script('POST /v1/billing/checkout', json(200, { url: 'http://127.0.0.1:9/checkout' }));
    await app.driver.executeScript("document.getElementById('account-pack').value = 'p1000'");
    await page.click('account-buy');
    await shows('account-message', 'ブラウザを開けませんでした');
    assert.deepEqual(received('POST /v1/billing/checkout').at(-1).json(), { item: 'p1000' });
    assert.equal(await page.disabled('account-buy'), false);
  });

  it('logs out: the service is told and the keyring entry goes', async () => {
    const token = world.keyring.lookup(entry);
    await page.click('account-logout');
    await shows('account-message', 'ログアウトしました');
    await shows('token-state', '鍵はまだありません');
    assert.equal(world.keyring.lookup(entry), null);
    assert.equal(received('POST /v1/account/logout').at(-1).headers.authorization, `Bearer ${token}`);
    assert.equal(await page.hidden('account-out'), false);
  });
});
