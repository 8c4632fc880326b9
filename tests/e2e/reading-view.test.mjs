// The reading view and the picked-word panel in the real window, checked through the real relay
// against the stand-in reading service (whose answers carry every decision source): each
// source class in its colour in the light and the dark appearance, picking, fixing, the fix
// sent as an override at the next check, taking it back, offsets after an astral character,
// and a reading holding markup shown as text. Screenshots go to $SORUMIKA_SHOTS (default: a
// folder under the system's temporary folder), never into the repository.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { json } from '../peers/peer.mjs';
import { normalizeAnswer } from '../peers/readings.mjs';
import { invoke } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const token = 'operator-token-view-0001';
const lines = [
  '大事な昨日の紅葉と寒気。',
  '頭数は十分、日本語の御中に色紙。',
  '𠮷野のＡＩとWebで今日は瑕疵な書生に辛い。',
];
const text = lines.join('\n');
const myDict = { id: 'mine', name: 'マイ辞書', entries: [{ surface: '辛い', fixed: 'からい' }] };

// What each word is drawn as: its classes and its background in the light and the dark look.
const transparent = 'rgba(0, 0, 0, 0)';
const words = [
  { surface: '大事', classes: 'site src-zel unsure', light: 'rgb(219, 234, 254)', dark: 'rgb(30, 58, 95)' },
  { surface: '昨日', classes: 'site src-cache', light: 'rgb(224, 242, 254)', dark: 'rgb(23, 58, 74)' },
  { surface: '紅葉', classes: 'site src-claude', light: 'rgb(237, 233, 254)', dark: 'rgb(59, 47, 99)' },
  { surface: '寒気', classes: 'site src-claude', light: 'rgb(237, 233, 254)', dark: 'rgb(59, 47, 99)' },
  { surface: '頭数', classes: 'site src-openai', light: 'rgb(209, 250, 229)', dark: 'rgb(19, 78, 58)' },
  { surface: '十分', classes: 'site src-rule', light: 'rgb(220, 252, 231)', dark: 'rgb(28, 70, 48)' },
  { surface: '日本語', classes: 'site src-rule', light: 'rgb(220, 252, 231)', dark: 'rgb(28, 70, 48)' },
  { surface: '御中', classes: 'site src-rule', light: 'rgb(220, 252, 231)', dark: 'rgb(28, 70, 48)' },
  { surface: '色紙', classes: 'site src-tokenizer', light: 'rgb(254, 226, 226)', dark: 'rgb(77, 35, 35)' },
  { surface: 'ＡＩ', classes: 'site src-zel latin', light: transparent, dark: transparent },
  { surface: 'Web', classes: 'site src-cache latin', light: transparent, dark: transparent },
  { surface: '今日', classes: 'site src-zel', light: 'rgb(219, 234, 254)', dark: 'rgb(30, 58, 95)' },
  { surface: '辛い', classes: 'site src-override dict-fixed', light: 'rgb(254, 243, 199)', dark: 'rgb(74, 59, 18)' },
  { surface: '𠮷野', classes: 'word oov', light: 'rgb(255, 237, 213)', dark: 'rgb(90, 52, 19)' },
  { surface: '瑕疵', classes: 'word oov', light: 'rgb(255, 237, 213)', dark: 'rgb(90, 52, 19)' },
  { surface: '書生', classes: 'word', light: transparent, dark: transparent },
];

/** Every decided and plain word of the view: its text without ruby text, classes and look. */
const readView = `
  return [...document.querySelectorAll('#view [data-i], #view [data-w]')].map((e) => {
    const copy = e.cloneNode(true);
    for (const rt of copy.querySelectorAll('rt')) rt.remove();
    const look = getComputedStyle(e);
    return {
      surface: copy.textContent,
      classes: e.className,
      background: look.backgroundColor,
      outline: look.outlineStyle,
      underline: look.textDecorationStyle,
      mark: getComputedStyle(e, '::after').content,
      reading: e.querySelector('rt')?.textContent ?? e.getAttribute('title'),
    };
  });`;

async function saveShot(driver, name) {
  const dir = process.env.SORUMIKA_SHOTS ?? join(tmpdir(), 'sorumika-shots');
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await mkdir(dir, { recursive: true });
  await writeFile(join(dir, `${name}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

/** Starts a window with GTK_THEME set to `theme` (or unset), signed in, with the dictionary. */
async function openSignedIn(world, theme) {
  const saved = process.env.GTK_THEME;
  if (theme === undefined) delete process.env.GTK_THEME;
  else process.env.GTK_THEME = theme;
  let app;
  try {
    app = await world.open();
  } finally {
    if (saved === undefined) delete process.env.GTK_THEME;
    else process.env.GTK_THEME = saved;
  }
  const page = pageOf(app.driver);
  await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
  await invoke(app.driver, 'userdict_set', { dicts: [myDict] });
  await app.driver.navigate().refresh();
  await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
  await page.closeWelcome();
  return { app, page };
}

function checker(world, app, page) {
  return {
    normalized: () => world.service.received().filter((r) => r.method === 'POST' && r.path === '/v1/normalize'),
    setText: (value) => page.setText(value),
    check: () => page.check('standard'),
    view: () => app.driver.executeScript(readView),
    pick: (surface) => page.pick(surface),
    panel: () => app.driver.executeScript("return document.getElementById('picked').innerText"),
  };
}

describe('the reading view in the real window', () => {
  let world, app, page, run;

  before(async () => {
    world = await makeWorld();
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    ({ app, page } = await openSignedIn(world));
    run = checker(world, app, page);
    await run.setText(text);
  });
  after(async () => {
    await world?.dispose();
  });

  it('draws one word of each source class in its colour, with the legend', async () => {
    const message = await run.check();
    assert.ok(message.startsWith('確かめました（読みを決めた語 '), message);
    assert.equal(await page.hidden('view'), false);
    const seen = await run.view();
    for (const word of words) {
      const drawn = seen.find((w) => w.surface === word.surface);
      assert.ok(drawn, `${word.surface} is drawn`);
      assert.deepEqual([drawn.classes, drawn.background], [word.classes, word.light], word.surface);
    }
    const unsure = seen.find((w) => w.surface === '大事');
    assert.equal(unsure.outline, 'dashed');
    assert.equal(seen.find((w) => w.surface === '瑕疵').underline, 'wavy');
    assert.equal(seen.find((w) => w.surface === '辛い').mark, '"固"');
    assert.deepEqual(
      [seen.find((w) => w.surface === 'ＡＩ').reading, seen.find((w) => w.surface === '書生').reading],
      ['えーあい', 'しょせい'],
    );
    const legend = await app.driver.executeScript(
      "return [...document.querySelectorAll('.legend span')].map((s) => [s.textContent, getComputedStyle(s).backgroundColor])",
    );
    assert.deepEqual(legend.slice(0, 3), [
      ['Zel', 'rgb(219, 234, 254)'],
      ['上位の AI', 'rgb(237, 233, 254)'],
      ['あなたの OpenAI', 'rgb(209, 250, 229)'],
    ]);
    assert.equal(legend.find(([t]) => t === 'このパソコンの辞書')?.[1], 'rgb(224, 242, 254)');
    await saveShot(app.driver, 'reading-view-light');
  });

  it('picks a word, fixes it, takes the fix back to the checked reading', async () => {
    await run.pick('今日');
    assert.match(await run.panel(), /今日（3 行目）[\s\S]*いまの読み: きょう（Zel）/);
    await app.driver.findElement(By.css('#picked input[name="reading"][value="こんにち"]')).click();
    await waitFor(() => page.text('message'), (t) => t === '直しました（今日 → こんにち）。音声は次の「合成する」で直ります', 'the fix');
    let today = (await run.view()).find((w) => w.surface === '今日');
    assert.deepEqual([today.classes, today.reading, today.background], ['site src-override picked', 'こんにち', 'rgb(254, 243, 199)']);
    await page.click('remove-fix');
    await waitFor(() => page.text('message'), (t) => t === '直しを外しました（確かめたときの読みに戻しました）', 'the undo');
    today = (await run.view()).find((w) => w.surface === '今日');
    assert.deepEqual([today.classes, today.reading], ['site src-zel picked', 'きょう']);
    await saveShot(app.driver, 'reading-view-picked-light');
  });

  it('sends a fix as an override at the next check and draws it as the user\'s fix', async () => {
    await run.pick('今日');
    await app.driver.findElement(By.id('custom-reading')).sendKeys('こんにち ');
    await page.click('apply-fix');
    await waitFor(() => page.text('message'), (t) => t.startsWith('直しました（今日 → こんにち）'), 'the fix');
    world.service.clear();
    await run.check();
    const at = text.indexOf('今日');
    const sent = run.normalized().map((r) => r.json());
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].options.overrides, [{ surface: '今日', reading: 'こんにち', scope: 'span', begin: at, end: at + 2 }]);
    const today = (await run.view()).find((w) => w.surface === '今日');
    assert.deepEqual([today.classes, today.reading], ['site src-override', 'こんにち']);
    // after a check nothing is saved to go back to: the reading returns with the next check
    await run.pick('今日');
    await page.click('remove-fix');
    await waitFor(() => page.text('message'), (t) => t === '直しを外しました（「読みを確かめる」で直す前の読みになります）', 'the undo');
    world.service.clear();
    await run.check();
    assert.deepEqual(run.normalized()[0].json().options.overrides, []);
    assert.equal((await run.view()).find((w) => w.surface === '今日').reading, 'きょう');
  });

  it('maps a selection after an astral character to the right text', async () => {
    // From the start of ＡＩ to the end of the line: 19 units, a sentence pick.
    const from = text.indexOf('ＡＩ');
    const to = text.length;
    await app.driver.executeScript(`
      const view = document.getElementById('view');
      const first = [...view.querySelectorAll('[data-i]')].find((e) => e.textContent.startsWith('ＡＩ'));
      const range = document.createRange();
      range.setStartBefore(first);
      range.setEndAfter([...view.querySelectorAll('[data-at]')].at(-1).lastChild);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      view.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));`);
    const heading = await app.driver.executeScript("return document.querySelector('#picked h3')?.textContent");
    const shown = await app.driver.executeScript("return document.querySelector('#picked .picked-sentence')?.textContent");
    assert.equal(heading, `選んだ文（3 行目・${to - from} 字）`);
    assert.equal(shown, text.slice(from, to));
    await app.driver.executeScript('getSelection().removeAllRanges()');
  });

  it('shows a reading that holds markup as text', async () => {
    const reading = '<img src=x onerror="document.title=1">きのう';
    world.service.script(
      'POST /v1/normalize',
      (request) => {
        const answer = normalizeAnswer(request.json());
        for (const d of answer.decisions) if (d.surface === '昨日') d.reading = reading;
        return json(200, answer);
      },
      1,
    );
    await run.check();
    const yesterday = (await run.view()).find((w) => w.surface === '昨日');
    assert.equal(yesterday.reading, reading);
    assert.equal(await app.driver.executeScript("return document.querySelectorAll('#view img, #picked img').length"), 0);
    await run.pick('昨日');
    assert.match(await run.panel(), new RegExp(`いまの読み: ${reading.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}（キャッシュ`));
    assert.notEqual(await app.driver.getTitle(), '1');
  });

  it('keeps the height of the paragraphs it leaves empty when it is drawn again', async () => {
    // Far paragraphs stand empty at their height; the page's content policy drops style
    // attributes in markup, so a height written there would be lost at the next drawing.
    const long = Array.from({ length: 1500 }, (_, i) => `${lines[i % 2]}${i}`).join('\n');
    await run.setText(long);
    const message = await run.check();
    assert.ok(message.startsWith('確かめました'), message);
    const measure = () =>
      app.driver.executeScript(`
        const view = document.getElementById('view');
        const runs = [...view.querySelectorAll(':scope > .para-run')];
        const blocks = [...view.querySelectorAll('[data-at]')];
        return {
          scroll: view.scrollHeight,
          client: view.clientHeight,
          runs: runs.length,
          blocks: blocks.length,
          drawn: blocks.filter((b) => b.childNodes.length > 0).length,
          lastHeight: runs.at(-1)?.getBoundingClientRect().height ?? 0,
        };`);
    const first = await measure();
    // The runs of 64 paragraphs far from the viewport stand without their blocks.
    assert.equal(first.runs, Math.ceil(1500 / 64));
    assert.ok(first.drawn > 0 && first.blocks < 1500, `only the paragraphs near the viewport are drawn (${first.drawn} of ${first.blocks} made)`);
    assert.ok(first.scroll > 20 * first.client, `the scroll bar spans the whole text (${first.scroll} px)`);
    // Away to the manuscript and back: the view is drawn again at the same width.
    await page.click('tab-edit');
    await page.click('tab-view');
    const again = await measure();
    assert.ok(Math.abs(again.scroll - first.scroll) < first.scroll * 0.05, `${again.scroll} px after, ${first.scroll} before`);
    assert.ok(again.lastHeight > 0, 'the last run, not drawn, keeps its height');
    await run.setText(text);
  });

  it('draws the same classes in the dark appearance with its colours', async () => {
    // one window at a time: a second start would only bring the first one forward
    await app.close();
    const dark = await openSignedIn(world, 'Adwaita:dark');
    const darkRun = checker(world, dark.app, dark.page);
    await darkRun.setText(text);
    const message = await darkRun.check();
    assert.ok(message.startsWith('確かめました'), message);
    const seen = await darkRun.view();
    for (const word of words) {
      const drawn = seen.find((w) => w.surface === word.surface);
      assert.deepEqual([drawn?.classes, drawn?.background], [word.classes, word.dark], word.surface);
    }
    await darkRun.pick('大事');
    await saveShot(dark.app.driver, 'reading-view-dark');
  });
});
