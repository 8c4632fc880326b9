// The synthesis button in the real window against the stand-in reading service and engine: a
// Shift_JIS manuscript opened through the native dialog, synthesized, the lines list and the
// player, a line played from the list, the WAV saved through the save dialog and read back by
// Python's wave module, typing during a synthesis, and "音声を消す". No audio source stays
// loaded longer than a case needs: each case that loads one drops it again.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { framesOf } from '../peers/voicevox.mjs';
import { callBridge, screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const corpus = resolve('..', 'shared', 'corpus');
const token = 'synthesis-e2e-token-0001';

/** Reads a WAV file with Python's wave module: channels, rate, sample width and frames. */
function pythonWave(path) {
  const script = 'import sys, wave\nw = wave.open(sys.argv[1])\nprint(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())';
  return execFileSync('python3', ['-c', script, path]).toString().trim().split(' ').map(Number);
}

describe('synthesis, lines list and player in the real window', () => {
  let world, app, page, out, text;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const message = () => page.text('message');
  const synthesisBodies = () => world.voicevox.received().filter((r) => r.path === '/synthesis').map((r) => r.json());
  const lineItems = () =>
    run(`return [...document.querySelectorAll('#line-list li')].map((li) => ({ n: li.value, text: li.textContent, i: li.dataset.i, playing: li.classList.contains('playing') }))`);
  const typeText = (value) => page.setText(value);
  /** The text of each range of the playing-line highlight in the reading view, ruby text left out. */
  const highlighted = () =>
    run(`const mark = CSS.highlights.get('sorumika-playing');
      return mark ? [...mark].map((range) => {
        const part = range.cloneContents();
        for (const rt of part.querySelectorAll('rt')) rt.remove();
        return part.textContent;
      }) : [];`);
  const synthesizeAndWait = async (expected) => {
    await page.click('synth');
    return waitFor(message, (t) => expected.test(t), 'the synthesis message');
  };

  before(async () => {
    out = await mkdtemp(join(tmpdir(), 'sorumika-synth-'));
    world = await makeWorld({ dialogAnswers: [join(corpus, 'oto.txt'), join(out, '桜桃.wav')], dialogLog: true });
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => run("return document.getElementById('speaker').options.length"), (n) => n === world.voices, 'the speaker list');
    await page.closeWelcome();
  });
  after(async () => {
    await world?.dispose();
    await rm(out, { recursive: true, force: true });
  });

  it('synthesizes an opened Shift_JIS manuscript and lists its spoken lines', async () => {
    const opened = await callBridge(app.driver, 'openText');
    assert.equal(opened.ok?.name, 'oto.txt');
    const rows = opened.ok.text.split('\n');
    // The title, the author, a blank line and three short lines of dialogue (one with ruby marks).
    const dialogue = ['「お上品なお父さんですこと」', '「いや、何もお前、医学的な話じゃないか。上品も下品も無い」', '「それじゃ、お前はどこだ。内股《うちまた》かね？」'];
    text = [rows[0], rows[1], '', ...dialogue.map((line) => rows.find((row) => row.trim() === line))].join('\n');
    assert.ok(!text.includes('undefined'), 'every line was found in the opened text');
    await typeText(text);

    world.voicevox.clear();
    world.service.clear();
    const done = await synthesizeAndWait(/^合成しました/);
    assert.equal(done, '合成しました（5 単位）');
    const normalize = world.service.received().filter((r) => r.path === '/v1/normalize').map((r) => r.json());
    assert.equal(normalize.length, 1);
    assert.equal(normalize[0].text, text);
    assert.deepEqual(normalize[0].options.outputs, ['diff', 'voicevox']);
    assert.equal(await page.text('progress'), '合成 5/5');
    assert.deepEqual(
      await Promise.all(['player', 'lines'].map((id) => page.hidden(id))),
      [false, false],
    );
    // The audio element is driven through the page's own bar, drawn while the element is shown.
    assert.equal(await run("return getComputedStyle(document.querySelector('#player + .player-bar')).display"), 'flex');
    assert.deepEqual(
      await Promise.all(['save-wav', 'save-srt', 'clear-audio', 'save-lines'].map((id) => page.disabled(id))),
      [false, false, false, true],
    );
    const spoken = text.split('\n').map((row, line) => ({ row: row.trim(), line })).filter(({ row }) => row !== '');
    assert.deepEqual(
      await lineItems(),
      spoken.map(({ row, line }, i) => ({ n: line + 1, text: row, i: String(i), playing: false })),
    );
    const shot = await screenshot(app.driver, 'synthesis-player-lines');
    copyFileSync(shot, join(tmpdir(), 'synthesis-player-lines.png'));
  });

  it('playing on from a line, the list marks each next line as its time comes', async () => {
    // The page records every line it marks: under load, polling from here can miss a short line.
    await run(`window.__marked = [];
      new MutationObserver(() => {
        const playing = [...document.querySelectorAll('#line-list li.playing')].map((li) => li.dataset.i).join();
        if (playing && window.__marked.at(-1) !== playing) window.__marked.push(playing);
      }).observe(document.getElementById('line-list'), { subtree: true, attributes: true, attributeFilter: ['class'] });`);
    // From the first line of dialogue: the author's name before it lasts about a second, which a
    // loaded machine's time updates can step over; the next line lasts several.
    await run("document.querySelector('#line-list li[data-i=\"2\"]').click()");
    const marked = await waitFor(() => run('return window.__marked'), (seen) => seen.includes('3'), 'the next line marked');
    await run("document.getElementById('player').pause()");
    assert.deepEqual(marked.slice(0, 2), ['2', '3']);
  });

  it('plays from a clicked line, and "行へ" goes to the first spoken line at or after the number', async () => {
    await run("document.querySelector('#line-list li[data-i=\"3\"]').click()");
    const start = await waitFor(() => run("return document.getElementById('player').currentTime"), (t) => t > 0, 'the player time');
    assert.deepEqual((await lineItems()).filter((item) => item.playing).map((item) => item.i), ['3']);
    await run("document.getElementById('player').pause()");
    const shot = await screenshot(app.driver, 'synthesis-playing-line');
    copyFileSync(shot, join(tmpdir(), 'synthesis-playing-line.png'));

    await page.type('goto-line', '3');
    await app.driver.findElement({ id: 'goto-line' }).sendKeys('\uE007');
    await waitFor(async () => (await lineItems()).filter((item) => item.playing).map((item) => item.i).join(), (i) => i === '2', 'the line of "行へ"');
    const moved = await run("return document.getElementById('player').currentTime");
    assert.ok(moved < start, `line 4 starts before line 5 (${moved} < ${start})`);
    await run("document.getElementById('player').pause()");
  });

  it('saves the WAV through the save dialog; Python reads back the frames the engine made', async () => {
    await page.click('save-wav');
    await waitFor(message, (t) => t === 'WAV を保存しました', 'the save message');
    const [channels, rate, width, frames] = pythonWave(join(out, '桜桃.wav'));
    // Every unit's length follows its query; no pauses are put between lines outside script mode.
    const expected = synthesisBodies().reduce((sum, body) => sum + framesOf(body), 0);
    assert.deepEqual([channels, rate, width, frames], [1, 24000, 2, expected]);
    assert.ok(frames > 24000, 'more than a second of audio');
    const bytes = await readFile(join(out, '桜桃.wav'));
    assert.equal(bytes.length, 44 + frames * 2);
    const asked = (await readFile(world.dialogLog, 'utf8')).split('\n').filter(Boolean).map((l) => JSON.parse(l));
    assert.deepEqual(asked.at(-1), { dialog: 'save', title: '', name: '原稿.wav', filters: [{ name: 'wav', extensions: ['wav'] }] });
  });

  it('synthesizing the same text again takes every unit from the cache', async () => {
    world.voicevox.clear();
    assert.equal(await synthesizeAndWait(/^合成しました/), '合成しました（5 単位、うち 5 は前の音声を使った）');
    assert.deepEqual(world.voicevox.received(), []);
  });

  it('with a check result, play from the editor switches to the reading view and marks the playing line there', async () => {
    await run("document.getElementById('mode').value = 'standard'");
    await page.click('check');
    await waitFor(message, (t) => t.startsWith('確かめました'), 'the check');
    assert.equal(await page.disabled('save-wav'), false, 'a check keeps the audio');
    await page.click('tab-edit');
    assert.deepEqual([await page.hidden('editor'), await page.hidden('view')], [false, true]);

    await run("document.querySelector('#line-list li[data-i=\"3\"]').click()");
    await waitFor(() => page.hidden('view'), (hidden) => hidden === false, 'the reading view');
    assert.equal(await page.hidden('editor'), true);
    const rows = text.split('\n');
    const fourth = (await lineItems())[3];
    assert.deepEqual(await highlighted(), [rows[fourth.n - 1]]);
    assert.deepEqual((await lineItems()).filter((item) => item.playing).map((item) => item.i), ['3']);
    await screenshot(app.driver, 'synthesis-follow-view');

    // Playing on, the next line is marked in the view as in the list.
    const last = (await lineItems())[4];
    await waitFor(highlighted, (seen) => seen[0] === rows[last.n - 1], 'the next line marked in the view');
    assert.deepEqual((await lineItems()).filter((item) => item.playing).map((item) => item.i), ['4']);
    await run("document.getElementById('player').pause()");
  });

  it('with following turned off in the settings, the mark goes and play stays in the editor', async () => {
    await page.openSettings();
    await run("const box = document.getElementById('follow-playback'); box.checked = false; box.dispatchEvent(new Event('change'));");
    await run("document.getElementById('settings').close()");
    assert.equal(await page.storage('sorumika.followPlayback'), '0');
    assert.deepEqual(await highlighted(), []);
    await page.click('tab-edit');
    await run("document.querySelector('#line-list li[data-i=\"2\"]').click()");
    await waitFor(() => run("return document.getElementById('player').paused"), (paused) => paused === false, 'the player playing');
    await waitFor(async () => (await lineItems()).filter((item) => item.playing).map((item) => item.i).join(), (i) => i === '2', 'the list mark');
    await run("document.getElementById('player').pause()");
    assert.deepEqual([await page.hidden('editor'), await page.hidden('view'), await highlighted()], [false, true, []]);
    await run("const box = document.getElementById('follow-playback'); box.checked = true; box.dispatchEvent(new Event('change'));");
    assert.equal(await page.storage('sorumika.followPlayback'), '1');
  });

  it('"音声を消す" drops the audio, the list and the buttons at once', async () => {
    await page.click('clear-audio');
    await waitFor(message, (t) => t === '音声を消しました', 'the drop message');
    assert.deepEqual(
      await run(`const p = document.getElementById('player');
        return [p.hidden, p.hasAttribute('src'), document.getElementById('lines').hidden,
          document.querySelectorAll('#line-list li').length, document.getElementById('progress').textContent,
          ...['save-wav', 'save-srt', 'clear-audio'].map((id) => document.getElementById(id).disabled)]`),
      [true, false, true, 0, '', true, true, true],
    );
  });

  it('typing during a synthesis throws its audio away and leaves no audio', async () => {
    world.voicevox.fault({ kind: 'delay', ms: 1500, route: 'POST /synthesis', times: 1 });
    const longer = `${text}\n「もう一行」`;
    await typeText(longer);
    await page.click('synth');
    await waitFor(() => page.text('progress'), (t) => t.startsWith('合成 '), 'the progress');
    await typeText(`${longer}。`);
    await waitFor(message, (t) => t.startsWith('合成の途中で原稿が変わったので'), 'the changed-text message');
    assert.equal(await message(), '合成の途中で原稿が変わったので、できた音声は捨てました');
    assert.deepEqual([await page.hidden('player'), await page.hidden('lines'), await page.disabled('save-wav')], [true, true, true]);
  });
});
