// The check button, the open button and the built-in sample in the real window, through the
// real relay to the stand-in reading service: the refusals send nothing, a corpus manuscript
// opened through the dialog is checked, a project's fix goes out as an override, a blanked
// heading and an astral character keep the offsets, and the sample sends no request.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { normalizeAnswer } from '../peers/readings.mjs';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const corpus = resolve('..', 'shared', 'corpus');
const token = 'operator-token-check-0001';
const projectText = '今日は市場へ行った。';

describe('the check pipeline in the real window', () => {
  let world, app, page, projectDir;
  const normalized = () => world.service.received().filter((r) => r.method === 'POST' && r.path === '/v1/normalize');
  const setEditor = (text) => page.setText(text);
  const press = async (id, progress) => {
    await page.click(id);
    return waitFor(() => page.text('message'), (t) => t !== '' && !t.startsWith(progress), 'the message line');
  };

  before(async () => {
    // The open dialog answers a Shift_JIS corpus manuscript, then a project file with one fix.
    projectDir = await mkdtemp(join(tmpdir(), 'sorumika-project-'));
    const project = join(projectDir, '下書き.sorumika.json');
    await writeFile(
      project,
      JSON.stringify({ version: 2, text: projectText, fixes: [{ begin: 0, end: 2, reading: 'こんにち' }], mode: 'standard' }),
    );
    world = await makeWorld({ dialogAnswers: [join(corpus, 'oto.txt'), project] });
    app = await world.open();
    page = pageOf(app.driver);
    await page.firstStart();
    await waitFor(() => page.isOpen('welcome'), (open) => open === true, 'the welcome dialog');
  });
  after(async () => {
    await world?.dispose();
    if (projectDir) await rm(projectDir, { recursive: true, force: true });
  });

  it('opens the sample from the welcome dialog and shows its stored result without any request', async () => {
    world.service.clear();
    await waitFor(() => page.disabled('welcome-sample'), (disabled) => disabled === false, 'the sample button');
    await page.click('welcome-sample');
    await waitFor(() => page.text('message'), (t) => t.startsWith('見本を開きました（ログインは要りません）'), 'the sample message');
    assert.equal(await page.isOpen('welcome'), false);
    assert.equal(await page.text('file-name'), '見本');
    assert.equal(await page.value('mode'), 'fast', 'no token: the sample opens in fast');
    const message = await press('check', '読みを確かめています…');
    assert.equal(
      message,
      '見本の確かめた結果です（サーバにも AI にも送っていません）。色の付いた語を押すと読みの候補が出ます。「合成する」で聞けます',
    );
    assert.equal(await page.hidden('view'), false);
    assert.deepEqual(normalized(), []);
    await screenshot(app.driver, 'check-sample');
  });

  it('refuses an empty text with nothing sent', async () => {
    world.service.clear();
    await setEditor(' \n\u3000\n');
    assert.equal(await press('check', '読みを確かめています…'), '原稿が空です');
    assert.deepEqual(normalized(), []);
  });

  it('in standard without a token opens the welcome dialog and sends nothing', async () => {
    world.service.clear();
    await setEditor(projectText);
    await app.driver.executeScript("document.getElementById('mode').value = 'standard'");
    await page.click('check');
    await waitFor(() => page.isOpen('welcome'), (open) => open === true, 'the welcome dialog');
    assert.equal(await app.driver.executeScript('return document.activeElement.id'), 'welcome-email');
    assert.deepEqual(normalized(), []);
    await page.closeWelcome();
  });

  it('checks a Shift_JIS corpus manuscript opened through the open button, its ruby sent as overrides', async () => {
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    world.service.clear();
    await page.click('open');
    // The text typed before was never saved: let it go.
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the question about unsaved work');
    assert.match(await page.text('confirm-text'), /保存していない変更があります/);
    await page.click('confirm-alt');
    // The manuscript holds Aozora ruby: take it in.
    await waitFor(() => page.text('confirm-text'), (text) => /^ルビが \d+ か所/.test(text), 'the ruby question');
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the ruby question');
    await page.click('confirm-ok');
    const message = await waitFor(() => page.text('message'), (t) => t.startsWith('開きました'), 'the open message');
    const editor = await page.value('editor');
    const [, chars, fixes] = /^開きました（(\d+) 字、直し (\d+) 件/.exec(message);
    assert.equal(Number(chars), editor.length);
    assert.ok(Number(fixes) > 10, message);
    assert.ok(!editor.includes('《') && editor.includes('子供より親が大事'), 'ruby marks gone, the text kept');
    assert.equal(await page.text('file-name'), 'oto.txt');

    await app.driver.executeScript("document.getElementById('mode').value = 'standard'");
    const checked = await press('check', '読みを確かめています…');
    assert.match(checked, /^確かめました（読みを決めた語 \d+、自信の無い語 \d+/);
    // One chunk; the ruby and the second reader may add passes of their own.
    const body = normalized()[0].json();
    assert.equal(body.text.length, editor.length);
    assert.deepEqual(Object.keys(body.options), ['mode', 'auto_depth', 'user_entries', 'outputs', 'overrides']);
    assert.equal(body.options.mode, 'standard');
    assert.equal(normalized()[0].headers.authorization, `Bearer ${token}`);
    assert.equal(body.options.overrides.length, Number(fixes));
    for (const o of body.options.overrides) assert.equal(editor.slice(o.begin, o.end), o.surface);
    assert.equal(await page.hidden('view'), false);
  });

  it('sends a project’s fix as an override, and the project’s settings come with it', async () => {
    world.service.clear();
    await app.driver.executeScript("document.getElementById('message').textContent = ''");
    await page.click('open');
    // The check just run was never saved: let it go.
    await waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the question about unsaved work');
    await page.click('confirm-alt');
    const message = await waitFor(() => page.text('message'), (t) => t.startsWith('開きました'), 'the open message');
    assert.equal(message, '開きました（10 字、直し 1 件）');
    assert.equal(await page.value('mode'), 'standard');
    await press('check', '読みを確かめています…');
    const [request] = normalized();
    assert.deepEqual(request.json().options.overrides, [{ surface: '今日', reading: 'こんにち', scope: 'span', begin: 0, end: 2 }]);
  });

  it('keeps offsets after a blanked heading and after an astral character', async () => {
    world.service.clear();
    const text = '# 𠮷田の章\n𠮷田は今日、市場へ。';
    await setEditor(text);
    await app.driver.executeScript("document.getElementById('mode').value = 'fast'");
    await press('check', '読みを確かめています…');
    const [request] = normalized();
    const sent = request.json().text;
    assert.equal(sent, '\u3000\u3000𠮷田の章\n𠮷田は今日、市場へ。');
    assert.equal(sent.length, text.length);
    // The reading view draws each decided word from the editor text at the decision's span: a
    // shifted offset would put the wrong characters under the reading.
    const view = await app.driver.findElement(By.id('view'));
    assert.equal(await view.isDisplayed(), true);
    const shown = await app.driver.executeScript(
      "return [...document.querySelectorAll('#view .site')].map((e) => { const c = e.cloneNode(true); c.querySelectorAll('rt').forEach((r) => r.remove()); return c.textContent; })",
    );
    const decided = normalizeAnswer(request.json()).decisions.map((d) => d.surface);
    assert.ok(decided.includes('今日') && decided.includes('市場'), JSON.stringify(decided));
    assert.deepEqual(shown, decided);
    await screenshot(app.driver, 'check-heading-astral');
  });
});
