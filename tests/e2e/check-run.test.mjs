// The chunked check in the real window: the page's normalizeText, its service client and relay
// fetch, the native relay and the stand-in reading service, with a corpus manuscript long enough
// for three chunks. The page's own check code is bundled and loaded into the window (the check
// button that will call it comes with the check pipeline).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { windowScript } from '../lib/page-code.mjs';
import { problems } from '../peers/service.mjs';
import { inPage } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const sourceDir = process.env.SORUMIKA_SOURCE ?? process.cwd();

// window.__checkRun(text, fixes) runs normalizeText over the window's real bridge and answers a
// summary (the whole result does not need to cross WebDriver) or the failure as plain data.
const entry = `
import { chooseBridge } from './web/shell/bridge';
import { relayFetch } from './web/core/check/relay-fetch';
import { ServiceClient } from './web/core/check/service-client';
import { pseudoOrigins } from './web/core/check/pseudo-origins';
import { normalizeText } from './web/core/check/chunked-check';
const client = new ServiceClient({ baseUrl: pseudoOrigins.sorumika, fetch: relayFetch(chooseBridge(window), 'sorumika'), timeoutMs: 60000 });
window.__checkRun = (text, fixes) =>
  normalizeText(text, { client, options: { mode: 'fast', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] }, fixes }).then(
    (result) => ({
      ok: {
        offsets: result.chunks.map((c) => c.offset),
        decisions: result.decisions.length,
        tokens: result.tokens.length,
        misplaced: [...result.decisions, ...result.sites, ...result.tokens].filter((r) => text.slice(r.begin, r.end) !== r.surface).length,
        gaps: result.tokens.filter((t, i) => t.index !== i).length,
        overrides: result.decisions.filter((d) => d.source === 'override').map((d) => [d.begin, d.end, d.reading]),
        warnings: result.warnings,
      },
    }),
    (error) => ({ err: { name: error?.name, message: error?.message, status: error?.status, kind: error?.kind } }),
  );
`;

function probeSource() {
  return windowScript(entry, 'js');
}

const corpus = join(sourceDir, '..', 'shared', 'corpus');
const text = readFileSync(join(corpus, 'wagahaiwa_nekodearu.utf8.txt'), 'utf8').slice(0, 45000);

describe('chunked check through the real relay', () => {
  let world, app;
  const normalizeRequests = () => world.service.received().filter((r) => r.method === 'POST' && r.path === '/v1/normalize');
  const run = (fixes = []) => inPage(app.driver, 'window.__checkRun(arguments[0], arguments[1]).then(done);', text, fixes);

  before(async () => {
    world = await makeWorld();
    app = await world.open();
    await waitFor(() => pageOf(app.driver).text('status'), (t) => t !== '', 'the status line');
    await app.driver.executeScript(await probeSource());
  });
  after(async () => {
    await world?.dispose();
  });

  it('sends a 45,000-unit manuscript as three chunks in order and merges them at whole-text offsets', async () => {
    world.service.clear();
    const at = text.indexOf('吾輩');
    const { ok, err } = await run([{ begin: at, end: at + 2, reading: 'わがはい' }]);
    assert.equal(err, undefined);
    const sent = normalizeRequests().map((r) => r.json());
    assert.equal(sent.length, 3);
    assert.equal(sent.map((b) => b.text).join(''), text);
    assert.deepEqual(ok.offsets, [0, sent[0].text.length, sent[0].text.length + sent[1].text.length]);
    assert.ok(sent.every((b) => b.text.length <= 20000));
    assert.deepEqual(sent[0].options.overrides, [{ surface: '吾輩', reading: 'わがはい', scope: 'span', begin: at, end: at + 2 }]);
    assert.deepEqual(ok.overrides, [[at, at + 2, 'わがはい']]);
    assert.ok(ok.tokens > 10000);
    assert.equal(ok.misplaced, 0);
    assert.equal(ok.gaps, 0);
    assert.deepEqual(ok.warnings, []);
  });

  it('ends the run at a failing third chunk with the service error and sends no fourth', async () => {
    world.service.clear();
    world.service.script('POST /v1/normalize', () => (normalizeRequests().length === 3 ? problems.dailyCap(0) : undefined), Infinity);
    const { ok, err } = await run();
    assert.equal(ok, undefined);
    assert.deepEqual([err.name, err.message, err.status], ['SoruMikaError', 'SoruMika API 402: daily cap reached', 402]);
    assert.equal(normalizeRequests().length, 3);
  });
});
