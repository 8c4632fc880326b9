// Proofreading in the real window, with the toolbar's buttons, against the stand-in reading
// service and the stand-in OpenAI: a whole-text run whose findings are accepted (marks in the
// view, one misreads record each, a cost record), a rerun that sends nothing, the stop button
// pressed midway and a rerun that sends only what was not answered, a 402 midway that keeps what
// was paid for, and the own-key road.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { copyFile, mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { problems } from '../peers/service.mjs';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, openSignedIn, waitFor } from './lib/world.mjs';

const token = 'operator-token-proofread';
const aiKey = 'sk-proj-e2eProofread0123456789abcdefghijklmnopqrstuvwx';
const looked = '/tmp/sorumika-proofread';

// Lines of the corpus, ruby marks taken out; each line is a paragraph of its own.
const corpusLines = readFileSync(resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8')
  .replace(/\r\n?/g, '\n')
  .split('\n')
  .filter((line) => line.startsWith('\u3000') && line.length > 40 && line.length < 600 && !line.includes('［＃'))
  .map((line) => line.replace(/《[^》]*》/gu, '').replace(/｜/gu, ''));
const textOf = (from, count) => corpusLines.slice(from, from + count).join('\n');

const json = (body, delay = 0) => ({ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body), delay });

/** The one issue the stand-ins name in a paragraph: its first kanji word, read with an extra ん. */
function issueOf(text, readings) {
  const word = readings.find((w) => /^\p{Script=Han}+$/u.test(text.slice(w.begin, w.end)) && w.reading !== '');
  return word && { ...word, surface: text.slice(word.begin, word.end), suggested: `${word.reading}ん` };
}

describe('proofreading in the real window', () => {
  let world, app, page;
  /** Every issue the stand-ins named, in whole-text offsets of the paragraph's text. */
  let named = [];
  const proofreads = (dry) => world.service.received().filter((r) => r.path === '/v1/proofread' && r.json().dry_run === dry);
  const ledger = () => {
    const file = join(world.folders.configDir, 'costs.json');
    return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).records : [];
  };
  /** The ledger is written after the run's message: waits for the `count` records made since `since`. */
  const recordsSince = (since, count) =>
    waitFor(() => ledger().filter((r) => Date.parse(r.at) >= since), (made) => made.length >= count, `${count} new cost records`);
  const misreads = () => {
    const file = join(world.folders.configDir, 'misreadings.json');
    return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).records : [];
  };
  const setEditor = (text) => page.setText(text);
  const message = () => page.text('message');
  const finished = (start) => waitFor(message, (t) => t.startsWith(start), `the message "${start}…"`);
  /** Empties the message line and presses the button, so that only its own message counts. */
  const press = async (id) => {
    await app.driver.executeScript("document.getElementById('message').textContent = ''");
    await page.click(id);
  };
  /** The proof marks of the view: each one's text without its reading, and its reading. */
  const marks = () =>
    app.driver.executeScript(`return [...document.querySelectorAll('#view .proof')].map((e) => {
      const c = e.cloneNode(true); const rt = [...c.querySelectorAll('rt')].map((r) => r.textContent).join('');
      c.querySelectorAll('rt').forEach((r) => r.remove()); return [c.textContent, rt]; })`);
  const look = async (name) => {
    const shot = await screenshot(app.driver, name);
    await mkdir(looked, { recursive: true });
    await copyFile(shot, join(looked, `${name}.png`));
  };
  /** Puts the text in the editor and checks it in standard. */
  async function checkText(text) {
    await setEditor(text);
    await app.driver.executeScript("document.getElementById('mode').value = 'standard'");
    await press('check');
    await finished('確かめました');
  }
  /** The service answers every proofread request: an estimate, or one issue (after `delay`). */
  function serviceAnswers({ delay = 0, failOn = 0 } = {}) {
    let real = 0;
    world.service.unscript('POST /v1/proofread');
    world.service.script(
      'POST /v1/proofread',
      (request) => {
        const body = request.json();
        if (body.dry_run) return json({ status: 'would_ask', input_tokens: 400 + body.text.length, cost_expected_usd: 0.001, cost_max_usd: 0.004 });
        real += 1;
        if (real === failOn) return problems.creditsShort(5, 0);
        const issue = issueOf(body.text, body.readings);
        if (issue) named.push({ ...issue, text: body.text });
        const issues = issue ? [{ begin: issue.begin, end: issue.end, surface: issue.surface, current: issue.reading, suggested: issue.suggested, kind: '読み違い', note: '試験の指摘' }] : [];
        return json({ status: 'ok', input_tokens: 400 + body.text.length, cache_write_tokens: 0, cache_read_tokens: 0, output_tokens: 30, cost_usd: 0.002, issues, dropped: {} }, delay);
      },
      Infinity,
    );
  }

  before(async () => {
    assert.ok(corpusLines.length >= 24, 'enough corpus lines');
    world = await makeWorld({ openaiKeys: [aiKey] });
    ({ app, page } = await openSignedIn(world, token));
  });
  after(async () => {
    await world?.dispose();
  });

  it('a whole-text run accepts what the service found, marks it and logs one misread each', async () => {
    const text = textOf(0, 5);
    await checkText(text);
    world.service.clear();
    named = [];
    serviceAnswers();
    assert.equal(await page.text('proofread'), 'AI に校閲させる');
    const since = Date.now();
    await press('proofread');
    const done = await finished('校閲しました');
    const sent = proofreads(true).length;
    assert.equal(sent, 5, 'one request a line');
    assert.equal(proofreads(false).length, 5);
    assert.equal(named.length, 5);
    assert.match(done, /^校閲しました（5 段落・指摘 5 件・AI の読みにした 5・上位の AI 入力 [\d,]+・出力 150 トークン（\$0\.01））。紫の下線の語を選ぶと、元に戻せます$/u);
    assert.equal(await page.hidden('proofread-stop'), true);
    assert.equal(await page.text('progress'), '');
    assert.equal(await page.hidden('view'), false);
    // Each finding is a marked word in the view with the new reading (the paragraphs around the
    // viewport are drawn after the first frame of the new view).
    const wanted = named.map((n) => [n.surface, n.suggested]).sort();
    const seen = await waitFor(marks, (now) => now.length >= wanted.length, 'a mark for each finding');
    assert.deepEqual(seen.sort(), wanted);
    // The findings list, once its section draws it, names each of them too.
    const list = await app.driver.executeScript("const l = document.getElementById('proof-list'); return l ? l.textContent.trim() : ''");
    if (list !== '') for (const n of named) assert.ok(list.includes(n.surface), `${n.surface} in the findings list`);
    const logged = misreads().filter((m) => m.how === 'proofread');
    assert.deepEqual(logged.map((m) => [m.surface, m.right]).sort(), named.map((n) => [n.surface, n.suggested]).sort());
    const [record] = await recordsSince(since, 1);
    assert.deepEqual([record.kind, record.mode, record.claude_calls, record.output_tokens], ['proofread', 'proofread', 5, 150]);
    assert.ok(Math.abs(record.estimate_usd - 0.005) < 1e-9, String(record.estimate_usd));
    await look('proofread-after-run');

    // Nothing changed: the rerun sends nothing.
    world.service.clear();
    await press('proofread');
    await finished('校閲する段落はありません');
    assert.equal(await message(), '校閲する段落はありません（前に校閲して変わっていない段落は送りません）');
    assert.equal(proofreads(true).length + proofreads(false).length, 0);
  });

  it('the stop button ends after the answer in flight; the rerun sends only the paragraphs not answered', async () => {
    await checkText(textOf(5, 6));
    world.service.clear();
    named = [];
    serviceAnswers({ delay: 700 });
    await press('proofread');
    await waitFor(() => page.hidden('proofread-stop'), (hidden) => hidden === false, 'the stop button');
    await waitFor(() => proofreads(false).length, (n) => n >= 1, 'the first real request');
    assert.match(await page.text('progress'), /^校閲 \d \/ 6 段落$/u);
    await look('proofread-during-run');
    await page.click('proofread-stop');
    assert.equal(await page.disabled('proofread-stop'), true);
    const stopped = await finished('校閲しました');
    const answered = proofreads(false).length;
    assert.ok(answered >= 1 && answered < 6, `answered ${answered}`);
    assert.match(stopped, new RegExp(`^校閲しました（${answered} 段落・指摘 ${answered} 件・AI の読みにした ${answered}・途中でやめました・上位の AI `, 'u'));
    assert.ok(!stopped.includes('確かめられなかった段落'));
    assert.equal(await page.hidden('proofread-stop'), true);

    world.service.clear();
    serviceAnswers();
    await press('proofread');
    await finished('校閲しました');
    assert.equal(proofreads(true).length, 6 - answered, 'the estimate covers only the rest');
    assert.equal(proofreads(false).length, 6 - answered);
    assert.equal((await marks()).length, 6);
  });

  it('a 402 midway on the service road keeps the earlier findings and their cost, then shows the error', async () => {
    await checkText(textOf(11, 5));
    world.service.clear();
    named = [];
    serviceAnswers({ failOn: 3 });
    const since = Date.now();
    await press('proofread');
    const shown = await finished('クレジットが足りません');
    assert.match(shown, /^クレジットが足りません（5 要ります。残り 0）/u);
    assert.equal(proofreads(false).length, 3);
    assert.equal(await page.hidden('proofread-stop'), true);
    assert.deepEqual((await marks()).sort(), named.map((n) => [n.surface, n.suggested]).sort());
    assert.equal(named.length, 2);
    const records = await recordsSince(since, 1);
    assert.equal(records.length, 1);
    assert.deepEqual([records[0].kind, records[0].claude_calls], ['proofread', 2]);

    // The two answered paragraphs are done: the rerun sends the other three.
    world.service.clear();
    serviceAnswers();
    await press('proofread');
    await finished('校閲しました');
    assert.equal(proofreads(false).length, 3);
  });

  it('with an own key stored, the paragraphs go to OpenAI and the service is not asked', async () => {
    await page.openSettings();
    await app.driver.executeScript("document.getElementById('ai-key-box').open = true");
    await page.type('ai-key', aiKey);
    await page.click('ai-key-save');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the notice');
    await page.click('confirm-ok');
    await waitFor(() => page.text('proofread'), (t) => t === 'あなたの OpenAI に校閲させる', 'the toolbar text');
    await app.driver.executeScript("document.getElementById('settings').close()");

    await checkText(textOf(16, 4));
    world.service.clear();
    world.openai.clear();
    const found = [];
    world.openai.script(
      'POST /v1/responses',
      (request) => {
        const word = /［(\d+)］(\p{Script=Han}+)《([\u3041-\u3096ー]+)》/u.exec(request.json().input);
        const issues = word ? [{ from: Number(word[1]), to: Number(word[1]), reading: `${word[3]}ん`, kind: '読み違い', note: '' }] : [];
        if (word) found.push([word[2], `${word[3]}ん`]);
        return world.openai.answers.completed(request, { issues });
      },
      Infinity,
    );
    const since = Date.now();
    await press('proofread');
    const done = await finished('校閲しました');
    const paths = world.openai.received().filter((r) => r.method === 'POST').map((r) => r.path);
    assert.deepEqual(paths, [...Array(4).fill('/v1/responses/input_tokens'), ...Array(4).fill('/v1/responses')]);
    assert.deepEqual(world.service.received().filter((r) => r.path === '/v1/proofread'), []);
    assert.match(done, /^校閲しました（4 段落・指摘 4 件・あなたの OpenAI の読みにした 4・OpenAI 入力 [\d,]+・出力 [\d,]+ トークン（\$[\d.]+））。紫の下線の語を選ぶと、元に戻せます$/u);
    // The paragraphs around the viewport are drawn after the first frame of the new view.
    const markedAll = (shown) => found.every((f) => shown.some(([surface, reading]) => surface === f[0] && reading === f[1]));
    await waitFor(marks, markedAll, `a mark for each finding ${JSON.stringify(found)}`);
    const [record] = await recordsSince(since, 1);
    assert.deepEqual([record.kind, record.mode, record.claude_calls], ['proofread', 'proofread/openai', 4]);
    await look('proofread-own-key');
  });
});
