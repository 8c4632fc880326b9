// Range asks in the real window, against the stand-in reading service and the stand-in OpenAI:
// a short selection of the reading view opens the range panel, which estimates at once; asking
// with the service's two parties (Zel and the upper AI) and then, once the user's own key is
// stored, with Zel from the service and the own OpenAI; an answer is chosen and learnt, the
// dictionary gets the entry and the view shows the new reading; each paid answer is a cost record.
import assert from 'node:assert/strict';
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { json } from '../peers/peer.mjs';
import { invoke, screenshot } from './lib/harness.mjs';
import { makeWorld, openSignedIn, waitFor } from './lib/world.mjs';

const token = 'operator-token-range-0001';
const aiKey = 'sk-proj-e2eRangeKey0123456789abcdefghijklmnopqrstuvw';
const lines = ['前の行は送らない。', '上手な人は明日も来る。', '後の行も送らない。'];
const text = lines.join('\n');
const looked = '/tmp/sorumika-range';

describe('range asks in the real window', () => {
  let world, app, page;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const ranges = (dry) => world.service.received().filter((r) => r.path === '/v1/range' && (r.json().dry_run === true) === dry);
  const openAiPaths = () => world.openai.received().filter((r) => r.method === 'POST').map((r) => r.path);
  const records = async () => (await invoke(app.driver, 'costs_get')).ok.records;
  const message = () => page.text('message');
  /** The stored entry of this surface in the dictionary "mine". */
  const entryOf = async (surface) => {
    const { dicts } = (await invoke(app.driver, 'userdict_get')).ok;
    const entry = dicts.find((d) => d.id === 'mine')?.entries.find((e) => e.surface === surface);
    return entry ? { ...entry } : null;
  };
  const look = async (name) => {
    const shot = await screenshot(app.driver, name);
    await mkdir(looked, { recursive: true });
    await copyFile(shot, join(looked, `${name}.png`));
  };

  /** Selects the word of the view with this text as the user would with the mouse. */
  async function select(surface) {
    const found = await run(
      `const view = document.getElementById('view');
       const e = [...view.querySelectorAll('[data-i], [data-w]')].find((e) => {
         const copy = e.cloneNode(true);
         for (const rt of copy.querySelectorAll('rt')) rt.remove();
         return copy.textContent === arguments[0];
       });
       if (!e) return false;
       const range = document.createRange();
       range.setStartBefore(e);
       range.setEndAfter(e);
       getSelection().removeAllRanges();
       getSelection().addRange(range);
       view.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
       getSelection().removeAllRanges();
       return true;`,
      surface,
    );
    assert.ok(found, `no word ${surface} in the view`);
    await waitFor(() => run("return document.querySelector('#picked h3')?.textContent ?? ''"), (t) => t.startsWith(`選んだ範囲: ${surface}`), 'the range panel');
  }
  const estimate = () => waitFor(() => page.text('range-estimate'), (t) => t.startsWith('見積もり: '), 'the estimate');
  const answers = () =>
    run("return [...document.querySelectorAll('#range-results input[name=\"range-reading\"]')].map((r) => [r.dataset.who, r.value, r.parentElement.textContent])");
  const viewReading = (surface) =>
    run(
      `const e = [...document.querySelectorAll('#view [data-i], #view [data-w]')].find((e) => {
         const copy = e.cloneNode(true);
         for (const rt of copy.querySelectorAll('rt')) rt.remove();
         return copy.textContent === arguments[0];
       });
       return e?.querySelector('rt')?.textContent ?? e?.getAttribute('title') ?? null;`,
      surface,
    );
  async function check() {
    await run("document.getElementById('mode').value = 'standard'");
    await page.click('check');
    await waitFor(message, (t) => t.startsWith('確かめました'), 'the check');
    await page.click('tab-view');
  }

  before(async () => {
    world = await makeWorld({ openaiKeys: [aiKey] });
    ({ app, page } = await openSignedIn(world, token));
    await page.setText(text);
    await check();
  });
  after(async () => {
    await world?.dispose();
  });

  it('without an own key asks Zel and the upper AI about the line alone, learns the chosen answer and shows it', async () => {
    world.service.clear();
    await select('上手');
    assert.equal(await estimate(), '見積もり: Zel: 候補 3 個 / 上位の AI: 入力 420 トークン・出力 目安 12（上限 40）、費用 目安 $0.0003（上限 $0.0005）');
    const [dry] = ranges(true);
    assert.deepEqual(dry.json(), { text: lines[1], begin: 0, end: 2, ask: ['zel', 'claude'], dry_run: true });
    assert.match(await run("return document.getElementById('picked').innerText"), /解析器（UniDic）の区切りと読みを使わずに、Zel（読みの候補を組み立てて選ばせる）と AI（候補なしで読ませる）に聞きます。/);

    // The upper AI reads it otherwise than Zel; the user takes the upper AI's answer.
    world.service.script(
      'POST /v1/range',
      (request) => {
        const body = request.json();
        return json(200, {
          surface: body.text.slice(body.begin, body.end),
          zel: { status: 'ok', reading: 'じょうず', probabilities: { じょうず: 0.62, うわて: 0.3, かみて: 0.08 }, margin: 0.32, source: 'zel', candidates: ['じょうず', 'うわて', 'かみて'] },
          claude: { status: 'ok', reading: 'かみて', source: 'claude', input_tokens: 420, output_tokens: 11, cost_usd: 0.0003 },
        });
      },
      1,
    );
    await page.click('ask-range');
    await waitFor(message, (t) => t.startsWith('聞きました'), 'the answers');
    assert.equal(await message(), '聞きました・上位の AI 入力 420・出力 11 トークン（$0.0003）');
    assert.deepEqual(ranges(false).map((r) => r.json()), [{ text: lines[1], begin: 0, end: 2, ask: ['zel', 'claude'] }]);
    assert.deepEqual(await answers(), [
      ['Zel', 'じょうず', ' Zel: じょうず（確率 0.62・自信が無い）'],
      ['上位の AI', 'かみて', ' 上位の AI: かみて（入力 420・出力 11 トークン・$0.0003）'],
    ]);
    assert.equal(await page.value('range-reading'), 'じょうず');
    await run("document.querySelectorAll('#range-results input[name=\"range-reading\"]')[1].click()");
    assert.equal(await page.value('range-reading'), 'かみて');
    const [record] = await records();
    assert.deepEqual(
      [record.kind, record.mode, record.claude_calls, record.input_tokens, record.output_tokens, record.usd, record.estimate_usd, record.estimate_max_usd, record.zel_questions],
      ['range', 'standard', 1, 420, 11, 0.0003, 0.0003, 0.0005, 1],
    );
    await look('range-panel-service');

    // The service knows three readings of 上手, so the page asks whether to fix it; the user fixes it.
    await page.click('range-learn');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the fixed-or-candidates question');
    await page.click('confirm-alt');
    await waitFor(message, (t) => t.startsWith('覚えました'), 'the learning');
    assert.match(await message(), /^覚えました（上手 → かみて。.+。どの原稿でも AI に問わずにこの読みにします）$/);
    assert.deepEqual(await entryOf('上手'), { surface: '上手', fixed: 'かみて' });
    await page.click('tab-view');
    await waitFor(() => viewReading('上手'), (r) => r === 'かみて', 'the new reading in the view');
  });

  it('with an own key asks Zel of the service and the own OpenAI at once, and records the own key with its own estimate', async () => {
    await page.openSettings();
    await run("document.getElementById('ai-key-box').open = true");
    await page.type('ai-key', aiKey);
    await page.click('ai-key-save');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the notice');
    await page.click('confirm-ok');
    await waitFor(() => page.text('ai-key-state'), (t) => t.startsWith('OpenAI の鍵が入っています'), 'the key state');
    await run("document.getElementById('settings').close()");

    world.service.clear();
    world.openai.clear();
    await page.click('tab-view');
    await select('明日');
    const line = await estimate();
    assert.match(line, /^見積もり: Zel: 候補 3 個 \/ あなたの OpenAI: 入力 \d+ トークン・費用 目安 \$0\.\d{4}（上限 \$0\.\d{4}）$/);
    assert.deepEqual(ranges(true).map((r) => r.json().ask), [['zel']]);
    assert.deepEqual(openAiPaths(), ['/v1/responses/input_tokens']);
    assert.equal(await run("return document.getElementById('ask-openai')?.checked"), true);

    await page.click('ask-range');
    await waitFor(message, (t) => t.startsWith('聞きました'), 'the answers');
    assert.match(await message(), /^聞きました・OpenAI 入力 \d+・出力 \d+ トークン（\$0\.\d{4}）$/);
    assert.deepEqual(openAiPaths(), ['/v1/responses/input_tokens', '/v1/responses']);
    const asked = world.openai.received().find((r) => r.path === '/v1/responses').json();
    assert.equal(asked.input, `段落:\n上手な人は【明日】も来る。`);
    const shown = await answers();
    assert.deepEqual(shown.map(([who, reading]) => [who, reading]), [
      ['Zel', 'あした'],
      ['あなたの OpenAI', 'あした'],
    ]);
    assert.match(shown[1][2], /^ あなたの OpenAI: あした（入力 \d+・出力 \d+ トークン・\$0\.\d{4}）$/);
    const [own] = await records();
    assert.deepEqual([own.kind, own.mode, own.claude_calls, own.zel_questions], ['range', 'standard/openai', 1, 0]);
    assert.ok(own.input_tokens > 0 && own.output_tokens > 0 && own.usd > 0, JSON.stringify(own));
    assert.ok(own.estimate_usd > 0 && own.estimate_max_usd >= own.estimate_usd, JSON.stringify(own));
    await look('range-panel-own-key');

    // Zel's three readings become a candidates entry.
    await page.click('range-learn-candidates');
    await waitFor(message, (t) => t.startsWith('候補として覚えました'), 'the candidates');
    assert.match(await message(), /^候補として覚えました（明日。いまの読み [ぁ-ゖー]+。原稿ごとに Zel が選びます）$/);
    assert.deepEqual(await entryOf('明日'), { surface: '明日', candidates: ['あした', 'あす', 'みょうにち'] });
  });
});
