// Benchmark: recording corrections into a full misreads log, the whole road: the page's
// recorder builds the record and the new list, the bridge sends it over the window's IPC, the
// native side reads and validates 5,000 records and writes misreadings.json atomically (temporary
// file, fsync, rename, folder sync). The baseline, in the same run, is `dd conv=fsync` writing the
// same number of bytes into the same folder.
//
//   bench/private-session.sh node bench/misreads.mjs [rounds=7]      (after a build)
//
// Two figures: one correction into a log of 5,000 records with 200-character sentences, and 50
// corrections made back to back (each written after the one before, from the latest log).
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { windowScript } from '../tests/lib/page-code.mjs';
import { inPage, openApp } from '../tests/e2e/lib/harness.mjs';
import { startHost, tempDir } from '../tests/lib/host.mjs';

const rounds = Number(process.argv[2] ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const entry = `
import { chooseBridge } from './web/shell/bridge';
import { createMisreadsRecorder } from './web/core/dict/misreads-recorder';
const bridge = chooseBridge(window);
const sentence = (i) => ('第' + i + '章　').padEnd(100, 'あ') + '今日'.padEnd(100, 'い');
const full = () =>
  Array.from({ length: 5000 }, (_, i) => ({
    at: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
    sentence: sentence(i),
    begin: 100,
    end: 102,
    surface: '今日',
    wrong: 'こんにち',
    right: 'きょう',
    how: 'fix',
    mode: 'standard',
    depth: 1,
    dictionary: 'modern',
    source: 'zel',
  }));
// One line of 200 characters per correction, each word at its own place.
const line = sentence(99999);
const text = Array.from({ length: 60 }, () => line).join('\\n');
window.__misreadsFull = full;
window.__misreadsBench = async (count) => {
  const state = { text, misreads: await bridge.misreadsSet(full()) };
  const recorder = createMisreadsRecorder({
    bridge,
    state,
    queueLearn: () => {},
    scene: () => ({ sample: false, recording: true, mode: 'standard', depth: 1, dictionary: 'modern' }),
    now: () => new Date().toISOString(),
    render: () => {},
  });
  const start = performance.now();
  const all = [];
  for (let i = 0; i < count; i++) {
    const at = i * (line.length + 1) + 100;
    all.push(recorder.recordCorrection(at, at + 2, { reading: 'こんにち', source: 'zel' }, 'きょう' + 'ー'.repeat(i % 20), 'fix'));
  }
  await Promise.all(all);
  const ms = performance.now() - start;
  return { ms, records: state.misreads.length };
};
`;

const script = await windowScript(entry);

const app = await openApp();
try {
  // 50 writes of a full log take longer than WebDriver's default limit for one script.
  await app.driver.manage().setTimeouts({ script: 600_000 });
  await app.driver.executeScript(script);
  const run = (count) => inPage(app.driver, 'window.__misreadsBench(arguments[0]).then(done, (e) => done({ error: String(e) }));', count);
  const file = join(app.folders.configDir, 'misreadings.json');
  const copy = join(app.folders.configDir, 'dd-source.bin');
  const target = join(app.folders.configDir, 'dd-target.json');

  /** dd writing the file's bytes with fsync, timed from here (the spawn counts, as the IPC does). */
  function ddOnce() {
    const start = performance.now();
    execFileSync('dd', [`if=${copy}`, `of=${target}`, 'bs=1M', 'conv=fsync'], { stdio: 'ignore' });
    return performance.now() - start;
  }

  const one = [];
  const fifty = [];
  const dd = [];
  const native = [];
  // Where the time goes: the same command through the headless test host (no window, no page).
  const host = startHost({ configDir: await tempDir('sorumika-bench-') });
  const records = JSON.parse(await inPage(app.driver, 'done(JSON.stringify(window.__misreadsFull()));'));
  let bytes = 0;
  for (let r = 0; r < rounds; r++) {
    const single = await run(1);
    if (single.error) throw new Error(single.error);
    one.push(single.ms);
    bytes = statSync(file).size;
    writeFileSync(copy, readFileSync(file));
    dd.push(ddOnce());
    const many = await run(50);
    if (many.error) throw new Error(many.error);
    if (many.records !== 5000) throw new Error(`the log holds ${many.records} records`);
    fifty.push(many.ms);
    rmSync(target, { force: true });
    const start = performance.now();
    const answer = await host.request('misreads_set', { records });
    native.push(performance.now() - start);
    if (!Array.isArray(answer.ok)) throw new Error(`headless misreads_set: ${JSON.stringify(answer).slice(0, 200)}`);
  }
  await host.close();
  const best = (values) => Math.min(...values);
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`misreadings.json: ${bytes} bytes (5,000 records, 200-character sentences); rounds: ${rounds} (wall time; best and median)`);
  console.log('');
  console.log('| what | best | median | best × dd conv=fsync |');
  console.log('|---|---|---|---|');
  console.log(`| dd conv=fsync of the same bytes (baseline) | ${ms(best(dd))} | ${ms(median(dd))} | 1× |`);
  console.log(`| one correction (page, IPC, validation, atomic write) | ${ms(best(one))} | ${ms(median(one))} | ${(best(one) / best(dd)).toFixed(1)}× |`);
  console.log(`| of one correction: misreads_set alone, headless host (JSON in, validation, atomic write, JSON out) | ${ms(best(native))} | ${ms(median(native))} | ${(best(native) / best(dd)).toFixed(1)}× |`);
  console.log(`| 50 corrections in a row | ${ms(best(fifty))} | ${ms(median(fifty))} | ${(best(fifty) / best(dd)).toFixed(1)}× (${(best(fifty) / 50 / best(dd)).toFixed(1)}× a correction) |`);
} finally {
  await app.dispose();
}
