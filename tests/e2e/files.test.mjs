// The file operations of the page's bridge in the real window: a Shift_JIS manuscript opened
// and decoded by the web view, bytes saved through the save dialog, several files into a new
// folder. The dialogs take their answers from a file and log what they were asked.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { callBridge, makeFolders, openApp } from './lib/harness.mjs';

const corpus = resolve('..', 'shared', 'corpus');

describe('file operations through the real window', () => {
  let app;
  let out;
  let log;
  before(async () => {
    const folders = await makeFolders();
    out = join(folders.root, 'out');
    await mkdir(out);
    log = join(folders.root, 'dialogs.jsonl');
    const answers = join(folders.root, 'answers.jsonl');
    const chosen = [join(corpus, 'oto.txt'), join(corpus, 'wagahaiwa_nekodearu.txt'), join(out, '声.wav'), out, null];
    await writeFile(answers, chosen.map((a) => JSON.stringify(a)).join('\n') + '\n');
    app = await openApp({ folders, args: ['--dialog-answers', answers, '--dialog-log', log] });
  });
  after(async () => {
    await app?.dispose();
  });

  it('opens a Shift_JIS manuscript as text, and a UTF-8 one with its byte-order mark', async () => {
    // The UTF-8 copy was made with iconv, which reads the minus sign 0x817C as U+2212 where the
    // web view's Shift_JIS reads U+FF0D.
    const expected = (await readFile(join(corpus, 'oto.utf8.txt'), 'utf8')).replaceAll('\u2212', '\uFF0D');
    assert.deepEqual(await callBridge(app.driver, 'openText'), { ok: { name: 'oto.txt', text: expected } });
    const cat = await readFile(join(corpus, 'wagahaiwa_nekodearu.txt'), 'utf8');
    const opened = await callBridge(app.driver, 'openText');
    assert.equal(opened.ok.name, 'wagahaiwa_nekodearu.txt');
    assert.ok(opened.ok.text === cat && cat.startsWith('\uFEFF'), 'the whole novel, mark included');
  });

  it('saves every byte value, and several files into a new folder', async () => {
    const bytes = Array.from({ length: 70_000 }, (_, i) => (i * 7) % 256);
    assert.deepEqual(await callBridge(app.driver, 'saveBytes', '声.wav', { __bytes: bytes }), { ok: true });
    assert.deepEqual([...(await readFile(join(out, '声.wav')))], bytes);

    const files = [{ name: '01_一.wav', bytes: { __bytes: [1, 2, 3] } }, { name: 'script.csv', bytes: { __bytes: [] } }];
    const asked = await callBridgeWithFiles(app.driver, '原稿_台詞', files);
    assert.deepEqual(asked, { ok: '原稿_台詞' });
    assert.deepEqual((await readdir(join(out, '原稿_台詞'))).sort(), ['01_一.wav', 'script.csv']);
    assert.deepEqual([...(await readFile(join(out, '原稿_台詞', '01_一.wav')))], [1, 2, 3]);
  });

  it('a cancelled save answers false; every dialog was asked with its name and filter', async () => {
    assert.deepEqual(await callBridge(app.driver, 'saveText', '原稿.json', '{}'), { ok: false });
    const lines = (await readFile(log, 'utf8')).split('\n').filter(Boolean).map((l) => JSON.parse(l));
    const openFilter = { name: '原稿・保存ファイル・辞書', extensions: ['txt', 'text', 'md', 'json', 'csv', 'rtf'] };
    assert.deepEqual(lines, [
      { dialog: 'open', title: '', name: null, filters: [openFilter] },
      { dialog: 'open', title: '', name: null, filters: [openFilter] },
      { dialog: 'save', title: '', name: '声.wav', filters: [{ name: 'wav', extensions: ['wav'] }] },
      { dialog: 'folder', title: '', name: null, filters: [] },
      { dialog: 'save', title: '', name: '原稿.json', filters: [{ name: 'json', extensions: ['json'] }] },
    ]);
  });
});

// saveFiles takes a list of {name, bytes}: the probe turns {__bytes} back into byte arrays only
// at the top level, so the list is rebuilt in the page.
async function callBridgeWithFiles(driver, folder, files) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const files = arguments[1].map((f) => ({ name: f.name, bytes: Uint8Array.from(f.bytes.__bytes) }));
     window.__e2e.call('saveFiles', [arguments[0], files]).then(done);`,
    folder,
    files,
  );
}
