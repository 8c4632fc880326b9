// Bytes through the real window by the byte road: saved through the save dialog, written into
// the chapter folder and read back, from nothing to 300 MB; saved while the page still writes
// them (a call of open length); refused to any page but the program's own and to calls that do
// not fit; and a save cut short by closing the window leaves no half-written file.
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

// Bytes the page hands on in pieces as it writes them (a project saved as it is written); the
// road sends them in chunks of 8 MiB.
const chunk = 8 * 1024 * 1024;
const streamedCases = [
  { name: 'two chunks and five bytes', file: 'streamed-a.sorumika.json', size: 2 * chunk + 5 },
  { name: 'exactly three chunks', file: 'streamed-b.sorumika.json', size: 3 * chunk },
  { name: '120 MB', file: 'streamed-c.sorumika.json', size: 120_000_000 },
];
const piecesInPage = `async function* pieces(size) {
  for (let at = 0; at < size; at += 1_000_003) {
    const piece = new Uint8Array(Math.min(1_000_003, size - at));
    for (let i = 0; i < piece.length; i++) piece[i] = ((at + i) * 7 + ((at + i) >>> 11)) & 255;
    yield piece;
  }
}`;

// Calls of open length that do not fit, each started as a save (its dialog is asked) and then
// refused: the file is never made.
const unfit = [
  { name: 'a chunk short of the full size that is not the last', file: 'unfit-a.json', chunks: [[0, 4, false], [4, 2, false]] },
  { name: 'a last chunk before one that came', file: 'unfit-b.json', chunks: [[8, 4, false], [0, 2, true]] },
  { name: 'an empty last chunk (the page stopped writing)', file: 'unfit-c.json', chunks: [[0, 4, false], [4, 0, true]] },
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
    const answers = [
      out,
      ...cases.map((c) => join(out, c.file)),
      ...streamedCases.map((c) => join(out, c.file)),
      ...unfit.map((c) => join(out, c.file)),
      null,
      { path: join(out, 'cut.wav'), wait_for: gate },
    ];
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

  for (const { name, file, size } of streamedCases) {
    it(`saves ${name} while the page still writes them`, async () => {
      const result = await inPage(
        app.driver,
        `${piecesInPage}
         const [size, file] = arguments;
         window.__e2e.bridge.saveBytes(file, pieces(size)).then(done, (e) => done({ error: String(e && e.message || e) }));`,
        size,
        file,
      );
      assert.equal(result, true);
      assert.ok((await readFile(join(out, file))).equals(expectedBytes(size)), 'the saved file holds the bytes');
    });
  }

  /** How many dialogs the program has asked so far. */
  const dialogsAsked = async () => (await readFile(log, 'utf8')).split('\n').filter(Boolean).length;

  it('refuses calls of open length that do not fit, and makes no file', async () => {
    const post = (call, size) =>
      inPage(
        app.driver,
        `fetch('/ipc', { method: 'POST', headers: { 'X-SoruMika-Call': arguments[0] }, body: new Uint8Array(arguments[1]) })
           .then(async (r) => done([r.status, await r.text()]), (e) => done(e.name));`,
        encodeURIComponent(JSON.stringify(call)),
        size,
      );
    const save = (id, extra = {}) => ({ cmd: 'file_save_bytes', args: { suggestedName: 'x.json', bodyBase64: { $bytes: 0 } }, open: true, chunk: { id, at: 0, size: 4 }, ...extra });
    const refusal = (text) => [422, JSON.stringify(`IPC byte request: ${text}`)];
    const badOpen = refusal('a call of open length carries one part in chunks, without "parts"');
    // Refused before any command starts.
    const write = { cmd: 'chapters_write', args: { name: '02_open.wav', bodyBase64: { $bytes: 0 } }, open: true, chunk: { id: 'w', at: 0, size: 4 } };
    assert.deepEqual(await post(write, 4), refusal('only a command that writes its bytes as they come takes bytes of open length'));
    assert.deepEqual(await post(save('p', { parts: [4] }), 4), badOpen);
    assert.deepEqual(await post({ ...save('l'), open: undefined, parts: [4], chunk: { id: 'l', at: 0, size: 4, last: true } }, 4), badOpen);

    const doesNotFit = refusal('a chunk does not fit its call');
    for (const { name, file, chunks } of unfit) {
      const asked = await dialogsAsked();
      const answers = [];
      for (const [at, length, last] of chunks) {
        const call = save(file, { args: { suggestedName: file, bodyBase64: { $bytes: 0 } } });
        call.chunk = { id: file, at, size: 4, ...(last ? { last } : {}) };
        answers.push(await post(call, length));
      }
      assert.deepEqual(answers, [[202, 'null'], doesNotFit], name);
      // Its save dialog was asked (and answered with a path) before the next case asks its own.
      for (let waited = 0; (await dialogsAsked()) === asked; waited += 20) {
        assert.ok(waited < 20_000, `the save dialog of "${name}" was never asked`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    }
    // Each refused save lets its temporary file go once it learns that no more bytes come.
    for (let waited = 0; (await readdir(out)).some((f) => f.endsWith('.part')); waited += 20) {
      assert.ok(waited < 20_000, 'a temporary file is left');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.deepEqual((await readdir(out)).filter((f) => f.startsWith('unfit-')), []);
    assert.deepEqual((await readdir(chapters)).filter((f) => f.startsWith('02_')), []);
  });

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
