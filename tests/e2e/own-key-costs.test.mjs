// The user's own OpenAI key and the cost ledger in the real window, against the stand-in reading
// service and the stand-in OpenAI, with the service token and the OpenAI key in the private
// keyring: the key box, a careful check whose AI questions the own key answers (estimate, the
// limit's question, the answers written as "openai" decisions, the cost records), a refused key
// midway, and the cost page with its CSV export and its two-click clear.
//
// The check's glue (estimate, service check, own-key pass, cost records) is the page's own code,
// bundled and run in the window over its real bridge; the check button that runs the same steps
// comes with the check pipeline.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { windowScript } from '../lib/page-code.mjs';
import { errors } from '../peers/openai.mjs';
import { inPage, screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const sourceDir = process.env.SORUMIKA_SOURCE ?? process.cwd();
const text = readFileSync(join(sourceDir, '..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8').slice(0, 8000);
const serviceToken = 'operator-token-own-key';
const aiKey = 'sk-proj-e2eOwnKey0123456789abcdefghijklmnopqrstuvwxyz';
const keyMiddle = aiKey.slice(12, 40);
const looked = '/tmp/sorumika-own-key-costs';

// window.__ownKeyCheck(text, limit, decline) runs a careful check's cost steps as the check
// button does: the estimate (own-key token counts), the limit's question, the service check
// asking for own-key requests, the own-key pass and both cost records.
const entry = `
import { chooseBridge } from './web/shell/bridge';
import { lookUpAppElements } from './web/app/elements';
import { createLocalStore } from './web/shell/local-store';
import { relayFetch } from './web/core/check/relay-fetch';
import { ServiceClient } from './web/core/check/service-client';
import { pseudoOrigins } from './web/core/check/pseudo-origins';
import { estimateText, normalizeText } from './web/core/check/chunked-check';
import { createOwnKey } from './web/ai/own-key';
import { createCostAccounting } from './web/core/ai/cost-accounting';
const bridge = chooseBridge(window);
const client = new ServiceClient({ baseUrl: pseudoOrigins.sorumika, fetch: relayFetch(bridge, 'sorumika'), timeoutMs: 60000 });
window.__ownKeyCheck = async (text, limit, decline) => {
  const messages = [];
  const asked = [];
  const slots = { costRecords: (await bridge.costsGet()).records, limitUsd: limit };
  let costs;
  const own = createOwnKey({
    els: lookUpAppElements(document),
    keyBox: document.getElementById('ai-key-box'),
    bridge,
    store: createLocalStore(window),
    isLocal: () => false,
    confirmDialog: async () => true,
    costs: () => costs,
  });
  await own.refreshKeyState();
  const mode = 'careful';
  const options = { mode, ...(own.usesOwnOpenAi(mode) ? { llm: 'client' } : {}), auto_depth: 1, user_entries: [] };
  costs = createCostAccounting({
    bridge,
    slots,
    fileName: () => '吾輩は猫である.txt',
    isLocal: () => false,
    mode: () => mode,
    showMessage: (t) => messages.push(t),
    confirmSend: async (t) => { asked.push(t); return !decline; },
    renderCosts: () => {},
    estimate: (fixes) => estimateText(text, { client, options, fixes }),
    countOwn: own.countLlmTokens,
  });
  if (!(await costs.confirmEstimate([]))) return { declined: true, messages, asked };
  const result = await normalizeText(text, { client, options: { ...options, outputs: ['diff', 'tokens'] } });
  await own.askOwnOpenAi(result);
  const service = costs.recordServiceCost(result.chunks.map((c) => c.response), 'check');
  await costs.saveLedger();
  const sources = {};
  for (const d of result.decisions) sources[d.source] = (sources[d.source] ?? 0) + 1;
  const zel = result.chunks.reduce((n, c) => n + (c.response.meta.zel_calls ?? 0), 0);
  return { declined: false, messages, asked, sources, zel, note: own.ownAiNote(), service, records: slots.costRecords.length };
};
`;

function probeSource() {
  return windowScript(entry, 'js');
}

describe('own OpenAI key and AI costs', () => {
  let world, app, page, probe;
  /** The doubtful words of the text, as the estimate counted them. */
  let sites = 0;
  const scratch = mkdtempSync(join(tmpdir(), 'sorumika-costs-'));
  const csvPath = join(scratch, 'AI の費用.csv');
  const ledgerFile = () => join(world.folders.configDir, 'costs.json');
  const ledger = () => (existsSync(ledgerFile()) ? JSON.parse(readFileSync(ledgerFile(), 'utf8')).records : []);
  const openAiPaths = () => world.openai.received().filter((r) => r.method === 'POST').map((r) => r.path);
  const run = (limit, decline) => inPage(app.driver, 'window.__ownKeyCheck(arguments[0], arguments[1], arguments[2]).then(done, (e) => done({ error: String(e?.message ?? e) }));', text, limit, decline);
  const look = async (name) => {
    const shot = await screenshot(app.driver, name);
    await mkdir(looked, { recursive: true });
    await copyFile(shot, join(looked, `${name}.png`));
  };

  before(async () => {
    world = await makeWorld({ openaiKeys: [aiKey], dialogAnswers: [csvPath] });
    world.service.grantToken(serviceToken, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', serviceToken);
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    probe = await probeSource();
  });
  after(async () => {
    await world?.dispose();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('stores the key in the keyring from the key box, tells once where questions go, and never shows the key again', async () => {
    await page.openSettings();
    assert.equal(await page.text('ai-key-state'), 'OpenAI の鍵は入っていません（ログインしていれば、SoruMika の AI で careful・max を使えます）');
    await app.driver.executeScript("document.getElementById('ai-key-box').open = true");
    await page.type('ai-key', aiKey);
    await page.click('ai-key-save');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the notice');
    assert.match(await page.text('confirm-text'), /^careful・max の段階では、問う段落があなたのパソコンから OpenAI（米国）へ直接送られます。/);
    assert.equal(await page.text('confirm-title'), '自分の OpenAI の鍵');
    await page.click('confirm-ok');
    await waitFor(() => page.text('ai-key-state'), (t) => t === 'OpenAI の鍵が入っています（careful・max で使います）', 'the key state');
    assert.equal(await page.text('settings-message'), 'OpenAI の鍵を保存しました');
    assert.equal(world.keyring.lookup('OPENAI_API_KEY'), aiKey);
    assert.equal(await page.value('ai-key'), '');
    assert.equal(await page.storage('sorumika.aiNoticed'), '1');
    const html = await app.driver.executeScript('return document.documentElement.outerHTML + JSON.stringify(localStorage)');
    assert.ok(!html.includes(keyMiddle), 'the key is nowhere on the page');
    assert.equal(await page.text('proofread'), 'あなたの OpenAI に校閲させる');
    await look('ai-key-box');
    await app.driver.executeScript("document.getElementById('settings').close()");
  });

  it('asks before a careful check that may cost more than the limit; declining sends nothing', async () => {
    await app.driver.executeScript(probe);
    world.service.clear();
    world.openai.clear();
    const got = await run(0.001, true);
    assert.equal(got.error, undefined);
    assert.equal(got.declined, true);
    assert.equal(got.asked.length, 1);
    const counted = /^見積もり: Zel (\d+) 箇所・あなたの OpenAI 最大 (\d+) 箇所/.exec(got.asked[0]);
    sites = Number(counted?.[1]);
    assert.ok(sites > 6 && counted[2] === counted[1], got.asked[0]);
    assert.match(got.asked[0], /^見積もり: Zel \d+ 箇所・あなたの OpenAI 最大 \d+ 箇所（目安 \d+）・6 段落、入力 [\d,]+ トークン、費用 目安 \$0\.\d{4}（上限 \$0\.\d{2}。あなたの OpenAI の請求）\n\n費用の上限（\$0\.0010）を超えるかもしれません。あなたの OpenAI に送りますか？$/);
    assert.match(got.messages.at(-1), /^やめました（何も送っていません）。見積もり: /);
    assert.deepEqual(world.service.received().filter((r) => r.path === '/v1/normalize'), []);
    assert.deepEqual(openAiPaths(), Array(6).fill('/v1/responses/input_tokens'));
    assert.deepEqual(ledger(), []);
  });

  it('accepting lets the own key answer: "openai" decisions, a record of the own key with its estimate and one of the service', async () => {
    world.openai.clear();
    const got = await run(0.001, false);
    assert.equal(got.error, undefined);
    assert.equal(got.asked.length, 1);
    assert.equal(got.sources.openai, sites);
    assert.equal(got.sources.zel ?? 0, 0);
    assert.match(got.note, /^・あなたの OpenAI が \d+ 語を決めました・OpenAI 入力 [\d,]+・出力 [\d,]+ トークン（\$0\.\d{4}）$/);
    assert.equal(openAiPaths().filter((p) => p === '/v1/responses').length, 6);
    const [service, own] = ledger();
    assert.deepEqual([own.kind, own.mode, own.claude_calls, own.file, own.zel_questions], ['check', 'careful/openai', 6, '吾輩は猫である.txt', 0]);
    assert.ok(own.input_tokens > 0 && own.output_tokens > 0 && own.usd > 0);
    assert.ok(own.estimate_usd > 0 && own.estimate_max_usd >= own.estimate_usd);
    assert.ok(got.note.startsWith(`・あなたの OpenAI が ${sites} 語を決めました`));
    assert.ok(got.zel > 0);
    assert.deepEqual([service.mode, service.usd, service.zel_questions, service.estimate_usd], ['careful', 0, got.zel, null]);
  });

  it('a refused key midway starts no new request; the answers already asked for are used', async () => {
    world.openai.clear();
    let first = true;
    world.openai.script(
      'POST /v1/responses',
      (request) => {
        if (first) {
          first = false;
          return errors.badKey(aiKey);
        }
        return { ...world.openai.answers.completed(request), delay: 500 };
      },
      Infinity,
    );
    const got = await run(100, false);
    const sent = openAiPaths().filter((p) => p === '/v1/responses').length;
    world.openai.clear();
    assert.equal(got.error, undefined);
    assert.equal(got.asked.length, 0);
    // four in flight when the 401 came back; none after it
    assert.equal(sent, 4);
    assert.match(got.note, /^・あなたの OpenAI が \d+ 語を決めました・あなたの OpenAI の鍵が使えないか、このモデルを使う許可がありません/);
    assert.ok(got.sources.zel > 0 && got.sources.openai > 0);
    const own = ledger()[1];
    assert.equal(own.claude_calls, 4);
  });

  it('the cost page sums the records, exports them as CSV and clears them on the second click', async () => {
    await app.driver.navigate().refresh();
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    const records = ledger();
    assert.equal(records.length, 4);
    await page.openSettings();
    await page.click('settings-tab-cost');
    const calls = records.reduce((n, r) => n + r.claude_calls, 0);
    const zel = records.reduce((n, r) => n + r.zel_questions, 0);
    assert.match(await page.text('cost-month'), new RegExp(`^今月（\\d{4}-\\d{2}）: 上位の AI ${calls} 回・入力 [\\d,]+（うちキャッシュから [\\d,]+）・出力 [\\d,]+ トークン・\\$0\\.\\d{4}・Zel ${zel} 回$`));
    const rows = await app.driver.executeScript("return [...document.querySelectorAll('#cost-table tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent))");
    assert.equal(rows.length, 4);
    assert.deepEqual(rows.map((r) => r[1]), ['読みを確かめる', '読みを確かめる（あなたの OpenAI）', '読みを確かめる', '読みを確かめる（あなたの OpenAI）']);
    await look('cost-page');

    await page.click('costs-csv');
    await waitFor(() => page.text('settings-message'), (t) => t === '費用の記録を書き出しました', 'the export message');
    const lines = readFileSync(csvPath, 'utf8').split('\n');
    assert.equal(lines[0], '日時,したこと,原稿,段階,上位の AI の回数,入力トークン,うちキャッシュから,出力トークン,費用（USD）,見積もりの目安（USD）,見積もりの上限（USD）,Zel に問うた回数');
    assert.equal(lines.length, records.length + 2);
    assert.equal(lines.at(-1), '');
    records.forEach((r, i) => {
      const cells = lines[i + 1].split(',');
      assert.deepEqual(cells.slice(0, 4), [r.at, '読みを確かめる', r.file, r.mode]);
      assert.deepEqual(cells.slice(4).map((c) => (c === '' ? null : Number(c))), [
        r.claude_calls, r.input_tokens, r.cache_read_tokens, r.output_tokens, r.usd, r.estimate_usd, r.estimate_max_usd, r.zel_questions,
      ]);
      assert.ok(!/e/i.test(cells[8]), 'dollars as plain decimals');
    });

    await page.click('costs-clear');
    assert.equal(await page.text('costs-clear'), '本当に全部消す');
    assert.equal(ledger().length, 4);
    await page.click('costs-clear');
    await waitFor(() => page.text('settings-message'), (t) => t === '費用の記録を全部消しました', 'the clear message');
    assert.deepEqual(ledger(), []);
    assert.equal(await page.text('costs-clear'), '全部消す');
    assert.equal(await page.hidden('cost-table'), true);
    assert.equal(await page.hidden('cost-empty'), false);
  });
});
