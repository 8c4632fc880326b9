// Proofreading findings in the real window: a checked manuscript is saved as a project, its
// findings are put into the project file as a finished run leaves them, and the project is
// opened again. Then the findings list and the marks, undo and accept from the note in the
// picked-word panel, and three findings learned into a dictionary that is not switched on.
// The native dialogs take their answers from a file.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, openSignedIn, waitFor } from './lib/world.mjs';

const token = 'operator-token-proof-0001';
const text = '東雲の空に私は大事な人気の市場を見た。\n彼は私の友。';

const finding = (surface, current, suggested, status, note = '') => {
  const begin = text.indexOf(surface);
  return { begin, end: begin + surface.length, surface, current, suggested, kind: '読み違い', note, zel: null, status };
};
const findings = [
  finding('東雲', '', 'しののめ', 'accepted', '夜明け'),
  finding('空', 'そら', 'から', 'accepted'),
  finding('私', 'わたし', 'わたくし', 'accepted'),
  finding('人気', 'にんき', 'ひとけ', 'accepted'),
  finding('市場', 'いちば', 'しじょう', 'yours'),
  finding('友', '', 'とも', 'open'),
];

/** A check or a large save may take long on a loaded machine. */
const endMessage = (read, accept, what) => waitFor(read, accept, what, 120_000);

describe('proofreading findings in the real window', () => {
  let world, app, page, project;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  /** In the page: the text of a view element without its ruby text. */
  const baseText = `const base = (e) => { const c = e.cloneNode(true); c.querySelectorAll('rt').forEach((r) => r.remove()); return c.textContent; };`;
  const press = async (id, progress) => {
    await run("document.getElementById('message').textContent = ''");
    await page.click(id);
    return endMessage(() => page.text('message'), (t) => t !== '' && (progress === '' || !t.startsWith(progress)), `the message after ${id}`);
  };
  /** The rows of the findings list: the line (without the mode options) and its controls. */
  const rows = () =>
    run(`return [...document.querySelectorAll('#proof-list li')].map((li) => ({
      text: [...li.childNodes].filter((n) => n.nodeName !== 'SELECT').map((n) => n.textContent).join(''),
      done: li.classList.contains('done'),
      pick: li.querySelector('.proof-pick') ? [li.querySelector('.proof-pick').checked, li.querySelector('.proof-pick').disabled] : null,
      mode: li.querySelector('.proof-mode')?.value ?? null,
    }))`);
  const item = (surface) => `[...document.querySelectorAll('#proof-list li')].find((li) => li.textContent.includes('${surface}: '))`;
  /** The reading drawn in the view over the span of the surface. */
  const readingAt = (surface) =>
    run(
      `${baseText}
       const hit = [...document.querySelectorAll('#view [data-i]')].find((e) => base(e) === arguments[0]);
       return hit?.querySelector('rt')?.textContent ?? null;`,
      surface,
    );
  const userDict = async () => JSON.parse(await readFile(join(world.folders.configDir, 'user-dict.json'), 'utf8'));

  before(async () => {
    world = await makeWorld({ dialogAnswers: [] });
    project = join(world.folders.root, 'proof.sorumika.json');
    await writeFile(join(world.folders.root, 'dialog-answers.jsonl'), [project, project, project].map((a) => JSON.stringify(a)).join('\n') + '\n');
    ({ app, page } = await openSignedIn(world, token));
  });
  after(async () => {
    await world?.dispose();
  });

  it('shows the findings of an opened project in the list and as marks', async () => {
    // A second dictionary, not switched on: the learning target of the last test.
    await page.openSettings();
    await page.click('settings-tab-dict');
    await page.type('dict-new-name', '地名');
    await page.click('dict-create');
    await run("document.getElementById('settings').close()");

    await page.setText(text);
    await run("document.getElementById('mode').value = 'standard'");
    assert.match(await press('check', '読みを確かめています…'), /^確かめました/);
    assert.equal(await press('save', '保存しています…'), '保存しました');
    const saved = JSON.parse(await readFile(project, 'utf8'));
    assert.deepEqual(saved.proofread, { records: [], done: [] });
    // As a finished run leaves it: the accepted readings are user fixes.
    saved.proofread.records = findings;
    saved.fixes = findings.filter((f) => f.status === 'accepted').map((f) => ({ begin: f.begin, end: f.end, reading: f.suggested }));
    await writeFile(project, JSON.stringify(saved, null, 2) + '\n');
    assert.match(await press('open', '開いています…'), /^開きました/);

    assert.equal(await page.hidden('proof'), false);
    assert.equal(await page.text('proof-count'), '（6 件・AI の読みにした 4）');
    assert.equal(await page.hidden('proof-learn'), false);
    assert.deepEqual(await rows(), [
      { text: '東雲: 読みなし → しののめ（読み違い・夜明け）・AI の読みにしました', done: false, pick: [true, false], mode: null },
      { text: '空: そら → から（読み違い）・AI の読みにしました1 字の語は、ほかの語にも当たりやすい', done: false, pick: [false, false], mode: 'candidates' },
      { text: '私: わたし → わたくし（読み違い）・AI の読みにしました1 字の語は、ほかの語にも当たりやすい', done: false, pick: [false, false], mode: 'candidates' },
      { text: '人気: にんき → ひとけ（読み違い）・AI の読みにしましたSoruMika の辞書の語なので、覚えても効きません', done: false, pick: [false, true], mode: null },
      { text: '市場: いちば → しじょう（読み違い）・あなたが決めた読みに重なるので、変えていません', done: true, pick: null, mode: null },
      { text: '友: 読みなし → とも（読み違い）・未決', done: true, pick: null, mode: null },
    ]);
    // Open and accepted findings are underlined; the one the user decided is not.
    const marked = await run(`${baseText} return [...document.querySelectorAll('#view .proof')].map(base)`);
    assert.ok(marked.includes('人気') && marked.includes('友'), JSON.stringify(marked));
    assert.ok(!marked.includes('市場'), JSON.stringify(marked));
    await run(`document.getElementById('proof').scrollIntoView()`);
    await screenshot(app.driver, 'proof-findings-section');
  });

  it('undoes a finding from the note and accepts it again', async () => {
    await run(`${item('人気')}.click()`);
    await waitFor(() => run("return document.querySelector('#proof-note p')?.textContent ?? ''"), (t) => t !== '', 'the finding note');
    assert.equal(await run("return document.querySelector('#proof-note p').textContent"), 'AI の校閲で「人気」を ひとけ にしました（前は にんき。読み違い）。');
    await screenshot(app.driver, 'proof-findings-note');

    assert.equal(await press('proof-undo', ''), '元に戻しました（人気 → にんき）');
    assert.equal(await readingAt('人気'), 'にんき');
    assert.equal(await run("return document.querySelector('#proof-note p').textContent"), 'AI の校閲は「人気」を ひとけ と読みましたが、元に戻しました（にんき。読み違い）。');
    assert.equal(await run(`return ${item('人気')}.classList.contains('done')`), true);

    assert.equal(await press('proof-accept', ''), 'AI の読みにしました（人気 → ひとけ）。音声は次の「合成する」で直ります');
    assert.equal(await readingAt('人気'), 'ひとけ');
    assert.equal(await run("return document.getElementById('proof-undo') !== null"), true);
    assert.equal(await page.text('proof-count'), '（6 件・AI の読みにした 4）');
  });

  it('learns three findings into a dictionary that is not switched on', async () => {
    const id = await run("return [...document.querySelectorAll('#proof-learn-to option')].find((o) => o.textContent === '地名').value");
    await run("const s = document.getElementById('proof-learn-to'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));", id);
    for (const surface of ['空', '私']) await run(`${item(surface)}.querySelector('.proof-pick').click()`);
    await run(`const s = ${item('空')}.querySelector('.proof-mode'); s.value = 'fixed'; s.dispatchEvent(new Event('change'));`);
    assert.equal(await press('proof-learn-go', '辞書に覚えています…'), '地名 に 3 語覚えました（固定 2・候補 1）。この辞書を使うほかの原稿でも効きます');

    const stored = (await userDict()).dicts.find((d) => d.id === id);
    assert.deepEqual(stored.entries, [
      { surface: '東雲', fixed: 'しののめ' },
      { surface: '空', fixed: 'から' },
      { surface: '私', candidates: ['わたし', 'わたくし'] },
    ]);
    assert.equal(await page.text('word-dicts-count'), '2');
    assert.deepEqual(
      await run("return [...document.querySelectorAll('#word-dicts-list input')].map((b) => [b.value, b.checked])"),
      [['mine', true], [id, true]],
    );
    const lines = (await rows()).map((r) => r.text);
    assert.deepEqual(lines.slice(0, 3), [
      '東雲: 読みなし → しののめ（読み違い・夜明け）・AI の読みにしました・地名 に覚えました',
      '空: そら → から（読み違い）・AI の読みにしました・地名 に覚えました',
      '私: わたし → わたくし（読み違い）・AI の読みにしました・地名 に覚えました',
    ]);
    // Only the finding on the service's own word is still offered, and it cannot be learned.
    assert.equal(await page.hidden('proof-learn'), true);
    // The project keeps the findings with what was learned.
    assert.equal(await press('save', '保存しています…'), '保存しました');
    const records = JSON.parse(await readFile(project, 'utf8')).proofread.records;
    assert.deepEqual(
      records.map((f) => [f.surface, f.status, f.learned ?? null]),
      [
        ['東雲', 'accepted', id],
        ['空', 'accepted', id],
        ['私', 'accepted', id],
        ['人気', 'accepted', null],
        ['市場', 'yours', null],
        ['友', 'open', null],
      ],
    );
  });
});
