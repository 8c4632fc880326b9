// Per-chapter synthesis in the real window against the stand-in service and engine: a manuscript
// of four chapters written into a new chapter folder chosen through the native dialog, a run
// stopped in chapter 2 and resumed, an edit that makes one chapter again, a renamed heading whose
// old files stay behind, the join into 全体.wav and 全体.srt, and a program killed in the middle of
// a chapter, started again and given the same folder: the written chapters are read back and the
// run goes on from the interrupted one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const token = 'chapters-e2e-token-0001';
const chapterBodies = [
  ['第一章', '吾輩は猫である。名前はまだ無い。'],
  ['第二章', 'どこで生れたかとんと見当がつかぬ。'],
  ['第三章', '何でも薄暗いじめじめした所で泣いていた事だけは記憶している。'],
  ['第四章', '吾輩はここで始めて人間というものを見た。'],
];
const manuscript = (titles = chapterBodies.map(([t]) => t), bodies = chapterBodies.map(([, b]) => b)) =>
  titles.map((title, i) => `# ${title}\n${bodies[i]}\n`).join('');

/** Channels, rate, sample width and frames of a WAV file, read by Python's wave module. */
function pythonWave(path) {
  const script = 'import sys, wave\nw = wave.open(sys.argv[1])\nprint(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())';
  return execFileSync('python3', ['-c', script, path]).toString().trim().split(' ').map(Number);
}

/** The cues of an SRT file: start seconds and text. */
function srtCues(text) {
  const seconds = (t) => {
    const [h, m, s] = t.replace(',', '.').split(':').map(Number);
    return h * 3600 + m * 60 + s;
  };
  return text
    .trim()
    .split(/\n\n+/)
    .map((block) => block.split('\n'))
    .map(([, times, ...lines]) => ({ start: seconds(times.split(' --> ')[0]), text: lines.join('\n') }));
}

describe('per-chapter synthesis in the real window', () => {
  let world, app, page, out, folder;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const message = () => page.text('message');
  const states = () => run(`return [...document.querySelectorAll('#chapter-table tbody tr')].map((r) => r.dataset.status)`);
  const labels = () => run(`return [...document.querySelectorAll('#chapter-table tbody tr')].map((r) => r.cells[3].textContent)`);
  const normalized = () => world.service.received().filter((r) => r.path === '/v1/normalize').map((r) => r.json().text);
  const typeText = (value) => page.setText(value);
  const files = async () => (await readdir(folder)).sort();
  const written = async (name) => {
    const s = await stat(join(folder, name));
    return `${s.ino}:${s.mtimeMs}`;
  };
  /** Holds the service's `nth` normalize request of the next run until `release()`. */
  const holdNormalize = (nth) => {
    let calls = 0;
    let release;
    const gate = new Promise((resolve) => (release = resolve));
    world.service.clear();
    world.service.script(
      'POST /v1/normalize',
      async () => {
        calls += 1;
        if (calls === nth) await gate;
        return undefined; // the usual answer
      },
      nth,
    );
    return { held: () => calls >= nth, release: () => release() };
  };
  /** A picture of the window once the toast beside the last pressed button has gone. */
  const picture = async (name) => {
    await waitFor(() => run(`return [...document.querySelectorAll('.toast')].every((t) => getComputedStyle(t).opacity === '0')`), (gone) => gone, 'the toast to go');
    await screenshot(app.driver, name);
  };
  const startWindow = async () => {
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => run("return document.getElementById('speaker').options.length"), (n) => n === world.voices, 'the speaker list');
    await page.closeWelcome();
  };

  before(async () => {
    out = await mkdtemp(join(tmpdir(), 'sorumika-chapters-'));
    world = await makeWorld({ dialogAnswers: [out] });
    world.service.grantToken(token, 'operator');
    world.keyring.store('SORUMIKA_API_TOKEN', token);
    folder = join(out, '原稿_章');
    await startWindow();
    await typeText(manuscript());
    await waitFor(() => page.hidden('chapter-panel'), (hidden) => hidden === false, 'the chapter panel');
  });
  after(async () => {
    await world?.dispose();
    await rm(out, { recursive: true, force: true });
  });

  it('stops in chapter 2 of 4 with chapter 1 written, and goes on from chapter 2', async () => {
    assert.deepEqual(await states(), ['todo', 'todo', 'todo', 'todo']);
    assert.equal(await page.text('chapter-folder'), '書き出し先: まだ選んでいません');
    const hold = holdNormalize(2);
    await page.click('chapters-synth-all');
    await waitFor(hold.held, (held) => held, 'the normalize request of chapter 2');
    assert.equal(await page.hidden('chapters-stop'), false);
    await page.click('chapters-stop');
    assert.equal(await message(), '今の合成の単位が終わったら止めます');
    hold.release();
    await waitFor(message, (t) => t.startsWith('止めました'), 'the stopped run');
    assert.equal(await message(), '止めました（1 章を書き出しました。次は続きの章から合成します）');
    assert.deepEqual(await files(), ['01_第一章.srt', '01_第一章.wav', 'chapters.csv', 'chapters.txt']);
    assert.deepEqual(await states(), ['done', 'todo', 'todo', 'todo']);
    assert.equal(await page.hidden('chapters-stop'), true);
    const first = await written('01_第一章.wav');

    world.service.clear();
    await page.click('chapters-synth-all');
    await waitFor(message, (t) => t.includes('章を書き出しました'), 'the resumed run');
    assert.equal(await message(), '3 章を書き出しました（原稿_章）');
    // Chapter 2 first; chapter 1 is neither sent nor written again.
    assert.deepEqual(
      normalized().map((t) => chapterBodies.findIndex(([, body]) => t.includes(body))),
      [1, 2, 3],
    );
    assert.equal(await written('01_第一章.wav'), first);
  });

  it('has written four chapters with subtitles and the index files into 原稿_章', async () => {
    const wavs = chapterBodies.map(([title], i) => `0${i + 1}_${title}.wav`);
    assert.deepEqual(await files(), [...wavs, ...wavs.map((w) => w.replace('.wav', '.srt')), 'chapters.csv', 'chapters.txt'].sort());
    for (const wav of wavs) {
      const [channels, rate, width, frames] = pythonWave(join(folder, wav));
      assert.deepEqual([channels, rate, width], [1, 24000, 2]);
      assert.ok(frames > 0, wav);
    }
    for (const [i, [, body]] of chapterBodies.entries()) {
      const cues = srtCues(await readFile(join(folder, wavs[i].replace('.wav', '.srt')), 'utf8'));
      assert.ok(cues.some((c) => c.text.includes(body)), `the subtitles of ${wavs[i]}`);
      assert.equal(cues[0].start >= 0, true);
    }
    const csv = (await readFile(join(folder, 'chapters.csv'), 'utf8')).trim().split('\n');
    assert.equal(csv.length, 5); // the head and four chapters
    assert.deepEqual(
      csv.slice(1).map((row) => row.split(',').slice(0, 3).join(',')),
      wavs.map((w, i) => `${i + 1},${chapterBodies[i][0]},${w}`),
    );
    const txt = await readFile(join(folder, 'chapters.txt'), 'utf8');
    for (const [title] of chapterBodies) assert.match(txt, new RegExp(title));
    assert.deepEqual(await states(), ['done', 'done', 'done', 'done']);
    assert.deepEqual(await labels(), ['書き出した', '書き出した', '書き出した', '書き出した']);
    assert.equal(await page.text('chapter-state'), '・書き出した 4/4');
    assert.equal(await page.text('chapter-folder'), '書き出し先: 原稿_章');
  });

  it('marks exactly the edited chapter as changed and makes only it again', async () => {
    const bodies = chapterBodies.map(([, b]) => b);
    bodies[2] = bodies[2].replace('泣いていた', '鳴いていた');
    await typeText(manuscript(undefined, bodies));
    await waitFor(states, (s) => s.join() === 'done,done,changed,done', 'the changed chapter');
    assert.deepEqual(await labels(), ['書き出した', '書き出した', '書き出した後に変わった', '書き出した']);
    const others = await Promise.all(['01_第一章.wav', '02_第二章.wav', '04_第四章.wav'].map(written));
    world.service.clear();
    await page.click('chapters-synth-all');
    await waitFor(message, (t) => t.includes('章を書き出しました'), 'the second run');
    assert.equal(await message(), '1 章を書き出しました（原稿_章）');
    assert.equal(normalized().length, 1);
    assert.match(normalized()[0], /鳴いていた/);
    assert.deepEqual(await Promise.all(['01_第一章.wav', '02_第二章.wav', '04_第四章.wav'].map(written)), others);
    assert.match(await readFile(join(folder, '03_第三章.srt'), 'utf8'), /鳴いていた/);
    assert.deepEqual(await states(), ['done', 'done', 'done', 'done']);
  });

  it('makes a renamed chapter under its new name and leaves the old files in the folder', async () => {
    const bodies = chapterBodies.map(([, b]) => b);
    bodies[2] = bodies[2].replace('泣いていた', '鳴いていた');
    const titles = ['第一章', '第二話', '第三章', '第四章'];
    await typeText(manuscript(titles, bodies));
    await waitFor(states, (s) => s.join() === 'done,todo,done,done', 'the renamed chapter');
    await run(`document.querySelectorAll('#chapter-table tbody tr')[1].querySelector('.chapter-synth').click()`);
    await waitFor(message, (t) => t.includes('章を書き出しました'), 'the run of one chapter');
    assert.equal(await message(), '1 章を書き出しました（原稿_章）・前の名前のファイル 1 個（02_第二章.wav）はフォルダに残しています');
    const names = await files();
    for (const name of ['02_第二章.wav', '02_第二章.srt', '02_第二話.wav', '02_第二話.srt']) assert.ok(names.includes(name), name);
    assert.deepEqual(await states(), ['done', 'done', 'done', 'done']);
    // The old record stays in the index under its file name.
    assert.match(await readFile(join(folder, 'chapters.csv'), 'utf8'), /2,第二章,02_第二章\.wav/);
  });

  it('shows written, changed and not yet written chapters side by side', async () => {
    const bodies = chapterBodies.map(([, b]) => b);
    bodies[0] = bodies[0].replace('無い', '無かった');
    bodies[2] = bodies[2].replace('泣いていた', '鳴いていた');
    const titles = ['第一章', '第二話', '第三章', '第四話'];
    await typeText(manuscript(titles, bodies));
    await waitFor(states, (s) => s.join() === 'changed,done,done,todo', 'the mixed states');
    assert.deepEqual(await labels(), ['書き出した後に変わった', '書き出した', '書き出した', 'まだ']);
    assert.equal(await page.text('chapter-state'), '・書き出した 2/4');
    assert.equal(await page.disabled('chapters-concat'), true);
    const listenDisabled = await run(`return [...document.querySelectorAll('#chapter-table .chapter-listen')].map((b) => b.disabled)`);
    assert.deepEqual(listenDisabled, [false, false, false, true]);
    await picture('chapters-panel-mixed');

    world.service.clear();
    await page.click('chapters-synth-all');
    await waitFor(message, (t) => t.includes('章を書き出しました'), 'the run of the two chapters');
    assert.match(await message(), /^2 章を書き出しました（原稿_章）・前の名前のファイル 2 個（.+）はフォルダに残しています$/);
    assert.deepEqual(
      (await message()).match(/個（(.+)）/)[1].split('・').sort(),
      ['02_第二章.wav', '04_第四章.wav'],
    );
    assert.equal(normalized().length, 2);
    assert.deepEqual(await states(), ['done', 'done', 'done', 'done']);
    await picture('chapters-panel-left-behind');
  });

  it('joins the chapters into 全体.wav with whole subtitles that Python and the page read back', async () => {
    const current = ['01_第一章', '02_第二話', '03_第三章', '04_第四話'];
    await waitFor(() => page.disabled('chapters-concat'), (disabled) => disabled === false, 'the join button');
    await page.click('chapters-concat');
    await waitFor(message, (t) => t.startsWith('1 本にまとめました'), 'the join');
    assert.equal(await message(), '1 本にまとめました（原稿_章 の 全体.wav）・字幕 全体.srt');
    const parts = current.map((name) => pythonWave(join(folder, `${name}.wav`)));
    const [channels, rate, width, frames] = pythonWave(join(folder, '全体.wav'));
    assert.deepEqual([channels, rate, width], [1, 24000, 2]);
    assert.equal(frames, parts.reduce((n, p) => n + p[3], 0));

    const whole = srtCues(await readFile(join(folder, '全体.srt'), 'utf8'));
    const each = await Promise.all(current.map(async (name) => srtCues(await readFile(join(folder, `${name}.srt`), 'utf8'))));
    assert.equal(whole.length, each.reduce((n, cues) => n + cues.length, 0));
    // Each chapter's cues start where the chapters before it end.
    let offset = 0;
    let at = 0;
    for (const [i, cues] of each.entries()) {
      for (const cue of cues) {
        assert.equal(whole[at].text, cue.text);
        assert.ok(Math.abs(whole[at].start - (cue.start + offset)) < 0.002, `cue ${at}`);
        at++;
      }
      offset += parts[i][3] / parts[i][1];
    }
    assert.match(whole.map((c) => c.text).join('\n'), /鳴いていた/);
  });

  it('is killed in the middle of a chapter; started again, the same folder gives back its chapters and the run goes on', async () => {
    const bodies = chapterBodies.map(([, b]) => b);
    bodies[0] = bodies[0].replace('無い', '無かった');
    bodies[1] = bodies[1].replace('とんと', 'まるで');
    bodies[2] = bodies[2].replace('泣いていた', '啼いていた');
    const titles = ['第一章', '第二話', '第三章', '第四話'];
    const text = manuscript(titles, bodies);
    await typeText(text);
    await waitFor(states, (s) => s.join() === 'done,changed,changed,done', 'two changed chapters');
    const hold = holdNormalize(2);
    await page.click('chapters-synth-all');
    await waitFor(hold.held, (held) => held, 'the normalize request of the second chapter to make');
    const pid = app.pid();
    assert.ok(pid, 'the program runs');
    process.kill(pid, 'SIGKILL');
    hold.release();
    await app.close();
    assert.ok((await files()).every((name) => !name.endsWith('.part')), 'no part file is left');

    // A fresh program on the same configuration; the folder dialog answers the chapter folder.
    await writeFile(join(world.folders.root, 'dialog-answers.jsonl'), `${JSON.stringify(folder)}\n`);
    await startWindow();
    await typeText(text);
    await waitFor(states, (s) => s.join() === 'todo,todo,todo,todo', 'the chapters before a folder is chosen');
    await page.click('chapters-reopen');
    await waitFor(message, (t) => t.startsWith('書き出し先:'), 'the reopened folder');
    assert.equal(await message(), '書き出し先: 原稿_章');
    await waitFor(states, (s) => s.join() === 'done,done,changed,done', 'the statuses read back');
    assert.deepEqual(await labels(), ['書き出した', '書き出した', '書き出した後に変わった', '書き出した']);
    assert.equal(await page.text('chapter-folder'), '書き出し先: 原稿_章');

    world.service.clear();
    await page.click('chapters-synth-all');
    await waitFor(message, (t) => t.includes('章を書き出しました'), 'the run after the restart');
    assert.match(await message(), /^1 章を書き出しました（原稿_章）/);
    assert.equal(normalized().length, 1);
    assert.match(normalized()[0], /啼いていた/);
    assert.deepEqual(await states(), ['done', 'done', 'done', 'done']);

    await run(`document.querySelectorAll('#chapter-table tbody tr')[1].querySelector('.chapter-listen').click()`);
    await waitFor(message, (t) => t === '第二話 の音声を読み込みました', 'the chapter in the player');
    assert.equal(await page.hidden('player'), false);
  });

  it('plays a listened chapter streamed from its folder through Web Audio, seeks in it and plays it to the end', async () => {
    const [, rate, , frames] = pythonWave(join(folder, '02_第二話.wav'));
    const seconds = frames / rate;
    assert.ok(seconds > 1 && seconds < 10, `a chapter of ${seconds} s: the times below read 0:0s`);
    const bar = () =>
      run(`const q = (s) => document.querySelector('.player-bar ' + s);
           return { toggle: q('.player-toggle').textContent, at: Number(q('.player-seek').value), max: Number(q('.player-seek').max), time: q('.player-time').textContent }`);
    assert.deepEqual(await bar(), { toggle: '再生', at: 0, max: seconds, time: `0:00 / 0:0${Math.floor(seconds)}` });
    await run(`document.querySelector('.player-bar .player-toggle').click()`);
    await waitFor(bar, (b) => b.toggle === '一時停止' && b.at > 0, 'the play head to move');
    // A seek to half a second before the end; from there it plays on to the end.
    const to = seconds - 0.5;
    await run(`const seek = document.querySelector('.player-bar .player-seek');
               seek.value = String(arguments[0]);
               seek.dispatchEvent(new Event('input'));
               seek.dispatchEvent(new Event('change'));`, to);
    const afterSeek = await bar();
    assert.ok(afterSeek.at >= to && afterSeek.at < seconds, `the play head at ${afterSeek.at} after the seek to ${to}`);
    await waitFor(bar, (b) => b.toggle === '再生', 'the end of the chapter');
    assert.deepEqual(await bar(), { toggle: '再生', at: seconds, max: seconds, time: `0:0${Math.floor(seconds)} / 0:0${Math.floor(seconds)}` });
  });
});
