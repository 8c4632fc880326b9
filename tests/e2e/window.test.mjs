// The real window: its title, size and menu; the page served under its policy; Japanese text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { buildDir, inPage, invoke, openApp, screenshot } from './lib/harness.mjs';

// [title, [label, sensitive] per item]; '-' is a separator.
const expectedMenu = [
  // Nothing a Linux desktop does not have (hiding the program, services), in GNOME's words.
  ['SoruMika', [['SoruMika について', true], '-', ['SoruMika を終了', true]]],
  ['ファイル', [['ウインドウを閉じる', true]]],
  ['編集', [['取り消す', true], ['やり直す', true], '-', ['カット', true], ['コピー', true], ['ペースト', true], ['すべてを選択', true]]],
  ['表示', [['フルスクリーンにする', true]]],
  ['ウインドウ', [['最小化', true], ['最大化', true]]],
];

function shownMenu(menu) {
  return menu.map(({ title, items }) => [title, items.map((item) => (item.separator ? '-' : [item.label, item.sensitive]))]);
}

describe('the window', () => {
  let app;
  before(async () => {
    app = await openApp();
  });
  after(async () => {
    await app?.dispose();
  });

  it('is titled SoruMika, shows the page at 1200 by 800, carries the five menus and the icon', async () => {
    const { ok: facts } = await invoke(app.driver, 'test_window');
    assert.equal(facts.title, 'SoruMika');
    assert.deepEqual([facts.page_width, facts.page_height], [1200, 800]);
    assert.deepEqual(await inPage(app.driver, 'done([innerWidth, innerHeight])'), [1200, 800]);
    assert.deepEqual(shownMenu(facts.menu), expectedMenu);
    assert.deepEqual(facts.icon, { width: 32, height: 32 });
  });

  it('serves index.html with its policy, which refuses a fetch to a loopback listener', async () => {
    let requests = 0;
    const listener = createServer((_, response) => {
      requests++;
      response.end('reached');
    });
    await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
    const url = `http://127.0.0.1:${listener.address().port}/readyz`;
    try {
      const seen = await inPage(
        app.driver,
        `const violation = new Promise((resolve) => document.addEventListener('securitypolicyviolation',
           (e) => resolve({ directive: e.effectiveDirective, policy: e.originalPolicy, blocked: e.blockedURI }), { once: true }));
         const fetched = fetch(arguments[0]).then(() => 'answered', (e) => 'refused: ' + e.name);
         Promise.all([violation, fetched]).then(([v, f]) => done({ ...v, fetched: f }));`,
        url,
      );
      // A hash for each script of the page (its own and its worker's), in the order of their names.
      const scripts = ['app.js', 'part-worker.js'].map((name) => readFileSync(join(buildDir, 'dist', name)));
      const hash = scripts.map((script) => `'sha256-${createHash('sha256').update(script).digest('base64')}'`).join(' ');
      assert.deepEqual(seen, {
        directive: 'connect-src',
        policy: `default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self'; script-src 'self' ${hash}; connect-src 'self'`,
        blocked: url,
        fetched: 'refused: TypeError',
      });
      assert.equal(requests, 0);
    } finally {
      listener.close();
    }
  });

  it('draws Japanese text (screenshot under test-output/e2e)', async () => {
    await inPage(
      app.driver,
      `const line = document.createElement('p');
       line.id = 'e2e-japanese';
       line.lang = 'ja';
       line.style.fontSize = '28px';
       line.textContent = '吾輩は猫である。名前はまだ無い。漢字・ひらがな・カタカナ（ルビ）';
       document.body.prepend(line);
       requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
    );
    const path = await screenshot(app.driver, 'window-japanese');
    const [width, height, colours] = execFileSync('identify', ['-format', '%w %h %k', path], { encoding: 'utf8' })
      .split(' ')
      .map(Number);
    assert.deepEqual([width, height], [1200, 800]);
    assert.ok(colours > 2, `the screenshot has only ${colours} colours`);
  });
});
