// Per-chapter synthesis in the real window against the stand-in service and engine: a manuscript
// of three chapters written into a new chapter folder chosen through the native dialog, the files
// read back, an edit that makes one chapter again, the join into 全体.wav, and a chapter played.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const token = 'chapters-e2e-token-0001';
const text = '吾輩は猫である。\n# 第一章\n名前はまだ無い。\nどこで生れたか見当がつかぬ。\n# 第二章\n何でも薄暗いじめじめした所で泣いていた。\n';

/** Channels, rate, sample width and frames of a WAV file, read by Python's wave module. */
function pythonWave(path) {
  const script = 'import sys, wave\nw = wave.open(sys.argv[1])\nprint(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())';
  return execFileSync('python3', ['-c', script, path]).toString().trim().split(' ').map(Number);
}

describe('per-chapter synthesis in the real window', () => {
  let world, app, page, out, folder;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const message = () => page.text('message');
  const states = () => run(`return [...document.querySelectorAll('#chapter-table tbody tr')].map((r) => r.dataset.status)`);
  const normalizeCount = () => world.service.received().filter((r) => r.path === '/v1/normalize').length;

  before(async () => {
    out = await mkdtemp(join(tmpdir(), 'sorumika-chapters-'));
    world = await makeWorld({ dialogAnswers: [out] });
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => run("return document.getElementById('speaker').options.length"), (n) => n === world.voices, 'the speaker list');
    await page.closeWelcome();
    await run(`const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input'));`, text);
    await waitFor(() => page.hidden('chapter-panel'), (hidden) => hidden === false, 'the chapter panel');
  });
  after(async () => {
    await world?.dispose();
    await rm(out, { recursive: true, force: true });
  });

  it('writes every chapter, its subtitles and the index files into a new folder', async () => {
    assert.deepEqual(await states(), ['todo', 'todo', 'todo']);
    await page.click('chapters-synth-all');
    await waitFor(message, (t) => t.startsWith('3 章を書き出しました'), 'the chapter run');
    folder = join(out, '原稿_章');
    const names = (await readdir(folder)).sort();
    assert.deepEqual(names, ['00_はじめ.srt', '00_はじめ.wav', '01_第一章.srt', '01_第一章.wav', '02_第二章.srt', '02_第二章.wav', 'chapters.csv', 'chapters.txt'].sort());
    for (const wav of names.filter((n) => n.endsWith('.wav'))) {
      const [channels, rate, width, frames] = pythonWave(join(folder, wav));
      assert.deepEqual([channels, rate, width], [1, 24000, 2]);
      assert.ok(frames > 0, wav);
    }
    const csv = (await readFile(join(folder, 'chapters.csv'), 'utf8')).trim().split('\n');
    assert.equal(csv.length, 4); // the head and three chapters
    assert.match(await readFile(join(folder, 'chapters.txt'), 'utf8'), /第二章/);
    assert.deepEqual(await states(), ['done', 'done', 'done']);
    await screenshot(app.driver, 'chapters-panel');
  });

  it('makes again only the chapter that was edited', async () => {
    await run(`const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input'));`, text.replace('泣いていた', '鳴いていた'));
    await waitFor(states, (s) => s.join() === 'done,done,changed', 'the changed chapter');
    world.service.clear();
    await page.click('chapters-synth-all');
    await waitFor(message, (t) => t.startsWith('1 章を書き出しました'), 'the second run');
    assert.equal(normalizeCount(), 1);
    assert.deepEqual(await states(), ['done', 'done', 'done']);
  });

  it('joins the chapters into one file with whole subtitles, and plays a chapter', async () => {
    await waitFor(() => page.disabled('chapters-concat'), (disabled) => disabled === false, 'the join button');
    await page.click('chapters-concat');
    await waitFor(message, (t) => t.startsWith('1 本にまとめました'), 'the join');
    assert.equal(await message(), '1 本にまとめました（原稿_章 の 全体.wav）・字幕 全体.srt');
    const [, , , frames] = pythonWave(join(folder, '全体.wav'));
    assert.ok(frames > 0);
    assert.match(await readFile(join(folder, '全体.srt'), 'utf8'), /鳴いていた/);

    await run(`document.querySelectorAll('#chapter-table tbody tr')[1].querySelector('.chapter-listen').click()`);
    await waitFor(message, (t) => t === '第一章 の音声を読み込みました', 'the chapter in the player');
    assert.equal(await page.hidden('player'), false);
  });
});
