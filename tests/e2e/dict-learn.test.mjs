// Learning a word in the real window: the picked-word panel's learn panel asks the stand-in
// service for the word's readings, stores the entry through the native command and checks the
// manuscript again, whose request then carries the entry; forgetting it and switching every
// dictionary off in the toolbar picker send no words.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, openSignedIn, waitFor } from './lib/world.mjs';

describe('learning a word from the picked-word panel in the real window', () => {
  const token = 'operator-token-dict-0001';
  const text = '遠くに蜃気楼を見た。';
  const learnt = { surface: '蜃気楼', fixed: 'しんきろう' };
  let world, app, page;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const posted = (path) => world.service.received().filter((r) => r.method === 'POST' && r.path === path);
  const userEntries = () => posted('/v1/normalize').map((r) => r.json().options.user_entries ?? []);
  // A learn or a forget checks again: its line passes through the check's progress lines.
  const settled = (progress) =>
    waitFor(() => page.text('message'), (t) => t !== '' && !t.startsWith(progress) && !t.startsWith('読みを確かめています…'), 'the message line');
  /** Clicks the word of the reading view whose text (without its ruby) is `surface`. */
  const pickWord = (surface) =>
    run(
      `const word = [...document.querySelectorAll('#view .word, #view .site')].find((e) => {
         const plain = e.cloneNode(true);
         plain.querySelectorAll('rt, rp').forEach((r) => r.remove());
         return plain.textContent === arguments[0];
       });
       word.click();`,
      surface,
    );
  const check = async () => {
    await page.click('check');
    return settled('読みを確かめています…');
  };

  before(async () => {
    world = await makeWorld();
    ({ app, page } = await openSignedIn(world, token));
    await page.setText(text);
    await run("document.getElementById('mode').value = 'standard'");
    await check();
  });
  after(async () => {
    await world?.dispose();
  });

  it('learns a typed reading: asks "/v1/candidates", stores it, and the re-check sends the entry', async () => {
    world.service.clear();
    await pickWord('蜃気楼');
    assert.equal(await page.text('learn-state'), 'まだ覚えていません');
    await screenshot(app.driver, 'learn-panel');
    await page.type('learn-reading', 'しんきろう');
    await page.click('learn-fixed');
    const message = await settled('覚えています…');
    assert.equal(message, '覚えました（蜃気楼 → しんきろう。マイ辞書。どの原稿でも AI に問わずにこの読みにします）');
    // (The picked panel then asks "/v1/candidates" again, for the readings it offers.)
    const paths = world.service.received().map((r) => r.path).filter((p) => p !== '/readyz');
    assert.deepEqual(paths.slice(0, 2), ['/v1/candidates', '/v1/normalize']);
    assert.deepEqual(posted('/v1/candidates')[0].json(), { surface: '蜃気楼' });
    assert.deepEqual(userEntries(), [[learnt]]);
    const stored = JSON.parse(readFileSync(join(world.folders.configDir, 'user-dict.json'), 'utf8'));
    assert.deepEqual(stored.dicts[0].entries, [learnt]);
    // The word is picked again after the check: now a decision of the user's dictionary.
    assert.equal(await page.text('learn-state'), '覚えています（マイ辞書）: 固定の読み しんきろう');
    await screenshot(app.driver, 'learn-panel-learnt');
  });

  it('forgets it: the re-check sends no entry', async () => {
    world.service.clear();
    await page.click('forget');
    assert.equal(await settled('消しています…'), 'マイ辞書から消しました（蜃気楼）');
    assert.deepEqual(userEntries(), [[]]);
    assert.equal(await page.text('learn-state'), 'まだ覚えていません');
  });

  it('sends no dictionary words once every dictionary is unticked in the picker', async () => {
    await page.type('learn-reading', 'しんきろう');
    await page.click('learn-fixed');
    await settled('覚えています…');
    world.service.clear();
    await run(`document.querySelectorAll('#word-dicts-list input').forEach((box) => box.checked && box.click())`);
    assert.equal(await page.text('word-dicts-count'), '0');
    await check();
    assert.equal(userEntries().length, 1);
    assert.deepEqual(userEntries()[0], []);
  });
});
