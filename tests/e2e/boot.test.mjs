// The boot and the status line in the real window, against the stand-in reading service and
// VOICEVOX engine: each service answer as the line shows it, the readiness alerts, the voice
// list across probes, a broken cost ledger, and both peers stopped. A new boot is a reload of
// the page; a probe without one is a save in the settings dialog.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { json } from '../peers/peer.mjs';
import { talkSpeakers } from '../peers/voicevox.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const engineDown = 'VOICEVOX: つながらない（起動しているか確かめてください）';
const upperKeyRejected =
  'サーバの上位の AI の鍵が使えません（鍵の停止・残高切れなど）。careful・max でも上位の AI には問えず、Zel の答えのまま（standard と同じ読み）になります。';
const brokenCosts = '費用の記録のファイルが壊れていたので、空にしました（元のファイルは costs.json.broken に残しています）';
const token = 'operator-token-0001';
const operatorAccount = '運用者の鍵を使っています（アカウントではありません）';

/** The voice list the page makes of `speakers`: [value, text] a voice. */
const voicesOf = (speakers) => speakers.flatMap((s) => s.styles.map((style) => [String(style.id), `${s.name}（${style.name}）`]));
const engineLine = (speakers) => `VOICEVOX: つながる（${voicesOf(speakers).length} 声）`;

describe('boot and status line', () => {
  let world, app, page;
  const driver = () => app.driver;
  const status = () => page.text('status');
  const statusBecomes = (expected) => waitFor(status, (t) => t === expected, 'the status line');
  const voiceList = () =>
    driver().executeScript("return [...document.getElementById('speaker').options].map((o) => [o.value, o.textContent])");
  const alert = () =>
    driver().executeScript(
      "return { hidden: document.getElementById('alert').hidden, text: document.getElementById('alert-text').textContent }",
    );

  /** A new boot: the page loads again and runs its boot to the status line. */
  async function reboot() {
    await driver().navigate().refresh();
    return waitFor(status, (t) => t !== '', 'the status line after the boot');
  }
  /** What the settings dialog's account line comes to once a token is stored. */
  let accountLine = null;
  /** One more probe in the same page, as a save in the settings dialog runs it. */
  async function reprobe(expected) {
    await driver().findElement(By.id('open-settings')).click();
    await waitFor(() => page.isOpen('settings'), (open) => open === true, 'the settings dialog');
    // With a token the dialog fetches the account after it opens and grows by its line: a
    // click before that could land where the button no longer is.
    if (accountLine) await waitFor(() => page.text('account-message'), (t) => t === accountLine, 'the account line');
    await driver().findElement(By.id('settings-save')).click();
    await statusBecomes(expected);
    await driver().actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(() => page.isOpen('settings'), (open) => open === false, 'the settings dialog to close');
  }
  /** The message of the engine's own JSON parser for `text`. */
  const parseFailure = (text) =>
    driver().executeScript('try { JSON.parse(arguments[0]); } catch (e) { return e.message; }', text);

  before(async () => {
    world = await makeWorld();
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(status, (t) => t !== '', 'the status line');
    await page.closeWelcome();
  });
  after(async () => {
    await world?.dispose();
  });

  it('with both peers up and no token: every tier, the sign-in suffix and the full voice list', async () => {
    assert.equal(
      await status(),
      `API: つながる（Zel あり・上位の AI あり・報告 あり・ログインなし: 速い段階だけ） / ${engineLine(talkSpeakers())}`,
    );
    assert.deepEqual(await voiceList(), voicesOf(talkSpeakers()));
    assert.equal(await page.value('speaker'), '2', 'the first fill chooses the first voice');
    assert.deepEqual(await alert(), { hidden: true, text: '' });
  });

  it('keeps the chosen voice across a probe, and chooses none when it is gone', async () => {
    await driver().findElement(By.css('#speaker option[value="6"]')).click();
    const twoSpeakers = talkSpeakers().slice(0, 2);
    world.voicevox.script('GET /speakers', json(200, twoSpeakers), Infinity);
    await reprobe(`API: つながる（Zel あり・上位の AI あり・報告 あり・ログインなし: 速い段階だけ） / ${engineLine(twoSpeakers)}`);
    assert.deepEqual(await voiceList(), voicesOf(twoSpeakers));
    assert.equal(await page.value('speaker'), '6');

    world.voicevox.clear();
    const withoutIt = twoSpeakers.map((s) => ({ ...s, styles: s.styles.filter((style) => style.id !== 6) }));
    world.voicevox.script('GET /speakers', json(200, withoutIt), Infinity);
    await reprobe(`API: つながる（Zel あり・上位の AI あり・報告 あり・ログインなし: 速い段階だけ） / ${engineLine(withoutIt)}`);
    assert.deepEqual(
      await driver().executeScript("const s = document.getElementById('speaker'); return [s.value, s.selectedIndex]"),
      ['', -1],
    );
  });

  it('names a rejected key and raises its alert; a body that is not JSON leaves the alert, a 503 clears it', async () => {
    world.voicevox.clear();
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    accountLine = operatorAccount;
    const readiness = {
      status: 'ok',
      zel_configured: true,
      zel_key: { status: 'ok' },
      claude_configured: true,
      claude_key: { status: 'rejected' },
      feedback_configured: false,
    };
    world.service.script('GET /readyz', json(200, readiness));
    const engine = engineLine(talkSpeakers());
    await reprobe(`API: つながる（Zel あり・上位の AI あり（鍵が使えない）・報告 なし） / ${engine}`);
    const raised = await alert();
    assert.equal(raised.hidden, false);
    assert.equal(raised.text, upperKeyRejected);

    const notJson = '<html>Bad Gateway</html>';
    world.service.script('GET /readyz', { status: 200, headers: { 'content-type': 'text/html' }, body: notJson });
    await reprobe(`API: ${await parseFailure(notJson)} / ${engine}`);
    assert.deepEqual(await alert(), raised);

    world.service.script('GET /readyz', json(503, { status: 'not ready', zel_configured: false }));
    await reprobe(`API: 503 / ${engine}`);
    assert.deepEqual(await alert(), { hidden: true, text: '' });
  });

  it('shows the service answer at boot as the probe does later', async () => {
    const engine = engineLine(talkSpeakers());
    world.service.script('GET /readyz', json(503, { status: 'not ready' }));
    assert.equal(await reboot(), `API: 503 / ${engine}`);
    world.service.script('GET /readyz', { status: 500, body: 'Internal Server Error' });
    assert.equal(await reboot(), `API: ${await parseFailure('Internal Server Error')} / ${engine}`);
    assert.equal(await reboot(), `API: つながる（Zel あり・上位の AI あり・報告 あり） / ${engine}`, 'a stored token drops the suffix');
  });

  it('empties a cost ledger that is not JSON, says so once and keeps the file as costs.json.broken', async () => {
    const costs = join(world.folders.configDir, 'costs.json');
    const broken = '{"version":1,"records":[{"kind":"check",';
    writeFileSync(costs, broken);
    await reboot();
    await waitFor(() => page.text('message'), (t) => t === brokenCosts, 'the message line');
    assert.equal(readFileSync(`${costs}.broken`, 'utf8'), broken);
    assert.equal(existsSync(costs), false);

    await reboot();
    assert.equal(await page.text('message'), '', 'the next start finds no broken file');
    assert.equal(readFileSync(`${costs}.broken`, 'utf8'), broken);
  });

  it('with both peers stopped: the network text and the engine hint; the voice list keeps its last voices', async () => {
    const before = await voiceList();
    assert.ok(before.length > 0);
    await Promise.all([world.service.close(), world.voicevox.close()]);
    accountLine = 'つながりません: /v1/account could not be reached';
    const line = `API: つながりません: /readyz could not be reached / ${engineDown}`;
    await reprobe(line);
    assert.deepEqual(await voiceList(), before);

    assert.equal(await reboot(), line);
    assert.deepEqual(await voiceList(), [], 'a new page has no voices before the engine answers');
  });
});
