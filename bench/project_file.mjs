// Benchmark: a checked novel's project file opened with the open button and saved with the save
// button in the real window of the test host, at 200,000 and 1,000,000 units, each size in a
// fresh window; every process of the program sampled for its resident memory (VmRSS) every 5 ms.
// Baselines of the same run: JSON.parse and JSON.stringify (two-space layout) of the same file
// text inside the page, plus a native read (readFileSync) and a native write with fsync of the
// same bytes. The open is split by the page's own clock on the message line: from the last part
// read ("開いています… N / N MB") to "開きました…", and to the first frame after it.
//
//   node bench/project_file.mjs   (after a build; SORUMIKA_BUILD = build folder; needs a display
//                                  and a session bus, e.g. xvfb-run -a dbus-run-session -- ...)
//   BENCH_SIZES=200000,1000000 by default.
//
// With build/bench_gzip_parts built (cmake --build build --target bench_gzip_parts), the native
// side's read and compression of each part are timed on the same file too (medians per part).
//
// The project: the corpus text (bench/lib/novel.mjs) checked by the page's own chunked check over
// the stand-in answers (a token per 1.5 units, a decision with its site per 10, every field the
// service sends), written by the page's own writer.
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, fsyncSync, openSync, readFileSync, writeSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inPage } from '../tests/e2e/lib/harness.mjs';
import { processName, processTree, rssBytes } from '../tests/lib/processes.mjs';
import { makeWorld, openSignedIn } from '../tests/e2e/lib/world.mjs';
import { windowScript } from '../tests/lib/page-code.mjs';
import { loadPageModules } from './lib/page-modules.mjs';
import { answerFor } from './lib/service-answers.mjs';
import { corpusText } from './lib/novel.mjs';

const MB = 1_000_000;
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const sizes = (process.env.BENCH_SIZES ?? '200000,1000000').split(',').map(Number);

const page = await loadPageModules(
  root,
  `export { projectBytes } from './web/core/docs/project-bytes';
   export { loadSample } from './web/core/check/sample-project';
   export { normalizeText } from './web/core/check/chunked-check';
   export { wholeClock } from './web/core/base/slices';`,
);

/**
 * The page's own clock on the message line during the open: each text with its time, and the
 * first frame after "開きました…". The last "開いています… n / N MB" comes once the last part is
 * read, so what follows it is putting the record into the page and drawing it.
 */
const watchOpenMessages = `
  const line = document.getElementById('message');
  const seen = (window.__openMessages = []);
  new MutationObserver(() => {
    const text = line.textContent;
    const at = performance.now();
    if (seen.length > 0 && seen[seen.length - 1].text === text) return;
    seen.push({ text, at });
    if (text.startsWith('開きました')) requestAnimationFrame(() => setTimeout(() => seen.push({ text: 'frame', at: performance.now() }), 0));
  }).observe(line, { childList: true, characterData: true, subtree: true });`;

/** From the last part read to the end message, and to the first frame after it, in ms (null for a file of one part). */
function afterTheRead(seen) {
  const opened = seen.findIndex((m) => m.text.startsWith('開きました'));
  const lastPart = seen.slice(0, opened).findLast((m) => m.text.startsWith('開いています… '));
  const frame = seen.find((m) => m.text === 'frame');
  if (opened < 0 || !lastPart || !frame) return null;
  return { message: seen[opened].at - lastPart.at, frame: frame.at - lastPart.at };
}

/** The page's reading of the parts, bundled for the window: the read alone, apart from putting the record into the page. */
const readerProbe = await windowScript(
  `import { readProjectParts } from './web/docs/project-parts';
                 import { inThreadInflater, startPartWorkers } from './web/shell/part-workers';
                 import { workersFromBytes } from './web/docs/open-project';
                 import { gunzip } from './web/core/base/gunzip';
                 import { wholeClock } from './web/core/base/slices';
                 window.__projectReader = { readProjectParts, inThreadInflater, startPartWorkers, workersFromBytes, gunzip, wholeClock };`,
);

/** Runs `work` while sampling every process under `rootPid`; its time and each process's peak, and its growth over the start. */
async function sampled(rootPid, work) {
  const idle = new Map(processTree(rootPid).map((pid) => [pid, rssBytes(pid)]));
  const peak = new Map(idle);
  const timer = setInterval(() => {
    for (const pid of processTree(rootPid)) peak.set(pid, Math.max(peak.get(pid) ?? 0, rssBytes(pid)));
  }, 5);
  const started = performance.now();
  let value;
  try {
    value = await work();
  } finally {
    clearInterval(timer);
  }
  const ms = performance.now() - started;
  const memory = [...peak].map(([pid, bytes]) => ({ name: processName(pid), peak: bytes, growth: bytes - (idle.get(pid) ?? 0) }));
  return { ms, value, memory };
}

async function messageAfter(p, id, accept, limitMs = 1_800_000) {
  await p.run("document.getElementById('message').textContent = ''");
  await p.click(id);
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    const text = await p.text('message');
    if (accept(text)) return text;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`no end message after ${id}`);
}

/** The checked project of `length` units as the page writes it. */
async function projectFile(length) {
  const text = corpusText(length);
  const options = { mode: 'fast', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] };
  const client = { normalize: async (chunk) => JSON.parse(answerFor(chunk)) };
  const checked = await page.normalizeText(text, { client, options });
  // The first voice of the stand-in engine, which the toolbar shows after the open.
  const record = { ...page.loadSample().project, text, fixes: [], pinned: [], checked, speaker: 2 };
  return { bytes: Buffer.from(await page.projectBytes(record, page.wholeClock)), tokens: checked.tokens.length };
}

/** A native read and a native write (with fsync) of the same bytes, in ms. */
function nativeBaseline(file, bytes) {
  let start = performance.now();
  const read = readFileSync(file);
  const readMs = performance.now() - start;
  if (read.length !== bytes.length) throw new Error('short read');
  start = performance.now();
  const fd = openSync(`${file}.copy`, 'w');
  for (let at = 0; at < bytes.length; ) at += writeSync(fd, bytes, at, bytes.length - at);
  fsyncSync(fd);
  closeSync(fd);
  return { readMs, writeMs: performance.now() - start };
}

/** The native side's read and compression of each part, timed by bench_gzip_parts if it is built. */
function partsNatively(file) {
  const tool = join(process.env.SORUMIKA_BUILD ?? join(root, 'build'), 'bench_gzip_parts');
  return existsSync(tool) ? JSON.parse(execFileSync(tool, [file, '3']).toString()) : null;
}

/** A fresh signed-in window whose open dialog answers `answers` in turn; `work` runs with it. */
async function inFreshWindow(bytes, size, answers, work) {
  const world = await makeWorld({ dialogLog: false, dialogAnswers: [] });
  try {
    const out = join(world.folders.root, 'out');
    await mkdir(out);
    const files = { project: join(out, `novel-${size}.sorumika.json`), saved: join(out, `saved-${size}.sorumika.json`) };
    await writeFile(files.project, bytes);
    await writeFile(join(world.folders.root, 'dialog-answers.jsonl'), answers.map((a) => JSON.stringify(files[a])).join('\n') + '\n');
    const { app, page: p0 } = await openSignedIn(world, 'operator-token-bench-0001');
    const p = { ...p0, run: (body, ...args) => app.driver.executeScript(body, ...args) };
    return await work({ app, p, rootPid: app.pid(), files });
  } finally {
    await world.dispose();
  }
}

/**
 * The page's open of the parts alone (compressed parts inflated, by the part worker from the size
 * on where the open button uses it, and read by the piece-wise reader), without the page's apply
 * and redraw; no slices.
 */
const readAlone = `(async () => {
  const bridge = window.__e2e.bridge;
  const { readProjectParts, inThreadInflater, startPartWorkers, workersFromBytes, wholeClock } = window.__projectReader;
  const t0 = performance.now();
  const opened = await bridge.openDocument();
  const workers = opened.parts.size >= workersFromBytes ? startPartWorkers(window) : null;
  const record = await readProjectParts(bridge, opened, () => {}, wholeClock, workers ?? inThreadInflater).finally(() => workers?.close());
  return { ms: performance.now() - t0, tokens: record.checked.tokens.length };
})().then(done, (e) => done({ error: String(e) }));`;

/**
 * Baseline: the same file text in the page (its compressed parts brought in, inflated, joined
 * and decoded; not part of the baseline), parsed and written again by the page's own JSON. The
 * crossing of the compressed parts alone, one after the other, and their inflating alone are
 * timed on the way.
 */
const jsonBaseline = `(async () => {
  const bridge = window.__e2e.bridge;
  const { gunzip, wholeClock } = window.__projectReader;
  const opened = await bridge.openDocument();
  const { id, size, part_size } = opened.parts;
  const t0 = performance.now();
  const parts = [];
  for (let at = 0; at < size; at += part_size) parts.push(await bridge.readPart(id, at));
  const t1 = performance.now();
  await bridge.readPart(id, size);
  const all = new Uint8Array(size);
  let at = 0;
  for (const part of parts) await gunzip(part, Math.min(part_size, size - at), (bytes) => { all.set(bytes, at); at += bytes.length; }, wholeClock);
  const t2 = performance.now();
  const text = new TextDecoder().decode(all);
  const t3 = performance.now();
  const value = JSON.parse(text);
  const t4 = performance.now();
  const again = JSON.stringify(value, null, 2) + '\\n';
  const t5 = performance.now();
  const sent = parts.reduce((n, part) => n + part.length, 0);
  return { crossMs: t1 - t0, inflateMs: t2 - t1, sent, partSize: part_size, parseMs: t4 - t3, stringifyMs: t5 - t4, same: again === text };
})().then(done, (e) => done({ error: String(e) }));`;

const rows = [];
for (const size of sizes) {
  const { bytes, tokens } = await projectFile(size);
  // The buttons, in a fresh window: the open, then the save of what was opened.
  const buttons = await inFreshWindow(bytes, size, ['project', 'saved'], async ({ p, rootPid, files }) => {
    const native = nativeBaseline(files.project, bytes);
    await p.run(watchOpenMessages);
    const parts = partsNatively(files.project);
    const reopen = await sampled(rootPid, () => messageAfter(p, 'open', (t) => t !== '' && !t.startsWith('開いています…')));
    if (!reopen.value.startsWith('開きました')) throw new Error(reopen.value);
    // The frame after the message comes a task later.
    let seen = [];
    for (let tries = 0; tries < 100 && !seen.some((m) => m.text === 'frame'); tries++) {
      seen = await p.run('return window.__openMessages');
      await new Promise((r) => setTimeout(r, 20));
    }
    reopen.afterRead = afterTheRead(seen);
    const save = await sampled(rootPid, () => messageAfter(p, 'save', (t) => t !== '' && !t.startsWith('保存しています…')));
    const same = Buffer.compare(await readFile(files.saved), bytes) === 0;
    return { native, parts, reopen, save, same };
  });
  // The read alone and the JSON baseline, in another fresh window.
  const alone = await inFreshWindow(bytes, size, ['project', 'project'], async ({ app, p, rootPid }) => {
    await p.run(readerProbe);
    const read = await sampled(rootPid, () => inPage(app.driver, readAlone));
    if (read.value.error) throw new Error(read.value.error);
    const json = await sampled(rootPid, () => inPage(app.driver, jsonBaseline));
    if (json.value.error) throw new Error(json.value.error);
    return { read, json };
  });
  const memoryOf = (run, name) => run.memory.filter((m) => m.name === name).reduce((a, m) => (m.growth > (a?.growth ?? -Infinity) ? m : a), null);
  rows.push({ size, tokens, mb: bytes.length / MB, ...buttons, read: alone.read, jsonRun: alone.json, json: alone.json.value, memoryOf, bytes: bytes.length });
}

const f = (v, d = 0) => v.toFixed(d);
console.log(`node ${process.version}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
console.log('\n| units | tokens | file MB | reopen ms | of which read ms | after the read ms (message / frame) | JSON.parse + native read ms | ratio | read alone ratio | save ms | JSON.stringify + native write ms | ratio | saved bytes equal |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  const reopenBase = r.json.parseMs + r.native.readMs;
  const saveBase = r.json.stringifyMs + r.native.writeMs;
  console.log(
    `| ${r.size.toLocaleString('en')} | ${r.tokens.toLocaleString('en')} | ${f(r.mb, 1)} | ${f(r.reopen.ms)} | ${f(r.read.value.ms)} | ${r.reopen.afterRead ? `${f(r.reopen.afterRead.message)} / ${f(r.reopen.afterRead.frame)}` : '—'} | ${f(r.json.parseMs)} + ${f(r.native.readMs)} | ${f(r.reopen.ms / reopenBase, 2)} | ${f(r.read.value.ms / reopenBase, 2)} | ${f(r.save.ms)} | ${f(r.json.stringifyMs)} + ${f(r.native.writeMs)} | ${f(r.save.ms / saveBase, 2)} | ${r.same} |`,
  );
}
console.log('\n| units | parts | parts sent MB | file ÷ sent | native read ms a part | native compression ms a part | parts crossing one after another ms | inflating them in the page ms |');
console.log('|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  const native = r.parts ? `${f(r.parts.read_ms, 1)} | ${f(r.parts.compress_ms, 1)}` : 'not built | not built';
  console.log(`| ${r.size.toLocaleString('en')} | ${Math.ceil(r.bytes / r.json.partSize)} | ${f(r.json.sent / MB, 1)} | ${f(r.bytes / r.json.sent, 1)} | ${native} | ${f(r.json.crossMs)} | ${f(r.json.inflateMs)} |`);
}
console.log('\n| units | step | process | peak RSS MB | growth MB | growth ÷ file size |');
console.log('|---|---|---|---|---|---|');
for (const r of rows) {
  for (const [step, run] of [['open (button)', r.reopen], ['save (button)', r.save], ['read alone (fresh window)', r.read], ['JSON baseline (same window, after)', r.jsonRun]]) {
    for (const name of ['sorumika_testhost', 'WebKitWebProcess', 'WebKitNetworkProcess']) {
      const m = r.memoryOf(run, name);
      if (m) console.log(`| ${r.size.toLocaleString('en')} | ${step} | ${name} | ${f(m.peak / MB)} | ${f(m.growth / MB)} | ${f(m.growth / r.bytes, 2)} |`);
    }
  }
}
