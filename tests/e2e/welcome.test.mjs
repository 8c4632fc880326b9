// The welcome dialog in the real window: offered on the first start without a service token,
// its VOICEVOX line against the stand-in engine, sign-in from it, and the hint on later starts.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { closedPort } from '../peers/peer.mjs';
import { start as startVoicevox } from '../peers/voicevox.mjs';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const signInHint =
  'ログインしなくても「速い」段階で使えます。AI で確かめるときはログイン（ログインは無料・カード不要。無料で 1,000 クレジット。設定 →「基本」）';

describe('welcome dialog', () => {
  const worlds = [];
  const engines = [];
  after(async () => {
    for (const world of worlds) await world.dispose();
    for (const engine of engines) await engine.close();
  });

  it('greets the first start without a token once; later starts show the hint', async () => {
    const world = await makeWorld();
    worlds.push(world);
    const first = await world.open();
    let page = pageOf(first.driver);
    await page.firstStart();
    await waitFor(() => page.isOpen('welcome'), (open) => open === true, 'the welcome dialog');
    await waitFor(
      () => page.text('welcome-voicevox'),
      (t) => t === `つながっています（${world.voices} 声）`,
      'welcome-voicevox',
    );
    assert.equal(await page.hidden('welcome-voicevox-row'), true);
    assert.equal(await page.disabled('welcome-sample'), false);
    assert.deepEqual([await page.value('mode'), await page.storage('sorumika.welcomed')], ['fast', '1']);
    assert.equal(await page.text('message'), '');
    const shot = await screenshot(first.driver, 'welcome-first-start');
    assert.ok(shot.endsWith('.png'));

    await first.driver.findElement(By.id('welcome-later')).click();
    assert.equal(await page.isOpen('welcome'), false);
    await first.close();

    const second = await world.open();
    page = pageOf(second.driver);
    await waitFor(() => page.text('message'), (t) => t === signInHint, 'the message line');
    assert.equal(await page.isOpen('welcome'), false);
  });

  it('shows the way to VOICEVOX while the engine is down and finds it on retry', async () => {
    const port = await closedPort();
    const world = await makeWorld({ settings: { voicevox_url: `http://127.0.0.1:${port}` } });
    worlds.push(world);
    const app = await world.open();
    const page = pageOf(app.driver);
    await page.firstStart();
    await waitFor(() => page.hidden('welcome-voicevox-row'), (hidden) => hidden === false, 'welcome-voicevox-row');
    assert.equal(
      await page.text('welcome-voicevox'),
      'VOICEVOX が見つかりません。無料の VOICEVOX を入れて起動してから、「確かめ直す」を押してください',
    );
    await screenshot(app.driver, 'welcome-engine-down');

    engines.push(await startVoicevox({ port }));
    await app.driver.findElement(By.id('welcome-voicevox-retry')).click();
    await waitFor(() => page.text('welcome-voicevox'), (t) => t === `つながっています（${world.voices} 声）`, 'welcome-voicevox');
    assert.equal(await page.hidden('welcome-voicevox-row'), true);
    await waitFor(() => page.text('status'), (t) => t.includes(`VOICEVOX: つながる（${world.voices} 声）`), 'the status line');
  });

  it('signs in by a mailed code and closes with the message in the main line', async () => {
    const world = await makeWorld();
    worlds.push(world);
    const app = await world.open();
    const page = pageOf(app.driver);
    await page.firstStart();
    await waitFor(() => page.isOpen('welcome'), (open) => open === true, 'the welcome dialog');
    await app.driver.findElement(By.id('welcome-email')).sendKeys('new@example.com');
    await app.driver.findElement(By.id('welcome-send')).click();
    await waitFor(() => page.text('welcome-send'), (t) => t === '送信済み', 'welcome-send');
    await app.driver.findElement(By.id('welcome-code')).sendKeys('123456');
    await app.driver.findElement(By.id('welcome-login')).click();
    await waitFor(() => page.isOpen('welcome'), (open) => open === false, 'the welcome dialog');
    assert.equal(await page.text('message'), 'ログインしました（はじめての方には無料の枠が入っています）');
    assert.ok(world.keyring.lookup('SORUMIKA_API_TOKEN'));
    await waitFor(() => page.text('status'), (t) => t.startsWith('API: つながる') && !t.includes('ログインなし'), 'the status line');
  });
});
