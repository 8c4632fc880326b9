// Benchmark of the chapter folder and the per-chapter synthesis. Parts (first argument, comma
// separated; default all):
//   join:  ten chapter WAVs of one hour in all (24 kHz 16-bit mono, 172.8 MB of audio) joined
//          by chapters_concat through the headless test host, against `cat` of the same PCM
//          bytes into one file, in the same run;
//   read:  chapters_read of one WAV of `readMegabytes` (default 1000, the read limit) through
//          the headless host (the Base64 answer counted off its output without being kept),
//          against `base64 -w0` of the same file into a pipe;
//   stall: the same join in the real window, while the page records its longest timer gap and
//          frame gap and pings the native main loop (app_version, a command answered on it)
//          in a loop; against the same recorders over the same time with nothing running;
//   novel: 吾輩は猫である with its 中見出し lines made "# " headings (eleven chapters), written
//          chapter by chapter in the real window against the stand-in service and the instant
//          (silent) stand-in engine: units per second, progress sampled, the peak memory of
//          every process; the program is killed in the middle of a chapter, started again, the
//          folder chosen again: the written chapters must read back as written and the run must
//          go on from the interrupted chapter.
//
//   node bench/chapters.mjs [parts=join,read,stall,novel] [runs=5] [readMegabytes=1000] [killAt=6]
//   (after a build; SORUMIKA_BUILD = build folder; the window parts need a display and a session
//   bus: bench/private-session.sh node bench/chapters.mjs ...)
import { spawn } from 'node:child_process';
import { createWriteStream, readFileSync } from 'node:fs';
import { readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { dialogAnswers, hostPath, startHost, tempDir } from '../tests/lib/host.mjs';
import { processName, processTree, rssBytes } from '../tests/lib/processes.mjs';
import { inPage, makeFolders, openApp } from '../tests/e2e/lib/harness.mjs';
import { makeWorld, pageOf } from '../tests/e2e/lib/world.mjs';

const parts = new Set((process.argv[2] ?? 'join,read,stall,novel').split(','));
const runs = Number(process.argv[3] ?? 5);
const readMegabytes = Number(process.argv[4] ?? 1000);
const killAt = Number(process.argv[5] ?? 6);
const chapters = 10;
const bytesPerChapter = 360 * 24_000 * 2; // six minutes each
const MB = 1_000_000;

function wavHeader(dataLength) {
  const h = Buffer.alloc(44);
  h.write('RIFF', 0, 'latin1');
  h.writeUInt32LE(36 + dataLength, 4);
  h.write('WAVEfmt ', 8, 'latin1');
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(24_000, 24);
  h.writeUInt32LE(48_000, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36, 'latin1');
  h.writeUInt32LE(dataLength, 40);
  return h;
}

function noise(size, seed) {
  const b = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i += 4) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    b.writeUInt32LE(x >>> 0, i);
  }
  return b;
}

// Runs a shell command and resolves with its wall time in ms.
function timed(command) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn('sh', ['-c', command], { stdio: 'ignore' });
    child.on('exit', (code) => (code === 0 ? resolve(performance.now() - start) : reject(new Error(`${command}: ${code}`))));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rate = (bytes, ms) => (bytes / MB / (ms / 1000)).toFixed(0);

const dir = await tempDir('sorumika-bench-chapters-');
const names = [];
const pcms = [];
const total = chapters * bytesPerChapter;
await writeFile(path.join(dir, 'chapters.csv'), '番号,見出し,ファイル,長さ（秒）,始まり（秒）,鍵\n');
if (parts.has('join') || parts.has('stall')) {
  for (let i = 1; i <= chapters; i++) {
    const data = noise(bytesPerChapter, i);
    const name = `${String(i).padStart(2, '0')}_第${i}章.wav`;
    names.push(name);
    pcms.push(path.join(dir, `${i}.pcm`));
    await writeFile(path.join(dir, name), Buffer.concat([wavHeader(data.length), data]));
    await writeFile(pcms.at(-1), data);
  }
}

// ---- the join ----
if (parts.has('join')) {
  const host = startHost({ configDir: path.join(dir, 'config'), dialogAnswers: await dialogAnswers(dir, [dir]) });
  const opened = await host.request('chapters_open_folder');
  if (!opened.ok) throw new Error(JSON.stringify(opened));
  const joinMs = [];
  const catMs = [];
  const catCommand = `cat ${pcms.map((p) => `'${p}'`).join(' ')} > '${path.join(dir, 'cat.pcm')}'`;
  for (let r = 0; r < runs; r++) {
    catMs.push(await timed(catCommand));
    const start = performance.now();
    const joined = await host.request('chapters_concat', { names });
    joinMs.push(performance.now() - start);
    if (!('ok' in joined)) throw new Error(JSON.stringify(joined));
  }
  const whole = await readFile(path.join(dir, '全体.wav'));
  const cat = await readFile(path.join(dir, 'cat.pcm'));
  if (whole.length !== 44 + total || !whole.subarray(44).equals(cat)) throw new Error('the joined audio differs from cat');
  await host.close();
  console.log(`join: ${chapters} chapters, ${(total / MB).toFixed(1)} MB of audio, ${runs} runs (median)`);
  console.log(`  cat of the PCM bytes   ${median(catMs).toFixed(0)} ms  ${rate(total, median(catMs))} MB/s`);
  console.log(`  chapters_concat        ${median(joinMs).toFixed(0)} ms  ${rate(total, median(joinMs))} MB/s`);
  console.log(`  throughput against cat ${(median(catMs) / median(joinMs)).toFixed(2)}x  (goal >= 0.8x)`);
  console.log(`  all runs: cat ${catMs.map((m) => m.toFixed(0)).join(' ')}; join ${joinMs.map((m) => m.toFixed(0)).join(' ')}`);
}

// ---- the large read ----
if (parts.has('read')) {
  const readSize = readMegabytes * MB;
  const bigName = '99_大きい章.wav';
  {
    const out = createWriteStream(path.join(dir, bigName));
    out.write(wavHeader(readSize - 44));
    const block = noise(8_000_000, 99);
    for (let left = readSize - 44; left > 0; left -= block.length)
      if (!out.write(left >= block.length ? block : block.subarray(0, left)))
        await new Promise((resolve) => out.once('drain', resolve));
    await new Promise((resolve) => out.end(resolve));
  }
  if ((await stat(path.join(dir, bigName))).size !== readSize) throw new Error('big file size');
  const answersFile = await dialogAnswers(dir, [dir]);

  // The answer is one line of ~1.33 GB: too long for one JavaScript string, so it is counted;
  // the time to its first byte tells the native side's own work from the output's.
  const rawRead = () =>
    new Promise((resolve, reject) => {
      const child = spawn(hostPath, ['--headless', '--config-dir', path.join(dir, 'config2'), '--dialog-answers', answersFile]);
      let stage = 0;
      let counted = 0;
      let start = 0;
      let firstByte = 0;
      child.stdout.on('data', (chunk) => {
        const at = chunk.indexOf(10);
        if (stage === 0) {
          if (at < 0) return;
          stage = 1;
          start = performance.now();
          child.stdin.write(JSON.stringify({ id: 2, cmd: 'chapters_read', args: { name: bigName } }) + '\n');
          return;
        }
        if (firstByte === 0) firstByte = performance.now() - start;
        if (at < 0) {
          counted += chunk.length;
          return;
        }
        counted += at;
        const ms = performance.now() - start;
        child.stdin.end();
        resolve({ ms, firstByte, counted });
      });
      child.on('error', reject);
      child.stdin.write(JSON.stringify({ id: 1, cmd: 'chapters_open_folder', args: {} }) + '\n');
    });
  const read = await rawRead();
  const expectedLine = `{"id":2,"ok":"`.length + Math.ceil(readSize / 3) * 4 + 2;
  const base64Ms = await timed(`base64 -w0 '${path.join(dir, bigName)}' | cat > /dev/null`);
  await rm(path.join(dir, bigName));
  console.log(`read: ${readMegabytes} MB chapter through chapters_read (answer line ${read.counted} bytes, expected ${expectedLine})`);
  console.log(`  chapters_read          ${read.ms.toFixed(0)} ms  ${rate(readSize, read.ms)} MB/s  (first byte of the answer after ${read.firstByte.toFixed(0)} ms)`);
  console.log(`  base64 -w0 into a pipe ${base64Ms.toFixed(0)} ms  ${rate(readSize, base64Ms)} MB/s`);
  console.log(`  time against base64    ${(read.ms / base64Ms).toFixed(2)}x`);
}

// ---- the join in the real window: the longest stall ----

// Runs in the page: records the longest gap between timer callbacks and between frames, and
// the longest round trip of app_version (answered on the native main loop), until `work` ends.
const recordGaps = `
  const work = arguments[0];
  const gaps = { timer: 0, frame: 0, ping: 0, pings: 0 };
  let on = true;
  let lastTick = performance.now();
  const tick = () => {
    const now = performance.now();
    gaps.timer = Math.max(gaps.timer, now - lastTick);
    lastTick = now;
    if (on) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  let lastFrame = performance.now();
  const frame = (now) => {
    gaps.frame = Math.max(gaps.frame, now - lastFrame);
    lastFrame = now;
    if (on) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const pinging = (async () => {
    while (on) {
      const sent = performance.now();
      await window.__e2e.invokeRaw('app_version', {});
      gaps.ping = Math.max(gaps.ping, performance.now() - sent);
      gaps.pings++;
    }
  })();
  const started = performance.now();
  const answer = work.idleMs
    ? new Promise((resolve) => setTimeout(() => resolve({ ok: null }), work.idleMs))
    : window.__e2e.call('chaptersConcat', [work.names]);
  answer.then(async (result) => {
    const ms = performance.now() - started;
    on = false;
    await pinging;
    done({ result, ms, gaps });
  });
`;

if (parts.has('stall')) {
  const folders = await makeFolders();
  const answers = path.join(folders.root, 'answers.jsonl');
  await writeFile(answers, `${JSON.stringify(dir)}\n`);
  const app = await openApp({ folders, args: ['--dialog-answers', answers] });
  try {
    await sleep(1000); // let the page's start settle
    const opened = await inPage(app.driver, `window.__e2e.call('chaptersOpenFolder', []).then(done)`);
    if (!opened.ok) throw new Error(JSON.stringify(opened));
    const rows = [];
    for (let r = 0; r < runs; r++) {
      const join = await inPage(app.driver, recordGaps, { names });
      if (!join.result || !('ok' in join.result)) throw new Error(JSON.stringify(join.result));
      const idle = await inPage(app.driver, recordGaps, { idleMs: Math.max(50, Math.round(join.ms)) });
      rows.push({ join, idle });
    }
    const col = (pick) => median(rows.map(pick)).toFixed(0).padStart(6);
    console.log(`stall: the same join in the real window, ${runs} runs (median of each run's longest gap, ms)`);
    console.log(`                         timer  frame  main-loop ping   (join time ${median(rows.map((r) => r.join.ms)).toFixed(0)} ms)`);
    console.log(`  during chapters_concat ${col((r) => r.join.gaps.timer)} ${col((r) => r.join.gaps.frame)} ${col((r) => r.join.gaps.ping)}`);
    console.log(`  idle, same time        ${col((r) => r.idle.gaps.timer)} ${col((r) => r.idle.gaps.frame)} ${col((r) => r.idle.gaps.ping)}`);
    console.log(`  worst of all runs: join timer ${Math.max(...rows.map((r) => r.join.gaps.timer)).toFixed(0)} / frame ${Math.max(...rows.map((r) => r.join.gaps.frame)).toFixed(0)} / ping ${Math.max(...rows.map((r) => r.join.gaps.ping)).toFixed(0)} ms; idle ${Math.max(...rows.map((r) => r.idle.gaps.timer)).toFixed(0)} / ${Math.max(...rows.map((r) => r.idle.gaps.frame)).toFixed(0)} / ${Math.max(...rows.map((r) => r.idle.gaps.ping)).toFixed(0)} ms`);
    console.log(`  pings answered during the joins: ${rows.map((r) => r.join.gaps.pings).join(' ')}`);
  } finally {
    await app.close();
    await rm(folders.root, { recursive: true, force: true });
  }
}

// ---- the novel, chapter by chapter ----

/** The novel's text: notation removed, its 中見出し lines made headings, the front matter dropped. */
function novelText() {
  const source = readFileSync(path.resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8').replace(/\r\n/g, '\n');
  const lines = source.split('\n');
  const first = lines.findIndex((l) => l.includes('は中見出し］'));
  return lines
    .slice(first)
    .map((line) => {
      const heading = line.match(/［＃「(.+?)」は中見出し］/);
      if (heading) return `# ${heading[1]}`;
      return line.replace(/《[^》]*》|｜|［＃[^］]*］/gu, '');
    })
    .join('\n');
}

/** Peak resident memory of every process of the program and of this benchmark's own (the stand-ins). */
function memorySampler() {
  const peaks = new Map(); // name -> bytes
  let root = null;
  const sample = () => {
    const add = (name, bytes) => peaks.set(name, Math.max(peaks.get(name) ?? 0, bytes));
    add('node (bench and stand-ins)', rssBytes(process.pid));
    if (root === null) return;
    const byName = new Map();
    for (const pid of processTree(root)) byName.set(processName(pid), (byName.get(processName(pid)) ?? 0) + rssBytes(pid));
    for (const [name, bytes] of byName) add(name, bytes);
  };
  const timer = setInterval(sample, 100);
  return {
    watch: (pid) => (root = pid ?? null),
    stop: () => clearInterval(timer),
    peaks,
  };
}

if (parts.has('novel')) {
  const text = novelText();
  const out = await tempDir('sorumika-bench-novel-');
  const world = await makeWorld({ dialogAnswers: [out] });
  world.voicevox.setAudio('silence');
  const token = 'chapters-bench-token-0001';
  world.service.grantToken(token, 'operator');
  world.keyring.store('SORUMIKA_API_TOKEN', token);
  const memory = memorySampler();
  let app;
  let page;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const statesNow = () => run(`return [...document.querySelectorAll('#chapter-table tbody tr')].map((r) => r.dataset.status)`);
  const startWindow = async () => {
    app = await world.open();
    page = pageOf(app.driver);
    for (let i = 0; i < 400 && (await run("return document.getElementById('speaker').options.length")) !== world.voices; i++) await sleep(50);
    await page.closeWelcome();
    await run("document.getElementById('mode').value = 'fast'; document.getElementById('mode').dispatchEvent(new Event('change'))");
    await run(`const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input'));`, text);
    for (let i = 0; i < 400 && (await statesNow()).length === 0; i++) await sleep(50);
    memory.watch(app.pid());
  };
  const synthesisCount = () => world.voicevox.received().filter((r) => r.path === '/synthesis').length;
  const folder = path.join(out, '原稿_章');
  try {
    await startWindow();
    const found = await statesNow();
    const headings = text.split('\n').filter((l) => l.startsWith('# ')).length;
    console.log(`novel: ${text.length} code units, ${found.length} chapters (${headings} heading lines)`);

    // First run: killed while chapter `killAt` is being made.
    const samples = [];
    let started = performance.now();
    await page.click('chapters-synth-all');
    for (;;) {
      const progress = await page.text('progress');
      samples.push({ s: (performance.now() - started) / 1000, progress, units: synthesisCount() });
      const chapter = Number(progress.match(/^章 (\d+)\//)?.[1] ?? 0);
      if (chapter >= killAt && /合成 [1-9]/.test(progress)) break;
      if (/章を書き出しました|できません|ありません/.test(await page.text('message'))) throw new Error(`the run ended first: ${await page.text('message')}`);
      await sleep(1000);
    }
    const firstRunS = (performance.now() - started) / 1000;
    const firstUnits = synthesisCount();
    const writtenBefore = (await readdir(folder)).filter((n) => n.endsWith('.wav')).sort();
    process.kill(app.pid(), 'SIGKILL');
    memory.watch(null);
    await app.close();

    // Started again, the same folder chosen.
    await writeFile(path.join(world.folders.root, 'dialog-answers.jsonl'), `${JSON.stringify(folder)}\n`);
    await startWindow();
    await page.click('chapters-reopen');
    for (let i = 0; i < 400 && !(await page.text('message')).startsWith('書き出し先'); i++) await sleep(50);
    const reopened = await statesNow();
    const labels = await run(`return [...document.querySelectorAll('#chapter-table tbody tr')].map((r) => r.cells[3].textContent)`);
    const doneCount = reopened.filter((s) => s === 'done').length;
    const expectedDone = killAt - 1;
    const prefixDone = reopened.slice(0, expectedDone).every((s) => s === 'done') && reopened.slice(expectedDone).every((s) => s === 'todo');
    console.log(`  killed in chapter ${killAt} after ${firstRunS.toFixed(0)} s: ${writtenBefore.length} WAVs in the folder (${writtenBefore.join(' ')})`);
    console.log(`  started again, folder chosen: ${doneCount} rows "${labels[0]}", the rest "${labels.at(-1)}" — ${prefixDone ? 'as written' : 'NOT as written: ' + reopened.join(',')}`);
    if (!prefixDone) throw new Error('the reopened folder does not show the written chapters');

    world.service.clear();
    world.voicevox.clear();
    started = performance.now();
    await page.click('chapters-synth-all');
    let message = '';
    for (;;) {
      message = await page.text('message');
      const progress = await page.text('progress');
      samples.push({ s: firstRunS + (performance.now() - started) / 1000, progress, units: firstUnits + synthesisCount() });
      if (/章を書き出しました/.test(message)) break;
      if (/できません|ありません|止め/.test(message)) throw new Error(`the second run failed: ${message}`);
      await sleep(1000);
    }
    const secondRunS = (performance.now() - started) / 1000;
    // The heading mark is blanked in what is sent; the chapter's first line of prose tells it.
    const firstSent = world.service.received().find((r) => r.path === '/v1/normalize')?.json().text ?? '';
    const lines = text.split('\n');
    const headingAt = lines.findIndex((l, i) => l.startsWith('# ') && lines.slice(0, i + 1).filter((h) => h.startsWith('# ')).length === killAt);
    const interruptedTitle = lines[headingAt].slice(2);
    const firstProse = lines.slice(headingAt + 1).find((l) => l.trim() !== '').trim();
    const previousProse = lines.slice(0, headingAt).filter((l) => l.trim() !== '' && !l.startsWith('# ')).at(-1).trim();
    const resumed = firstSent.includes(firstProse) && !firstSent.includes(previousProse);
    console.log(`  second run: ${message}`);
    console.log(`  the second run began with the interrupted chapter (${interruptedTitle}): ${resumed ? 'yes' : 'NO'}`);
    if (!resumed) throw new Error('the second run did not begin with the interrupted chapter');
    const units = firstUnits + synthesisCount();
    const sizes = (await Promise.all((await readdir(folder)).filter((n) => n.endsWith('.wav')).map((n) => stat(path.join(folder, n))))).map((f) => f.size);
    const wavBytes = sizes.reduce((s, n) => s + n, 0);
    // The units of the interrupted chapter that were made before the kill are counted too.
    console.log(`  ${units} speech units in ${(firstRunS + secondRunS).toFixed(0)} s: ${(units / (firstRunS + secondRunS)).toFixed(1)} units/s; ${(text.length / (firstRunS + secondRunS)).toFixed(0)} code units/s`);
    console.log(`  ${(wavBytes / MB).toFixed(0)} MB of WAV written in ${sizes.length} files; the largest chapter ${(Math.max(...sizes) / MB).toFixed(0)} MB`);
    console.log('  progress, sampled (every tenth sample):');
    for (const s of samples.filter((_, i) => i % 10 === 0)) console.log(`    ${s.s.toFixed(0).padStart(5)} s  ${String(s.units).padStart(6)} units  ${s.progress}`);
    console.log('  peak resident memory of each process (both starts):');
    for (const [name, bytes] of [...memory.peaks].sort((a, b) => b[1] - a[1])) console.log(`    ${name.padEnd(28)} ${(bytes / MB).toFixed(0)} MB`);
  } finally {
    memory.stop();
    await world.dispose();
    await rm(out, { recursive: true, force: true });
  }
}

await rm(dir, { recursive: true, force: true });
