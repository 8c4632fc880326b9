// Bytes through the real window by the byte road: saved through the save dialog, written into
// the chapter folder and read back, from nothing to 300 MB; refused to any page but the
// program's own; and a save cut short by closing the window leaves no half-written file.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { callBridge, inPage, makeFolders, openApp, pageUrl, waitForExit } from './lib/harness.mjs';

// The bytes each case makes, in the page and here alike: every value, in no short period.
const byteAt = (i) => (i * 7 + (i >>> 11)) & 255;
const pageBytes = `const makeBytes = (size) => { const b = new Uint8Array(size); for (let i = 0; i < size; i++) b[i] = (i * 7 + (i >>> 11)) & 255; return b; };`;

function expectedBytes(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = byteAt(i);
  return bytes;
}

const cases = [
  { name: 'the empty array', file: 'empty.wav', size: 0 },
  { name: 'every byte value', file: 'every.wav', size: 256 * 3 },
  { name: '1 MB', file: '1mb.wav', size: 1_000_000 },
  { name: '300 MB', file: '300mb.wav', size: 300_000_000 },
];

describe('bytes through the real window', () => {
  let app;
  let out;
  let chapters;
  let log;
  let gate;
  before(async () => {
    const folders = await makeFolders();
    out = join(folders.root, 'out');
    chapters = join(out, '章');
    await mkdir(out);
    log = join(folders.root, 'dialogs.jsonl');
    gate = join(folders.root, 'gate');
    const answers = [out, ...cases.map((c) => join(out, c.file)), null, { path: join(out, 'cut.wav'), wait_for: gate }];
    const file = join(folders.root, 'answers.jsonl');
    await writeFile(file, answers.map((a) => JSON.stringify(a)).join('\n') + '\n');
    app = await openApp({ folders, args: ['--dialog-answers', file, '--dialog-log', log] });
    // 300 MB take their time on a shared machine.
    await app.driver.manage().setTimeouts({ script: 600_000 });
    assert.deepEqual(await callBridge(app.driver, 'chaptersNewFolder', '章'), { ok: '章' });
  });
  after(async () => {
    await app?.dispose();
  });

  for (const { name, file, size } of cases) {
    it(`saves ${name}, and writes and reads it back in the chapter folder`, async () => {
      const chapter = `01_${file}`;
      const result = await inPage(
        app.driver,
        `${pageBytes}
         const [size, file, chapter] = arguments;
         const bridge = window.__e2e.bridge;
         (async () => {
           const bytes = makeBytes(size);
           const saved = await bridge.saveBytes(file, bytes);
           const written = await bridge.chaptersWrite(chapter, bytes);
           const back = await bridge.chaptersRead(chapter);
           let same = back instanceof Uint8Array && back.length === bytes.length;
           for (let i = 0; same && i < bytes.length; i++) same = back[i] === bytes[i];
           return { saved, written, same, length: back.length };
         })().then(done, (e) => done({ error: String(e && e.message || e) }));`,
        size,
        file,
        chapter,
      );
      assert.deepEqual(result, { saved: true, written: null, same: true, length: size });
      const expected = expectedBytes(size);
      assert.ok((await readFile(join(out, file))).equals(expected), 'the saved file holds the bytes');
      assert.ok((await readFile(join(chapters, chapter))).equals(expected), 'the chapter file holds the bytes');
    });
  }

  it("refuses the byte road to a page that is not the program's own, and to anything but its call", async () => {
    const call = (cmd, args, parts) => encodeURIComponent(JSON.stringify({ cmd, args, parts }));
    const write = call('chapters_write', { name: '02_refused.wav', bodyBase64: { $bytes: 0 } }, [3]);
    const own = await inPage(
      app.driver,
      `const [call] = arguments;
       const ask = (init) => fetch('/ipc', init).then(async (r) => [r.status, await r.text()], (e) => e.name);
       Promise.all([
         ask({ method: 'GET', headers: { 'X-SoruMika-Call': call } }),
         ask({ method: 'POST', body: new Uint8Array([1, 2, 3]) }),
         ask({ method: 'POST', headers: { 'X-SoruMika-Call': call }, body: new Uint8Array([1, 2]) }),
       ]).then(done);`,
      write,
    );
    const refused = [403, JSON.stringify("IPC refused: the request does not come from the application's page")];
    assert.deepEqual(own, [refused, refused, [422, JSON.stringify('IPC byte request: the body does not match its parts')]]);

    await app.driver.get('about:blank');
    const foreign = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch('sorumika://app/ipc', { method: 'POST', headers: { 'X-SoruMika-Call': arguments[0] }, body: new Uint8Array([1, 2, 3]) })
         .then(async (r) => done([r.status, await r.text()]), (e) => done(e.name));`,
      write,
    );
    await app.driver.get(pageUrl);
    assert.notEqual(foreign[0], 200, `a foreign page was answered: ${JSON.stringify(foreign)}`);
    assert.deepEqual((await readdir(chapters)).filter((f) => f.startsWith('02_')), []);
  });

  it('answers a save cancelled while its bytes still cross, writes nothing, and the road stays usable', async () => {
    const result = await inPage(
      app.driver,
      `${pageBytes}
       const bridge = window.__e2e.bridge;
       (async () => {
         const saved = await bridge.saveBytes('cancelled.wav', makeBytes(arguments[0]));
         const after = makeBytes(20_000_000);
         const written = await bridge.chaptersWrite('03_after.wav', after);
         const back = await bridge.chaptersRead('03_after.wav');
         return { saved, written, same: back.length === after.length && back.every((b, i) => b === after[i]) };
       })().then(done, (e) => done({ error: String(e && e.message || e) }));`,
      100_000_000,
    );
    assert.deepEqual(result, { saved: false, written: null, same: true });
    const left = await readdir(out);
    assert.deepEqual(left.filter((f) => f.endsWith('.part') || f.startsWith('cancelled')), [], 'nothing was written');
  });

  it('leaves no half-written file when the window closes during a save', async () => {
    const size = 300_000_000;
    const before = (await readFile(log, 'utf8')).split('\n').filter(Boolean).length;
    await inPage(app.driver, `${pageBytes} window.__e2e.bridge.saveBytes('cut.wav', makeBytes(arguments[0])); done(true);`, size);
    // The save dialog is asked as the first bytes arrive; the gate lets it answer, and the
    // window closes while the file is being written and the rest still crosses.
    for (let waited = 0; (await readFile(log, 'utf8')).split('\n').filter(Boolean).length === before; waited += 20) {
      assert.ok(waited < 120_000, 'the save dialog was never asked');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const pid = app.pid();
    await writeFile(gate, '');
    await new Promise((resolve) => setTimeout(resolve, 30));
    await app.driver.close();
    assert.equal(await waitForExit(pid, 20_000), true, 'the program still runs after its window closed');

    const left = await readdir(out);
    assert.deepEqual(left.filter((f) => f.endsWith('.part')), [], 'no temporary file is left');
    if (left.includes('cut.wav')) {
      assert.equal((await stat(join(out, 'cut.wav'))).size, size, 'a file that is there is whole');
      assert.ok((await readFile(join(out, 'cut.wav'))).equals(expectedBytes(size)));
    }
  });
});
