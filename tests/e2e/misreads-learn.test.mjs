// Corrections in the real window, through the real bridge, relay and keyring to the stand-in
// reading service: the page's own check run (`normalizeText`), its `currentReading`, and the
// recorder and reports of the misreads section, loaded into the window over its bridge, fix two
// words back to back. The check button that will make the result in the page itself comes with
// the check pipeline; the page's own log page then shows what the file and storage hold.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { windowScript } from '../lib/page-code.mjs';
import { By } from 'selenium-webdriver';
import { homographs } from '../peers/lexicon.mjs';
import { inPage, screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const token = 'operator-token-learn-0001';
// One long line, so that the log page shows sentences long enough to wrap.
const text = '吾輩は猫である。今日は市場で人気の生物を買った。そのあとで川と山と海を見て、夜の空の声と音を聞いた。'.repeat(2);
const meta = { how: 'fix', mode: 'standard', dict_version: 'standin-2025.1', tokenizer: 'standin-tokenizer-1' };
const item = (surface, before, after, left, right) => ({ surface, before, after, source: 'zel', left, right, ...meta });

// window.__correct(text, pairs): checks the text, then corrects each [surface, reading] at its
// first place, all at once, as the misreads section does (notice into the page's own element).
const entry = `
import { chooseBridge } from './web/shell/bridge';
import { createLocalStore } from './web/shell/local-store';
import { relayFetch } from './web/core/check/relay-fetch';
import { ServiceClient } from './web/core/check/service-client';
import { pseudoOrigins } from './web/core/check/pseudo-origins';
import { normalizeText } from './web/core/check/chunked-check';
import { currentReading } from './web/core/dict/current-reading';
import { createLearnReports } from './web/core/dict/learn-reports';
import { createMisreadsRecorder } from './web/core/dict/misreads-recorder';
const bridge = chooseBridge(window);
const client = new ServiceClient({ baseUrl: pseudoOrigins.sorumika, fetch: relayFetch(bridge, 'sorumika'), timeoutMs: 60000 });
const store = createLocalStore(window);
let reports = null;
window.__learnReports = () => reports;
window.__correct = async (text, pairs) => {
  const checked = await normalizeText(text, { client, options: { mode: 'standard', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] }, fixes: [] });
  reports ??= createLearnReports({
    bridge,
    store,
    timer: { set: (run, ms) => setTimeout(run, ms), clear: (handle) => clearTimeout(handle) },
    scene: () => ({ local: false, sample: false, checked, analysedText: () => text, toolbarMode: 'standard', speakerNames: () => [] }),
    now: () => new Date().toISOString(),
    sent: () => {},
    showNotice(notice) {
      document.getElementById('learn-notice-text').textContent = notice;
      document.getElementById('learn-notice').hidden = false;
    },
  });
  const state = { text, misreads: (await bridge.misreadsGet()).records };
  const recorder = createMisreadsRecorder({
    bridge,
    state,
    queueLearn: reports.queueLearn,
    scene: () => ({ sample: false, recording: true, mode: 'standard', depth: 1, dictionary: 'modern' }),
    now: () => new Date().toISOString(),
    render: () => {},
  });
  await Promise.all(
    pairs.map(([surface, reading]) => {
      const begin = text.indexOf(surface);
      const end = begin + surface.length;
      return recorder.recordCorrection(begin, end, currentReading(checked, begin, end), reading, 'fix');
    }),
  );
  return state.misreads.length;
};
`;

function probeSource() {
  return windowScript(entry, 'js');
}

/** The CSV of the log as the export must write it, from the records in misreadings.json. */
function csvOf(records) {
  const field = (v) => (/[",\n\r]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);
  const head = '日時,文,語,誤った読み,正しい読み,どこで,段階,深さ,解析の辞書,決めた読み';
  const rows = records.map((r) =>
    [r.at, r.sentence, r.surface, r.wrong, r.right, r.how, r.mode, String(r.depth), r.dictionary, r.source].map(field).join(','),
  );
  return [head, ...rows].map((line) => `${line}\n`).join('');
}

describe('misreads log and corrections reported to the service', () => {
  let world, app, page, outDir, csvPath;
  const learnRequests = () => world.service.received().filter((r) => r.method === 'POST' && r.path === '/v1/learn');
  const logFile = async () => JSON.parse(await readFile(join(world.folders.configDir, 'misreadings.json'), 'utf8'));
  const items = (id) => app.driver.executeScript('return [...document.querySelectorAll(`#${arguments[0]} li`)].map((li) => li.textContent)', id);

  async function start() {
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await app.driver.executeScript(await probeSource());
  }
  const correct = async (pairs) => {
    const answer = await inPage(app.driver, 'window.__correct(arguments[0], arguments[1]).then(done, (e) => done({ error: String(e) }));', text, pairs);
    assert.equal(answer?.error, undefined);
  };
  /** Loads the page again: the boot draws the log from misreadings.json and the sent list from storage. */
  async function reload() {
    await app.driver.navigate().refresh();
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await app.driver.executeScript(await probeSource());
  }

  before(async () => {
    outDir = await mkdtemp(join(tmpdir(), 'sorumika-misreads-'));
    csvPath = join(outDir, 'log.csv');
    world = await makeWorld({ dialogAnswers: [csvPath] });
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    await start();
  });
  after(async () => {
    await world?.dispose();
    if (outDir) await rm(outDir, { recursive: true, force: true });
  });

  it('shows the notice before anything is sent, then sends two corrections made back to back as one batch and logs both', async () => {
    world.service.clear();
    await correct([['今日', 'こんにち'], ['市場', 'しじょう']]);
    await waitFor(() => page.hidden('learn-notice'), (hidden) => hidden === false, 'the notice');
    assert.match(await page.text('learn-notice-text'), /^直した読みは、辞書の改善のため SoruMika に送られます（例: 今日 きょう → こんにち、前後: である・。・□・は・市場）/);
    assert.equal(await page.storage('sorumika.learnNoticed'), '1');
    await screenshot(app.driver, 'learn-notice');
    // Held while the notice is up: the batch leaves only once it is closed.
    assert.deepEqual(await app.driver.executeScript('return window.__learnReports().queued().length'), 2);
    assert.deepEqual(world.service.learned(), []);
    await app.driver.executeScript("document.getElementById('learn-notice').hidden = true; window.__learnReports().noticeDismissed(true)");
    await waitFor(() => world.service.learned().length, (n) => n > 0, 'a learn batch');
    assert.deepEqual(world.service.learned(), [
      [item('今日', 'きょう', 'こんにち', ['である', '。'], ['は', '市場']), item('市場', 'いちば', 'しじょう', ['今日', 'は'], ['で', '人気'])],
    ]);
    assert.equal(learnRequests().length, 1);
    assert.equal(learnRequests()[0].headers.authorization, `Bearer ${token}`);
    const file = await logFile();
    assert.deepEqual(
      file.records.map((r) => [r.surface, r.wrong, r.right, r.how, r.mode, r.source, r.sentence.slice(r.begin, r.end)]),
      [['市場', 'いちば', 'しじょう', 'fix', 'standard', 'zel', '市場'], ['今日', 'きょう', 'こんにち', 'fix', 'standard', 'zel', '今日']],
    );
  });

  it('shows the log and the sent list on the log page and exports the log as CSV', async () => {
    await reload();
    assert.deepEqual(await items('learn-sent-list'), ['市場: いちば → しじょう（前後: 今日・は・□・で・人気）', '今日: きょう → こんにち（前後: である・。・□・は・市場）']);
    assert.equal((await items('misreads-list')).length, 2);
    await page.openSettings();
    await app.driver.executeScript("document.querySelector('.settings-tabs .tab[data-page=\"log\"]').click()");
    assert.equal(await page.text('misreads-count'), '2 件（新しい 20 件を出しています）');
    await screenshot(app.driver, 'misreads-log-page');
    await page.click('misreads-csv');
    await waitFor(() => page.text('settings-message'), (t) => t === '誤読の記録を書き出しました（誤読の記録.csv。原稿の文が入っています）', 'the export message');
    assert.equal(await readFile(csvPath, 'utf8'), csvOf((await logFile()).records));
    await app.driver.executeScript("document.getElementById('settings').close()");
  });

  it('after a restart keeps the log and the sent list and shows the notice no more', async () => {
    await app.close();
    await start();
    assert.equal((await items('misreads-list')).length, 2);
    assert.equal((await items('learn-sent-list')).length, 2);
    await correct([['生物', 'なまもの']]);
    await waitFor(() => world.service.learned().length, (n) => n === 2, 'the second learn batch');
    assert.equal(await page.hidden('learn-notice'), true);
    assert.deepEqual((await logFile()).records.map((r) => r.surface), ['生物', '市場', '今日']);
  });

  it('stops reporting after a 404 until the page is loaded again, while the log goes on', async () => {
    world.service.clear();
    world.service.script('POST /v1/learn', { status: 404, headers: { 'content-type': 'application/json' }, body: '{"title":"not found"}' }, 1);
    await correct([['人気', 'ひとけ']]);
    await waitFor(() => learnRequests().length, (n) => n === 1, 'the refused batch');
    const reports = (call) => app.driver.executeScript(`return window.__learnReports().${call}`);
    await waitFor(() => reports('stopped()'), (stopped) => stopped === true, 'the reports to stop after the 404');
    await correct([['今日', 'こんにち']]);
    assert.deepEqual(await reports('queued()'), []);
    // A send asked for now takes whatever waits and ends after the service's answer: had the
    // correction been queued, its request would be recorded by then.
    await inPage(app.driver, 'window.__learnReports().sendLearn().then(() => done(true));');
    assert.equal(learnRequests().length, 1);
    assert.equal(world.service.learned().length, 2);
    assert.deepEqual((await logFile()).records.map((r) => [r.surface, r.right]).slice(0, 2), [['今日', 'こんにち'], ['人気', 'ひとけ']]);
  });

  // Made in the window itself: the check button, a word picked in the reading view, and the
  // picked-word panel's candidate or typed reading.
  describe('fixes made in the picked-word panel', () => {
    before(async () => {
      await reload(); // reporting stopped after the 404 above
      await page.closeWelcome();
      await page.setText(text);
      assert.match(await page.check('standard'), /^確かめました/);
      await screenshot(app.driver, 'misreads-panel-checked');
    });
    for (const [way, surface, reading, left, right, choose] of [
      ['a candidate', '今日', 'こんにち', ['である', '。'], ['は', '市場'], (r) => app.driver.findElement(By.css(`#picked input[name="reading"][value="${r}"]`)).click()],
      ['a typed reading', '市場', 'しじょう', ['今日', 'は'], ['で', '人気'], async (r) => {
        await app.driver.findElement(By.id('custom-reading')).sendKeys(r);
        await page.click('apply-fix');
      }],
    ]) {
      it(`a fix with ${way} in the picked-word panel gives one log record and one reported item`, async () => {
        const earlier = (await logFile()).records;
        const batches = world.service.learned().length;
        world.service.clear();
        await page.pick(surface);
        await choose(reading);
        await waitFor(() => page.text('message'), (t) => t === `直しました（${surface} → ${reading}）。音声は次の「合成する」で直ります`, 'the fix');
        await waitFor(() => world.service.learned().length, (n) => n > batches, 'the learn batch');
        assert.deepEqual(world.service.learned().slice(batches), [[item(surface, homographs[surface][0], reading, left, right)]]);
        assert.equal(learnRequests().length, 1);
        // One record, first; an earlier record of the same correction in the same sentence gives way to it.
        const [made, ...rest] = (await logFile()).records;
        assert.deepEqual(
          [made.surface, made.wrong, made.right, made.how, made.mode, made.source, made.sentence.slice(made.begin, made.end)],
          [surface, homographs[surface][0], reading, 'fix', 'standard', 'zel', surface],
        );
        const same = (r) => r.sentence === made.sentence && r.begin === made.begin && r.end === made.end && r.right === made.right;
        assert.deepEqual(rest, earlier.filter((r) => !same(r)));
        assert.ok((await items('misreads-list'))[0].includes(surface), 'the list shows it first');
        await screenshot(app.driver, `misreads-panel-${surface}`);
      });
    }
  });
});
