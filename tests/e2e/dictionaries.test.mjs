// The user dictionaries in the real window: the dictionary page of the settings dialog stores
// through the native command (user-dict.json), a spreadsheet's Shift_JIS CSV comes in through
// the native open dialog and goes out again through the save dialog, and the toolbar picker
// decides which dictionaries the checks use. The dialogs take their answers from a file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ipcAnswered, screenshot, watchIpc } from './lib/harness.mjs';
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
    await watchIpc(app.driver);
    const opened = await ipcAnswered(app.driver, 'file_open_text');
    await page.click('dict-import'); // the dialog answers null: cancelled
    await waitFor(() => ipcAnswered(app.driver, 'file_open_text'), (n) => n > opened, 'the open dialog answer');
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
