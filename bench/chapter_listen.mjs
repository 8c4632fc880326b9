// Benchmark: listening to a written chapter in the real window, from the click on "聞く" to the
// play head moving (audio running), for a chapter of one minute and one of one hour (24 kHz
// 16-bit mono: 2.88 MB and 172.8 MB), streamed from the page's own origin into Web Audio. The
// baseline, in the same run, is the road listening took before: the whole file read with
// chaptersRead over the byte road into a Blob and played by an audio element, to the same moment.
// The web process's resident memory is sampled while each listen runs.
//
//   bench/private-session.sh node bench/chapter_listen.mjs [rounds=3]   (after a build; SORUMIKA_BUILD = build folder)

import { mkdtemp, open, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeWorld, pageOf, waitFor } from '../tests/e2e/lib/world.mjs';
import { inPage } from '../tests/e2e/lib/harness.mjs';
import { processName, processTree, rssBytes } from '../tests/lib/processes.mjs';

const rounds = Number(process.argv[2] ?? 3);
const rate = 24000;
const chapters = [
  { title: '一分', file: '01_一分.wav', seconds: 60 },
  { title: '一時間', file: '02_一時間.wav', seconds: 3600 },
];

/** Writes a 16-bit mono WAV of `seconds` of a quiet tone, in pieces of a minute. */
async function writeChapterWav(path, seconds) {
  const frames = seconds * rate;
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'ascii');
  head.writeUInt32LE(36 + frames * 2, 4);
  head.write('WAVEfmt ', 8, 'ascii');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'ascii');
  head.writeUInt32LE(frames * 2, 40);
  const minute = Buffer.alloc(60 * rate * 2);
  for (let f = 0; f < 60 * rate; f++) minute.writeInt16LE(Math.round(300 * Math.sin((f * 2 * Math.PI * 440) / rate)), f * 2);
  const file = await open(path, 'w');
  try {
    await file.write(head);
    for (let m = 0; m < seconds / 60; m++) await file.write(minute);
  } finally {
    await file.close();
  }
}

/** Peak resident memory of the web process above its level before, while `work` runs. */
async function webMemory(root, work) {
  const web = () => processTree(root).find((pid) => processName(pid).includes('WebKitWebProces'));
  const pid = web();
  const before = pid ? rssBytes(pid) : 0;
  let peak = before;
  const timer = setInterval(() => (peak = Math.max(peak, pid ? rssBytes(pid) : 0)), 10);
  try {
    const value = await work();
    return { value, above: peak - before };
  } finally {
    clearInterval(timer);
  }
}

const page = (body) => `(async () => {
  // Waits a frame at a time until \`ready()\`; gives up after two minutes.
  const until = async (ready, what) => {
    const end = performance.now() + 120_000;
    while (!ready()) {
      if (performance.now() > end) throw new Error('no ' + what);
      await new Promise((ok) => requestAnimationFrame(ok));
    }
  };
  ${body} })().then(done, (e) => done({ error: String(e && e.message || e) }));`;

// Click on the chapter's "聞く", its load message, the bar's play; then the play head moving.
const streamed = (row, title) =>
  page(`
  const q = (s) => document.querySelector(s);
  const message = q('#message');
  message.textContent = '';
  const t = performance.now();
  document.querySelectorAll('#chapter-table tbody tr')[${row}].querySelector('.chapter-listen').click();
  await until(() => message.textContent === '${title} の音声を読み込みました', 'load message');
  const loaded = performance.now() - t;
  q('.player-bar .player-toggle').click();
  await until(() => Number(q('.player-bar .player-seek').value) > 0, 'moving play head');
  const running = performance.now() - t;
  q('.player-bar .player-toggle').click();
  return { loaded, running };`);

// The road before: the whole file over the byte road, a Blob, an audio element; the same moment.
const wholeRead = (file) =>
  page(`
  const t = performance.now();
  const bytes = await window.__e2e.bridge.chaptersRead('${file}');
  const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' })));
  const loaded = performance.now() - t;
  await audio.play();
  await until(() => audio.currentTime > 0, 'moving play head');
  const running = performance.now() - t;
  audio.pause();
  // Its player and the Blob go at once, not when the collector gets to them.
  const url = audio.src;
  audio.removeAttribute('src');
  audio.load();
  URL.revokeObjectURL(url);
  return { loaded, running };`);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const out = await mkdtemp(join(tmpdir(), 'sorumika-listen-'));
const world = await makeWorld({ dialogAnswers: [out] });
const loadAtStart = loadavg()[0];
try {
  const token = 'chapter-listen-bench-token';
  world.service.grantToken(token, 'operator');
  world.keyring.store('SORUMIKA_API_TOKEN', token);
  const app = await world.open();
  await app.driver.manage().setTimeouts({ script: 600_000 });
  const win = pageOf(app.driver);
  await waitFor(() => app.driver.executeScript("return document.getElementById('speaker').options.length"), (n) => n > 0, 'the speaker list');
  await win.closeWelcome();
  await win.setText(chapters.map((c) => `# ${c.title}\n${c.title}の章です。\n`).join(''));
  await waitFor(() => win.hidden('chapter-panel'), (hidden) => hidden === false, 'the chapter panel');
  await win.click('chapters-synth-all');
  await waitFor(() => win.text('message'), (t) => t.includes('章を書き出しました'), 'the chapters written');
  // The written chapters take the benchmark's lengths.
  const folder = join(out, (await win.text('chapter-folder')).replace('書き出し先: ', ''));
  for (const c of chapters) await writeChapterWav(join(folder, c.file), c.seconds);
  console.log(`chapters of ${chapters.map((c) => `${c.seconds} s`).join(' and ')} written into ${folder}`);

  const root = app.pid();
  const results = {};
  for (let r = 0; r < rounds; r++) {
    for (const [row, c] of chapters.entries()) {
      for (const [way, body] of [
        ['stream', streamed(row, c.title)],
        ['whole', wholeRead(c.file)],
      ]) {
        const { value, above } = await webMemory(root, () => inPage(app.driver, body));
        if (value?.error) throw new Error(`${way} ${c.title}: ${value.error}`);
        const key = `${way} ${c.title}`;
        (results[key] ??= []).push({ ...value, above });
        console.log(`${key}: loaded ${value.loaded.toFixed(0)} ms, running ${value.running.toFixed(0)} ms, web process +${(above / 1e6).toFixed(0)} MB`);
      }
    }
  }
  const row = (key) => {
    const runs = results[key];
    return { key, loaded: median(runs.map((x) => x.loaded)), running: median(runs.map((x) => x.running)), above: Math.max(...runs.map((x) => x.above)) };
  };
  console.log(`\nload average ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end; medians of ${rounds} rounds`);
  console.log('| way | chapter | click to loaded | click to audio running | web process peak above before |');
  console.log('| --- | --- | --- | --- | --- |');
  for (const key of Object.keys(results)) {
    const m = row(key);
    const [way, title] = key.split(' ');
    console.log(`| ${way} | ${title} | ${m.loaded.toFixed(0)} ms | ${m.running.toFixed(0)} ms | +${(m.above / 1e6).toFixed(0)} MB |`);
  }
  const ratio = (a, b) => (row(a).running / row(b).running).toFixed(2);
  console.log(`\nstream, 1 h / 1 min: ${ratio('stream 一時間', 'stream 一分')}`);
  console.log(`whole read, 1 h / 1 min: ${ratio('whole 一時間', 'whole 一分')}`);
  console.log(`1 h, stream / whole read: ${ratio('stream 一時間', 'whole 一時間')}`);
} finally {
  await world.dispose();
  await rm(out, { recursive: true, force: true });
}
