// The user dictionaries in the real window: the dictionary page of the settings dialog stores
// through the native command (user-dict.json), a spreadsheet's Shift_JIS CSV comes in through
// the native open dialog and goes out again through the save dialog, and the toolbar picker
// decides which dictionaries the checks use. The dialogs take their answers from a file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

// Made as a spreadsheet saves it: Shift_JIS, CR LF, a header, katakana readings, a bad line.
const spreadsheetCsv = '表記,読み\r\n山田,ヤマダ\r\n"東海林",しょうじ|とうかいりん\r\n長谷川,はせがわ\r\n悪い,abc\r\n';
const imported = [
  { surface: '山田', fixed: 'やまだ' },
  { surface: '東海林', candidates: ['しょうじ', 'とうかいりん'] },
  { surface: '長谷川', fixed: 'はせがわ' },
];
const longName = '古典文学の読みにくい人名と地名をまとめた辞書（平安から江戸時代）'; // 32 characters

describe('user dictionaries in the real window', () => {
  let world, app, page, scratch, out;
  const userDict = () => JSON.parse(readFileSync(join(world.folders.configDir, 'user-dict.json'), 'utf8'));
  const note = (expected) => waitFor(() => page.text('settings-message'), (t) => t === expected, 'settings-message');
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const idOf = async (name) => (await userDict()).dicts.find((d) => d.name === name).id;
  const rowButton = (id, cls) => run(`document.querySelector('#dict-list li[data-id="' + arguments[0] + '"] .' + arguments[1]).click()`, id, cls);

  before(async () => {
    // The world's folders exist only once it is made; the dialog answers name files under them.
    scratch = join('/tmp', `sorumika-dict-e2e-${process.pid}`);
    out = join(scratch, 'out');
    mkdirSync(out, { recursive: true });
    const csvPath = join(scratch, '人名.csv');
    writeFileSync(csvPath, execFileSync('iconv', ['-f', 'UTF-8', '-t', 'SHIFT_JIS'], { input: spreadsheetCsv }));
    world = await makeWorld({
      dialogAnswers: [csvPath, join(out, '人名.csv'), join(out, '人名.json'), join(out, '人名.json'), null],
    });
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    await page.openSettings();
    await page.click('settings-tab-dict');
  });
  after(async () => {
    await world?.dispose();
    execFileSync('rm', ['-rf', scratch]);
  });

  it('creates a dictionary, stored in user-dict.json and not switched on', async () => {
    await page.type('dict-new-name', ' 人名 ');
    await page.click('dict-create');
    await note('辞書を作りました（人名）。原稿で使うには、ツールバーの「あなたの辞書」で選んでください');
    const stored = userDict();
    assert.equal(stored.version, 2);
    assert.deepEqual(stored.dicts.map((d) => [d.name, d.entries]), [['マイ辞書', []], ['人名', []]]);
    assert.match(stored.dicts[1].id, /^d_[0-9a-f]{6}$/);
    assert.equal(await page.text('userdict-title'), '人名 の語');
    assert.equal(await page.text('word-dicts-count'), '1');
  });

  it('imports a spreadsheet CSV (Shift_JIS, CR LF) into it through the open dialog', async () => {
    const id = await idOf('人名');
    await run(`document.getElementById('dict-import-to').value = arguments[0]`, id);
    await page.click('dict-import');
    await note('読み込みました（人名 に 追加 3・今のまま 0・同じ 0。読み込めなかった行 — 5 行目: 読みはひらがな 32 字までです）');
    assert.deepEqual(userDict().dicts[1].entries, imported);
    assert.deepEqual(
      await run(`return [...document.querySelectorAll('#userdict-list li')].map((li) => li.firstChild.textContent)`),
      ['山田: 固定の読み やまだ ', '東海林: 候補 しょうじ・とうかいりん ', '長谷川: 固定の読み はせがわ '],
    );
  });

  it('exports it as CSV and JSON with the exact bytes, and the JSON reads back as a new dictionary', async () => {
    const id = await idOf('人名');
    await rowButton(id, 'dict-export-csv');
    await note('書き出しました（人名.csv）');
    assert.equal(readFileSync(join(out, '人名.csv'), 'utf8'), '表記,読み\n山田,やまだ\n東海林,しょうじ|とうかいりん\n長谷川,はせがわ\n');
    await rowButton(id, 'dict-export-json');
    await note('書き出しました（人名.json）');
    const json = readFileSync(join(out, '人名.json'));
    assert.deepEqual(json, Buffer.from(`${JSON.stringify({ name: '人名', entries: imported }, null, 2)}\n`));
    await page.click('dict-import'); // the redraws put the target back on "a new dictionary"
    await note('読み込みました（人名 (2) に 3 語）');
    assert.deepEqual(userDict().dicts[2], { id: userDict().dicts[2].id, name: '人名 (2)', entries: imported });
  });

  it('removes a dictionary only at the second click; a cancelled dialog changes nothing', async () => {
    const id = await idOf('人名 (2)');
    await rowButton(id, 'dict-delete');
    assert.equal(userDict().dicts.length, 3);
    assert.equal(await run(`return document.querySelector('#dict-list li[data-id="' + arguments[0] + '"] .dict-delete').textContent`, id), '本当に消す');
    await rowButton(id, 'dict-delete');
    await note('辞書を消しました（人名 (2)）');
    assert.deepEqual(userDict().dicts.map((d) => d.name), ['マイ辞書', '人名']);
    await page.click('dict-import'); // the dialog answers null: cancelled
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.text('settings-message'), '辞書を消しました（人名 (2)）');
  });

  it('shows long names without overflowing the dialog (screenshot)', async () => {
    await page.type('dict-new-name', longName);
    await page.click('dict-create');
    await note(`辞書を作りました（${longName}）。原稿で使うには、ツールバーの「あなたの辞書」で選んでください`);
    const id = await idOf('人名');
    await rowButton(id, 'dict-open');
    const overflow = await run(`
      const dialog = document.getElementById('settings');
      return [...dialog.querySelectorAll('#dict-list li, #dict-list input, #dict-list button, #userdict-list li, #dict-import-to')]
        .filter((e) => e.getBoundingClientRect().right > dialog.getBoundingClientRect().right + 0.5).length`);
    assert.equal(overflow, 0);
    await screenshot(app.driver, 'dict-page');
  });

  it('the picker switches dictionaries on in list order', async () => {
    await run(`document.getElementById('settings').close()`);
    await run(`document.getElementById('word-dicts').open = true`);
    const boxes = `[...document.querySelectorAll('#word-dicts-list input')]`;
    assert.deepEqual(await run(`return ${boxes}.map((b) => b.checked)`), [true, false, false]);
    await run(`${boxes}[2].click(); ${boxes}[1].click();`);
    assert.equal(await page.text('word-dicts-count'), '3');
    assert.equal(await page.text('message'), '使う辞書を変えました。「読みを確かめる」で効きます');
    const outside = await run(`
      const box = document.getElementById('word-dicts-list').getBoundingClientRect();
      return [...document.querySelectorAll('#word-dicts-list label')].filter((l) => l.getBoundingClientRect().right > box.right + 0.5).length`);
    assert.equal(outside, 0, 'a long name wraps inside the picker');
    await screenshot(app.driver, 'dict-picker');
  });
});

describe('learning a word from the picked-word panel in the real window', () => {
  const token = 'operator-token-dict-0001';
  const text = '遠くに蜃気楼を見た。';
  const learnt = { surface: '蜃気楼', fixed: 'しんきろう' };
  let world, app, page;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const posted = (path) => world.service.received().filter((r) => r.method === 'POST' && r.path === path);
  const userEntries = () => posted('/v1/normalize').map((r) => r.json().options.user_entries ?? []);
  const settled = (progress) => waitFor(() => page.text('message'), (t) => t !== '' && t !== progress, 'the message line');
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
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    await run(
      "const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input')); document.getElementById('mode').value = 'standard';",
      text,
    );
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
