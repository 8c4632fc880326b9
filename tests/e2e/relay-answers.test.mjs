// Relayed answers through the real window: speech and check results come by the byte road as
// raw bytes and the page rebuilds the same record the JSON channel gives; routes with small
// answers keep the JSON channel; a page of another origin cannot ask the relay by the byte road.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { start as startEngine } from '../peers/voicevox.mjs';
import { callBridge, inPage, openApp, pageUrl } from './lib/harness.mjs';

// The bytes each answer carries, made here and in the page alike: every value, in no short period.
const byteAt = (i) => (i * 7 + (i >>> 11)) & 255;
const pageBytes = `const makeBytes = (size) => { const b = new Uint8Array(size); for (let i = 0; i < size; i++) b[i] = (i * 7 + (i >>> 11)) & 255; return b; };`;
const expectedBytes = (size) => Buffer.from(Uint8Array.from({ length: size }, (_, i) => byteAt(i)));

const synthesis = { target: 'voicevox', method: 'POST', path: '/synthesis', query: [['speaker', '1']], body: '{}' };
const speakers = { target: 'voicevox', method: 'GET', path: '/speakers', query: [] };

// roads: the byte road's answers the call took ("record": raw bytes beside the record); none
// when it went by the JSON channel.
const cases = [
  { name: 'a multi-MB WAV', req: synthesis, status: 200, type: 'audio/wav', size: 6_000_000, roads: ['record'] },
  { name: 'an error status with its body', req: synthesis, status: 500, type: 'text/plain; charset=utf-8', size: 300, roads: ['record'] },
  { name: 'every byte value', req: synthesis, status: 200, type: 'application/octet-stream', size: 768, roads: ['record'] },
  { name: 'an empty body without a content type', req: synthesis, status: 204, type: null, size: 0, roads: ['record'] },
  { name: 'a small answer by the JSON channel', req: speakers, status: 200, type: 'application/json', size: 768, roads: [] },
  { name: 'an error status by the JSON channel', req: speakers, status: 404, type: 'text/plain', size: 20, roads: [] },
];

describe('relayed answers through the real window', () => {
  let app;
  let engine;
  before(async () => {
    engine = await startEngine();
    app = await openApp();
    await app.driver.manage().setTimeouts({ script: 120_000 });
    const { ok: settings } = await callBridge(app.driver, 'settingsGet');
    assert.equal((await callBridge(app.driver, 'settingsSet', { ...settings, voicevox_url: engine.url })).ok.voicevox_url, engine.url);
  });
  after(async () => {
    await app?.dispose();
    await engine?.close();
  });

  for (const { name, req, status, type, size, roads } of cases) {
    it(`relays ${name} byte for byte, with its status and content type`, async () => {
      engine.script(`${req.method} ${req.path}`, { status, headers: type === null ? {} : { 'content-type': type }, body: expectedBytes(size) });
      const result = await inPage(
        app.driver,
        `${pageBytes}
         const [req, size] = arguments;
         const roads = [];
         const fetchBefore = window.fetch;
         window.fetch = (...args) => fetchBefore(...args).then((r) => (roads.push(r.headers.get('X-SoruMika-Answer')), r));
         window.__e2e.bridge.http(req).then(
           (answer) => {
             window.fetch = fetchBefore;
             const bytes = window.__e2e.base64.fromBase64(answer.body_base64);
             const expected = makeBytes(size);
             let same = bytes.length === expected.length;
             for (let i = 0; same && i < bytes.length; i++) same = bytes[i] === expected[i];
             done({ keys: Object.keys(answer), status: answer.status, content_type: answer.content_type, length: bytes.length, same, roads,
                    json: JSON.stringify(answer) === JSON.stringify({ status: answer.status, content_type: answer.content_type, body_base64: answer.body_base64 }) });
           },
           (e) => { window.fetch = fetchBefore; done({ error: e instanceof Error ? e.message : e }); });`,
        req,
        size,
      );
      assert.deepEqual(result, {
        keys: ['status', 'content_type', 'body_base64'],
        status,
        content_type: type,
        length: size,
        same: true,
        roads,
        json: true,
      });
    });
  }

  it('refuses a relay request by the byte road from a page of another origin', async () => {
    engine.clear();
    const call = encodeURIComponent(JSON.stringify({ cmd: 'http_request', args: { req: synthesis }, parts: [] }));
    await app.driver.get('about:blank');
    const foreign = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch('sorumika://app/ipc', { method: 'POST', headers: { 'X-SoruMika-Call': arguments[0] } })
         .then(async (r) => done([r.status, await r.text()]), (e) => done(e.name));`,
      call,
    );
    await app.driver.get(pageUrl);
    assert.notEqual(foreign[0], 200, `a foreign page was answered: ${JSON.stringify(foreign)}`);
    // The page itself may ask the engine for its speakers when it loads again; never this.
    assert.deepEqual(engine.received().filter((r) => r.path === '/synthesis'), [], 'the engine was asked to synthesize');
  });
});
