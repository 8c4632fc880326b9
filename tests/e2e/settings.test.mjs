// The settings dialog in the real window: saving through the native settings command, a value
// the native side refuses, the dictionary folder through the native folder dialog, and the
// preference switches across a restart.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { closedPort } from '../peers/peer.mjs';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const noDicrc = '辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）';

describe('settings dialog', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'sorumika-unidic-'));
  const withDicrc = join(scratch, 'unidic');
  const withoutDicrc = join(scratch, 'empty');
  let world, app, page;
  const settingsFile = () => JSON.parse(readFileSync(join(world.folders.configDir, 'settings.json'), 'utf8'));
  const message = (expected) => waitFor(() => page.text('settings-message'), (t) => t === expected, 'settings-message');

  before(async () => {
    for (const dir of [withDicrc, withoutDicrc]) mkdirSync(dir);
    writeFileSync(join(withDicrc, 'dicrc'), 'cost-factor = 700\n');
    world = await makeWorld({
      settings: { voicevox_url: `http://127.0.0.1:${await closedPort()}` },
      dialogAnswers: [withDicrc, null, withoutDicrc],
    });
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
  });
  after(async () => {
    await world?.dispose();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('opens on the basic page with the values of settings.json', async () => {
    await page.openSettings();
    assert.equal(await page.isOpen('settings'), true);
    assert.equal(await page.value('api-url'), world.service.url);
    assert.match(await page.value('voicevox-url'), /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.match(await page.text('status'), /VOICEVOX: つながらない/);
    const shown = await app.driver.executeScript(
      "return [...document.querySelectorAll('#settings section.settings-page')].filter((s) => !s.hidden).map((s) => s.dataset.page)",
    );
    assert.deepEqual(shown, ['basic']);
    await waitFor(() => page.text('token-state'), (t) => t === '鍵はまだありません', 'token-state');
  });

  it('saves the URLs normalized into settings.json and probes them', async () => {
    const api = world.service.url.replace('http://127.0.0.1', 'HTTP://127.0.0.1') + '/';
    // settings.json pointed at a closed port: the probe after the save finds the engine.
    const engine = world.voicevox.url.replace('127.0.0.1', 'LOCALHOST') + '/';
    await page.type('api-url', api);
    await page.type('voicevox-url', engine);
    await page.click('settings-save');
    await message('設定を保存しました');
    const stored = settingsFile();
    assert.equal(stored.api_url, world.service.url);
    assert.equal(stored.voicevox_url, world.voicevox.url.replace('127.0.0.1', 'localhost'));
    assert.deepEqual(Object.keys(stored), ['api_url', 'voicevox_url', 'dictionary', 'mecab_path', 'unidic_dir', 'script']);
    assert.equal(await page.isOpen('settings'), true);
    assert.equal(await page.value('api-url'), api, 'the fields keep what was typed until the next opening');
    await waitFor(() => page.text('status'), (t) => t.includes('VOICEVOX: つながる'), 'the status line after the save');
  });

  it('shows the native message for a refused value and stays open', async () => {
    const before = readFileSync(join(world.folders.configDir, 'settings.json'), 'utf8');
    await page.click('settings-tab-dict');
    await page.type('mecab-path', 'mecab');
    await page.click('settings-save');
    await message('mecab_path: give the absolute path of the mecab program (its name must be mecab)');
    assert.equal(await page.isOpen('settings'), true);
    assert.equal(readFileSync(join(world.folders.configDir, 'settings.json'), 'utf8'), before);
    await screenshot(app.driver, 'settings-refused');
    await page.type('mecab-path', '/usr/bin/mecab');
  });

  it('chooses the dictionary folder through the native folder dialog', async () => {
    await page.click('pick-unidic');
    await waitFor(() => page.value('unidic-dir'), (v) => v === withDicrc, 'unidic-dir');

    // A cancelled dialog, then a folder without dicrc: the field keeps the chosen folder.
    await page.click('pick-unidic');
    await page.click('pick-unidic');
    await message(noDicrc);
    assert.equal(await page.value('unidic-dir'), withDicrc);
    assert.equal(settingsFile().unidic_dir, null, 'a chosen folder is stored only by a save');

    await page.click('settings-save');
    await message('設定を保存しました');
    assert.equal(settingsFile().unidic_dir, withDicrc);
  });

  it('closes on Escape and opens again with the stored values', async () => {
    await page.type('mecab-path', '/not/saved/mecab');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    assert.equal(await page.isOpen('settings'), false);
    await page.openSettings();
    await waitFor(() => page.value('mecab-path'), (v) => v === '/usr/bin/mecab', 'mecab-path');
    await screenshot(app.driver, 'settings-basic');
  });
});

describe('preference switches', () => {
  let world;
  after(async () => {
    await world?.dispose();
  });

  it('keep their state in local storage across a restart', async () => {
    world = await makeWorld();
    const first = await world.open();
    let page = pageOf(first.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    await page.openSettings();
    await page.click('second-reader');
    await waitFor(() => page.storage('sorumika.secondReader'), (v) => v === '0', 'the second-reader switch');
    await page.click('ruby-brackets');
    assert.equal(await page.text('settings-message'), '括弧の読みがなも読みにします');
    await first.close();

    const second = await world.open();
    page = pageOf(second.driver);
    assert.deepEqual(
      [await page.checked('second-reader'), await page.checked('ruby-brackets'), await page.checked('proof-show')],
      [false, true, true],
    );
    assert.deepEqual([await page.storage('sorumika.secondReader'), await page.storage('sorumika.rubyBrackets')], ['0', '1']);
  });
});
