// The page's bridge over the real IPC channel: answers, errors, concurrency and the end.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { callBridge, inPage, invoke, openApp, pageUrl, waitForExit } from './lib/harness.mjs';

describe('IPC through the real window', () => {
  let app;
  before(async () => {
    app = await openApp();
  });
  after(async () => {
    await app?.dispose();
  });

  it('reads and saves the settings through the bridge', async () => {
    const { ok: current } = await callBridge(app.driver, 'settingsGet');
    assert.equal(typeof current.api_url, 'string');
    const wanted = { ...current, voicevox_url: 'http://127.0.0.1:50099' };
    const { ok: stored } = await callBridge(app.driver, 'settingsSet', wanted);
    assert.equal(stored.voicevox_url, 'http://127.0.0.1:50099');
    assert.deepEqual((await callBridge(app.driver, 'settingsGet')).ok, stored);
    const file = JSON.parse(readFileSync(join(app.folders.configDir, 'settings.json'), 'utf8'));
    assert.equal(file.voicevox_url, 'http://127.0.0.1:50099');
  });

  it('rejects an unknown command and a missing argument with texts that name them', async () => {
    const unknown = await invoke(app.driver, 'no_such_command');
    assert.equal(typeof unknown.err, 'string');
    assert.match(unknown.err, /no_such_command/);
    const missing = await callBridge(app.driver, 'openPage');
    assert.equal(typeof missing.err, 'string');
    assert.match(missing.err, /open_page/);
    assert.match(missing.err, /\bpage\b/);
  });

  it('hands a structured error value to the page as an object', async () => {
    const relayError = { kind: 'timeout', message: '/v1/normalize timed out' };
    assert.deepEqual(await invoke(app.driver, 'test_reject', { value: relayError }), { err: relayError });
  });

  it('carries a large value as one JSON text, unchanged', async () => {
    const result = await inPage(
      app.driver,
      `const text = 'あ'.repeat(3_000_000) + '"\\\\\\n' + '\\u{1F600}';
       window.__e2e.invoke('test_echo', { bodyBase64: text }).then((r) => done(r.ok === text));`,
    );
    assert.equal(result, true);
  });

  it('answers a sync command while an async one is pending', async () => {
    const order = await inPage(
      app.driver,
      `const order = [];
       const slow = window.__e2e.invoke('test_sleep', { ms: 1500 }).then(() => order.push('test_sleep'));
       const quick = window.__e2e.call('settingsGet', []).then(() => order.push('settingsGet'));
       Promise.all([slow, quick]).then(() => done(order));`,
    );
    assert.deepEqual(order, ['settingsGet', 'test_sleep']);
  });

  it('refuses a message nested 20,000 deep with a clear text, and goes on answering', async () => {
    const refused = await inPage(
      app.driver,
      `const deep = '['.repeat(20000) + ']'.repeat(20000);
       window.webkit.messageHandlers.ipc.postMessage('{"cmd":"settings_set","args":{"settings":' + deep + '}}')
         .then((answer) => done({ answer }), (e) => done({ refused: JSON.parse(e.message) }));`,
    );
    assert.deepEqual(refused, { refused: 'IPC message refused: nesting deeper than 127 levels is not allowed' });
    assert.equal(typeof (await callBridge(app.driver, 'settingsGet')).ok.api_url, 'string');
  });

  it("refuses messages from a page that is not the program's own", async () => {
    await app.driver.get('about:blank');
    const refused = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: 'settings_get', args: {} }))
         .then((answer) => done({ answer }), (e) => done({ refused: JSON.parse(e.message) }));`,
    );
    assert.match(refused.refused, /IPC refused/);
    await app.driver.get(pageUrl);
  });

  it('ends the program at once when the window closes while an async command runs', async () => {
    const pid = app.pid();
    await inPage(app.driver, `window.__e2e.invoke('test_sleep', { ms: 60_000 }); done(true);`);
    await app.driver.close();
    assert.equal(await waitForExit(pid, 10_000), true, 'the program still runs after its window closed');
  });
});
