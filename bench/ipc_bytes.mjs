// Benchmark: an hour of audio (172.8 MB) saved through the bridge's saveBytes and read back
// (chaptersWrite + chaptersRead), in the real window of the test host, by the byte road and by
// the old road (standard Base64 inside one JSON IPC message). Every process of the program is
// sampled for its resident memory while each step runs. The baseline is the native side
// writing the same bytes to disk with fsync (the save's own code), in the same run.
//
//   node bench/ipc_bytes.mjs [megabytes=172.8] [rounds=3]   (after a build; SORUMIKA_BUILD = build folder)
//
// The save and its baseline run `rounds` times, one after the other, and their medians are
// compared: on a shared machine a single write with fsync swings by 2x between runs.

import { mkdir, rm, stat, writeFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { inPage, makeFolders, openApp } from '../tests/e2e/lib/harness.mjs';
import { processName, processTree, rssBytes } from '../tests/lib/processes.mjs';

const megabytes = Number(process.argv[2] ?? 172.8);
const rounds = Number(process.argv[3] ?? 3);
const size = Math.round(megabytes * 1_000_000);
const MB = 1_000_000;

// ---- the program's processes and their resident memory ----

// Each process's memory before the bytes were made: the idle program.
const programIdle = new Map();

/** Samples every process under `root` while `work` runs: idle (before) and peak RSS of each. */
async function sampled(root, work) {
  const pids = processTree(root);
  const idle = new Map(pids.map((pid) => [pid, rssBytes(pid)]));
  if (programIdle.size === 0) for (const [pid, rss] of idle) programIdle.set(pid, rss);
  const peak = new Map(idle);
  const sample = () => {
    for (const pid of processTree(root)) {
      if (!idle.has(pid)) idle.set(pid, 0);
      peak.set(pid, Math.max(peak.get(pid) ?? 0, rssBytes(pid)));
    }
  };
  const timer = setInterval(sample, 10);
  const started = performance.now();
  let value;
  try {
    value = await work();
  } finally {
    clearInterval(timer);
    sample();
  }
  const elapsed = performance.now() - started;
  const processes = [...peak.keys()].map((pid) => ({
    name: processName(pid),
    idle: idle.get(pid),
    above: peak.get(pid) - idle.get(pid),
    aboveProgram: peak.get(pid) - (programIdle.get(pid) ?? 0),
  }));
  return { elapsed, value, processes };
}

// ---- the run ----

const folders = await makeFolders();
const out = join(folders.root, 'out');
await mkdir(out);
const paths = { road: join(out, 'road.wav'), old: join(out, 'old.wav'), native: join(out, 'native.wav') };
const answers = join(folders.root, 'answers.jsonl');
const saves = Array.from({ length: rounds }, () => paths.road);
await writeFile(answers, [out, ...saves, paths.old].map((a) => JSON.stringify(a)).join('\n') + '\n');
const loadAtStart = loadavg()[0];
const app = await openApp({ folders, args: ['--dialog-answers', answers] });
const steps = [];
try {
  await app.driver.manage().setTimeouts({ script: 900_000 });
  const root = app.pid();
  const step = async (name, body, ...args) => {
    const result = await sampled(root, () => inPage(app.driver, body, ...args));
    if (result.value?.error) throw new Error(`${name}: ${result.value.error}`);
    steps.push({ name, ...result });
    return result;
  };
  const page = (body) => `(async () => { ${body} })().then(done, (e) => done({ error: String(e && e.message || e) }));`;

  await step('make the bytes in the page', page(`
    const b = new Uint8Array(arguments[0]);
    for (let i = 0; i < b.length; i++) b[i] = (i * 7 + (i >>> 11)) & 255;
    window.__bench = { bytes: b };
    const chapter = await window.__e2e.bridge.chaptersNewFolder('章');
    return { chapter };`), size);

  // The baseline: the native side writes the same bytes with fsync, through the save's own
  // code; then the save through the bridge. Both in turn, `rounds` times; the files are
  // removed between rounds.
  const nativeRuns = [];
  const saveRuns = [];
  for (let round = 0; round < rounds; round++) {
    const native = await step(`native write with fsync (baseline), round ${round + 1}`, page(`
      return await window.__e2e.invokeRaw('test_write_file', { path: arguments[0], size: arguments[1] });`), paths.native, size);
    nativeRuns.push(native.value.ms);
    const saved = await step(`saveBytes, byte road, round ${round + 1}`, page(`
      const t = performance.now();
      const saved = await window.__e2e.bridge.saveBytes('road.wav', window.__bench.bytes);
      return { saved, ms: performance.now() - t };`));
    saveRuns.push(saved.elapsed);
    if (round < rounds - 1) await Promise.all([rm(paths.native), rm(paths.road)]);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const nativeMs = median(nativeRuns);
  await step('chaptersWrite, byte road', page(`
    await window.__e2e.bridge.chaptersWrite('01_road.wav', window.__bench.bytes); return {};`));
  await step('chaptersRead (read back), byte road', page(`
    const back = await window.__e2e.bridge.chaptersRead('01_road.wav');
    const b = window.__bench.bytes;
    let same = back.length === b.length;
    for (let i = 0; same && i < b.length; i += 4093) same = back[i] === b[i];
    return { same };`));

  // The same answer taken whole by Response.arrayBuffer(), as the page did before it read the
  // answer piece by piece into one array of the declared length.
  await step('chaptersRead (read back), byte road, by arrayBuffer()', page(`
    const call = encodeURIComponent(JSON.stringify({ cmd: 'chapters_read', args: { name: '01_road.wav' }, parts: [] }));
    const answer = await fetch('/ipc', { method: 'POST', headers: { 'X-SoruMika-Call': call }, cache: 'no-store' });
    const back = new Uint8Array(await answer.arrayBuffer());
    return { same: back.length === window.__bench.bytes.length };`));

  await step('saveBytes, old road (Base64 in JSON)', page(`
    const { toBase64 } = window.__e2e.base64;
    const saved = await window.__e2e.invokeRaw('file_save_bytes', { suggestedName: 'old.wav', bodyBase64: toBase64(window.__bench.bytes) });
    return { saved };`));
  await step('chaptersRead (read back), old road', page(`
    const { fromBase64 } = window.__e2e.base64;
    const back = fromBase64(await window.__e2e.invokeRaw('chapters_read', { name: '01_road.wav' }));
    return { same: back.length === window.__bench.bytes.length };`));

  // Answers of the relay's size (a checked chunk, a speech unit): does the byte road pay there?
  const small = await inPage(app.driver, page(`
    const { fromBase64 } = window.__e2e.base64;
    const bytes = window.__bench.bytes.subarray(0, 4_000_000);
    await window.__e2e.bridge.chaptersWrite('02_small.wav', bytes);
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const road = [], old = [];
    for (let i = 0; i < 7; i++) {
      let t = performance.now();
      await window.__e2e.bridge.chaptersRead('02_small.wav');
      road.push(performance.now() - t);
      t = performance.now();
      fromBase64(await window.__e2e.invokeRaw('chapters_read', { name: '02_small.wav' }));
      old.push(performance.now() - t);
    }
    return { road: median(road), old: median(old) };`));

  for (const [name, path] of Object.entries(paths)) {
    const { size: written } = await stat(path);
    if (written !== size) throw new Error(`${name}: ${written} bytes on disk, not ${size}`);
  }

  const mb = (bytes) => `${(bytes / MB).toFixed(0)} MB`;
  console.log(`audio: ${(size / MB).toFixed(1)} MB; load average (1 min) ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end`);
  console.log(`native write with fsync (baseline), median of ${rounds}: ${nativeMs.toFixed(0)} ms (${nativeRuns.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`saveBytes, byte road, median of ${rounds}: ${median(saveRuns).toFixed(0)} ms (${saveRuns.map((x) => x.toFixed(0)).join(', ')}) = ${(median(saveRuns) / nativeMs).toFixed(2)}x the native write`);
  for (const s of steps) {
    const ratio = s.name.includes('baseline') ? '' : `, ${(s.elapsed / nativeMs).toFixed(1)}x the native write`;
    const memory = s.processes
      .filter((p) => p.idle > 0 || p.above > 0)
      .map((p) => `${p.name} +${mb(p.above)} (${(p.above / size).toFixed(2)}x); above the idle program +${mb(p.aboveProgram)} (${(p.aboveProgram / size).toFixed(2)}x)`)
      .join('\n    ');
    const inPageMs = s.value?.ms !== undefined && !s.name.includes('baseline') ? ` (in the page ${s.value.ms.toFixed(0)} ms)` : '';
    console.log(`${s.name}: ${s.elapsed.toFixed(0)} ms${inPageMs}${ratio}\n    ${memory}`);
  }
  console.log(`4 MB answer read back (median of 7): byte road ${small.road.toFixed(0)} ms, old road ${small.old.toFixed(0)} ms`);
} finally {
  await app.dispose();
  await rm(folders.root, { recursive: true, force: true });
}
