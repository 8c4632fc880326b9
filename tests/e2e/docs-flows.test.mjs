// Projects and text exports in the real window: a corpus manuscript with Aozora ruby opened,
// saved as a project, opened again and saved to the same bytes; the same after a check; the four
// text forms written through the export dialog and read back; a text too long for the file
// refused before any dialog. The native dialogs take their answers from a file.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { inPage, screenshot } from './lib/harness.mjs';
import { windowScript } from '../lib/page-code.mjs';
import { makeWorld, openSignedIn, waitFor } from './lib/world.mjs';

const corpus = resolve('..', 'shared', 'corpus');
const token = 'operator-token-docs-0001';

/** A check or a large save may take long on a loaded machine. */
const endMessage = (read, accept, what) => waitFor(read, accept, what, 120_000);

describe('projects and text exports in the real window', () => {
  let world, app, page, out, manuscript;
  const file = (name) => join(out, name);
  const read = (name) => readFile(file(name), 'utf8');
  const setEditor = (text) => page.setText(text);
  /** Clicks a button and answers the message it ends with. */
  const press = async (id, progress) => {
    await app.driver.executeScript("document.getElementById('message').textContent = ''");
    await page.click(id);
    return endMessage(() => page.text('message'), (t) => t !== '' && (progress === '' || !t.startsWith(progress)), `the message after ${id}`);
  };
  const dialogs = async () => (await readFile(world.dialogLog, 'utf8')).split('\n').filter(Boolean).map((l) => JSON.parse(l));
  /** Takes in the ruby when the open asks about it. */
  const openWithRuby = async () => {
    await app.driver.executeScript("document.getElementById('message').textContent = ''");
    await page.click('open');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the ruby question');
    await page.click('confirm-ok');
    return endMessage(() => page.text('message'), (t) => t.startsWith('開きました'), 'the open message');
  };
  /** The export dialog answered with a form and a scope. */
  const exportAs = async (format, scope) => {
    await app.driver.executeScript("document.getElementById('message').textContent = ''");
    await page.click('save-txt');
    await waitFor(() => page.isOpen('export'), (open) => open === true, 'the export dialog');
    await app.driver.executeScript(
      `document.querySelector('input[name="export-format"][value="' + arguments[0] + '"]').checked = true;
       document.querySelector('input[name="export-scope"][value="' + arguments[1] + '"]').checked = true;`,
      format,
      scope,
    );
    if (format === 'html') await screenshot(app.driver, 'docs-export-dialog');
    await page.click('export-ok');
    return endMessage(() => page.text('message'), (t) => t !== '' && t !== '保存しています…', 'the export message');
  };

  before(async () => {
    world = await makeWorld({ dialogLog: true, dialogAnswers: [] });
    out = join(world.folders.root, 'out');
    await mkdir(out);
    // The answers go into the world's answers file now that the output folder is known.
    const answers = [
      join(corpus, 'haruto_shura.txt'),
      file('haruto_shura.sorumika.json'),
      file('haruto_shura.sorumika.json'),
      file('again.sorumika.json'),
      file('checked.sorumika.json'),
      file('checked.sorumika.json'),
      file('checked-again.sorumika.json'),
      file('p.txt'),
      file('a.ruby.txt'),
      file('h.ruby.html'),
      file('k.kana.txt'),
      file('a.ruby.txt'),
      file('parts.sorumika.json'),
      file('parts-again.sorumika.json'),
      file('parts.sorumika.json'),
    ];
    await writeFile(join(world.folders.root, 'dialog-answers.jsonl'), answers.map((a) => JSON.stringify(a)).join('\n') + '\n');
    ({ app, page } = await openSignedIn(world, token));
  });
  after(async () => {
    await world?.dispose();
  });

  it('opens haruto_shura.txt with its ruby, saves it, opens the project and saves the same bytes', async () => {
    const opened = await openWithRuby();
    await screenshot(app.driver, 'docs-open-message');
    manuscript = await page.value('editor');
    const [, chars, fixes] = /^開きました（(\d+) 字、直し (\d+) 件/.exec(opened);
    assert.equal(Number(chars), manuscript.length);
    assert.ok(Number(fixes) > 300, opened);
    assert.ok(!manuscript.includes('｜'), 'ruby marks gone');

    assert.equal(await press('save', '保存しています…'), '保存しました');
    const first = await read('haruto_shura.sorumika.json');
    const project = JSON.parse(first);
    assert.equal(project.text, manuscript);
    assert.equal(project.fixes.length, Number(fixes));
    assert.ok(project.fixes.every((f) => f.from === 'ruby'));
    assert.equal(project.checked, null);

    assert.equal(await press('open', '開いています…'), `開きました（${chars} 字、直し ${fixes} 件）`);
    assert.equal(await page.text('file-name'), 'haruto_shura.sorumika.json');
    assert.equal(await press('save', '保存しています…'), '保存しました');
    assert.equal(await read('again.sorumika.json'), first);
  });

  it('checks, saves and opens the checked project without a new check', async () => {
    await app.driver.executeScript("document.getElementById('mode').value = 'fast'");
    assert.match(await press('check', '読みを確かめています…'), /^確かめました/);
    assert.equal(await press('save', '保存しています…'), '保存しました');
    const saved = await read('checked.sorumika.json');
    const project = JSON.parse(saved);
    assert.ok(project.checked.tokens.length > 1000);
    assert.deepEqual(Object.keys(project.checked), ['decisions', 'sites', 'tokens', 'degraded', 'warnings']);

    world.service.clear();
    const opened = await press('open', '開いています…');
    assert.match(opened, new RegExp(`、確かめた読み ${project.checked.decisions.length} 語をそのまま。AI には問いません`));
    assert.equal(await page.hidden('view'), false, 'the reading view is shown');
    assert.deepEqual(world.service.received().filter((r) => r.path === '/v1/normalize'), [], 'no check ran');
    assert.equal(await press('save', '保存しています…'), '保存しました');
    assert.equal(await read('checked-again.sorumika.json'), saved);
  });

  it('writes the four text forms, each read back', async () => {
    assert.equal(await exportAs('plain', 'decided'), '原稿の文字だけを保存しました（直した読み・設定は入っていません）');
    assert.equal(await read('p.txt'), manuscript);

    assert.equal(
      await exportAs('aozora', 'ruby'),
      'ルビ付き（青空文庫の形・原稿のルビだけ）で保存しました（AI には問うていません）',
    );
    const aozora = await read('a.ruby.txt');
    assert.ok(aozora.includes('《'));

    assert.equal(await exportAs('html', 'all'), 'ルビ付き（HTML・全部の漢字）で保存しました（AI には問うていません）');
    const html = await read('h.ruby.html');
    const lines = html.split('\n');
    assert.deepEqual(lines.slice(0, 4), [
      '<!doctype html>',
      '<html lang="ja">',
      '<head><meta charset="utf-8"><title>SoruMika</title></head>',
      '<body>',
    ]);
    assert.deepEqual(lines.slice(-3), ['</body>', '</html>', '']);
    const body = lines.slice(4, -3).join('\n');
    const unruby = body
      .replace(/<rt>[^<]*<\/rt>/g, '')
      .replace(/<\/?ruby>/g, '')
      .replace(/<br>\n/g, '\n')
      .replace(/&(amp|lt|gt|quot|#39);/g, (_, e) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" })[e]);
    assert.equal(unruby, manuscript, 'the body without its ruby is the manuscript');
    assert.ok((body.match(/<ruby>/g) ?? []).length > 1000);

    assert.equal(await exportAs('kana', 'decided'), '全文ひらがなで保存しました（AI には問うていません）');
    const kana = await read('k.kana.txt');
    assert.equal(kana.split('\n').length, manuscript.split('\n').length);
    assert.notEqual(kana, manuscript);

    // The Aozora ruby text opened again gives the same manuscript and the same ruby.
    const fixes = JSON.parse(await read('checked.sorumika.json')).fixes.length;
    const reopened = await openWithRuby();
    assert.match(reopened, new RegExp(`^開きました（${manuscript.length} 字、直し ${fixes} 件`));
    assert.equal(await page.value('editor'), manuscript);

    const asked = (await dialogs()).filter((d) => d.dialog === 'save').map((d) => [d.name, d.filters[0]?.name]);
    assert.deepEqual(asked.slice(-4), [
      ['checked.txt', 'txt'],
      ['checked.ruby.txt', 'txt'],
      ['checked.ruby.html', 'html'],
      ['checked.kana.txt', 'txt'],
    ]);
  });

  it('opens a project of several parts with its progress in MB and saves the same bytes', async () => {
    // The checked project with a long extra key in every token (kept as read): over two parts.
    const project = JSON.parse(await read('checked.sorumika.json'));
    const note = '読み'.repeat(Math.ceil(20_000_000 / project.checked.tokens.length / 6));
    project.checked.tokens = project.checked.tokens.map((token) => ({ ...token, note }));
    const bytes = `${JSON.stringify(project, null, 2)}\n`;
    assert.ok(Buffer.byteLength(bytes) > 2 * 8 * 1024 * 1024);
    await writeFile(file('parts.sorumika.json'), bytes);
    // Every text the message line shows, kept as it changes.
    await app.driver.executeScript(
      `window.__shownMessages = [];
       new MutationObserver(() => window.__shownMessages.push(document.getElementById('message').textContent))
         .observe(document.getElementById('message'), { childList: true, characterData: true, subtree: true });`,
    );
    const opened = await press('open', '開いています…');
    assert.match(opened, new RegExp(`^開きました（${project.text.length} 字、直し ${project.fixes.length} 件、確かめた読み ${project.checked.decisions.length} 語`));
    const shown = await app.driver.executeScript('return window.__shownMessages');
    const megabytes = Math.round(Buffer.byteLength(bytes) / 1_000_000);
    const counts = shown.filter((t) => t.startsWith('開いています… ')).map((t) => /^開いています… (\d+) \/ (\d+) MB$/.exec(t));
    assert.ok(counts.length >= 2 && counts.every((m) => m !== null && Number(m[2]) === megabytes), JSON.stringify(shown));
    assert.equal(Number(counts.at(-1)[1]), megabytes);
    assert.equal(await press('save', '保存しています…'), '保存しました');
    assert.equal(await read('parts-again.sorumika.json'), bytes);
  });

  it('reads the parts through the part worker, its script served by the page and let run, as the page reads them', async () => {
    // A novel's project goes through the worker; this one is smaller, so the reader is called here.
    await app.driver.executeScript(
      await windowScript(
        `import { readProjectParts } from './web/docs/project-parts';
         import { startPartWorkers } from './web/shell/part-workers';
         import { wholeClock } from './web/core/base/slices';
         window.__partsReader = { readProjectParts, startPartWorkers, wholeClock };`,
      ),
    );
    const answer = await inPage(
      app.driver,
      `(async () => {
         const bridge = window.__e2e.bridge;
         const { readProjectParts, startPartWorkers, wholeClock } = window.__partsReader;
         const opened = await bridge.openDocument();
         const workers = startPartWorkers(window);
         const record = await readProjectParts(bridge, opened, () => {}, wholeClock, workers).finally(() => workers.close());
         return { parts: Math.ceil(opened.parts.size / opened.parts.part_size), json: JSON.stringify(record) };
       })().then(done, (e) => done({ error: String(e.message ?? e) }));`,
    );
    assert.equal(answer.error, undefined);
    assert.ok(answer.parts >= 3, `${answer.parts} parts`);
    const expected = JSON.parse(await read('parts.sorumika.json'));
    assert.deepEqual(JSON.parse(answer.json), expected);
  });

  it('refuses to save a text over 1,000,000 units, with no dialog and nothing written', async () => {
    const before = (await dialogs()).length;
    await setEditor('あ'.repeat(1_000_001));
    assert.equal(
      await press('save', '保存しています…'),
      '保存できません。原稿が長すぎます（1,000,000 字まで）。何も保存していません',
    );
    assert.equal((await dialogs()).length, before);
  });
});
