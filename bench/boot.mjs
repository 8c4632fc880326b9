// Benchmark: start-up of the real window against the least a WebKitGTK window does.
//
//   bench/boot.sh [rounds=7]      (after a build; gives the run a display, a session bus and
//                                  an unlocked throw-away keyring, then runs this script)
//
// The program is the test host in window mode (the shipping program's start-up, window, page
// and command table) with --report-status, pointed at the stand-in reading service, VOICEVOX
// engine and release site. Its figure is the time from spawning the process to the page's
// status line written (the boot's reads, the token query and both probes done), taken on the
// page's clock. The baseline is bench/blank_window.cpp, a GTK window with a web view that
// loads an empty document, timed to that document's DOMContentLoaded the same way. Both are
// started from here with the same environment, alternately, on the same display.
//
// Memory: some seconds after that moment, the resident memory of the process and all its
// descendants (the UI process, WebKitWebProcess, WebKitNetworkProcess, ...): the sum of RSS,
// which counts shared library pages once per process, and of PSS, which shares them out.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { start as startService } from '../tests/peers/service.mjs';
import { descendants } from '../tests/lib/processes.mjs';
import { start as startVoicevox } from '../tests/peers/voicevox.mjs';
import { start as startRelease } from '../tests/peers/release.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const build = process.env.SORUMIKA_BUILD ?? join(root, 'build');
const testHost = join(build, 'tests', 'sorumika_testhost');
const rounds = Number(process.argv[2] ?? 7);
const before = process.env.SORUMIKA_BEFORE; // an earlier build's test host, measured beside
const settleMs = 3000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
/** A wait that does not keep the process alive once everything else is done. */
const deadline = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());
const startLoad = loadavg()[0];
const now = () => performance.timeOrigin + performance.now();

if (!process.env.DISPLAY) throw new Error('no DISPLAY: run bench/boot.sh');
if (!existsSync(testHost)) throw new Error(`no test host at ${testHost}: build first`);

/** Compiles the baseline into the build folder when it is missing or older than its source. */
function blankWindow() {
  const source = join(root, 'bench', 'blank_window.cpp');
  const binary = join(build, 'bench', 'blank_window');
  if (existsSync(binary) && statSync(binary).mtimeMs > statSync(source).mtimeMs) return binary;
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1', 'gtk+-3.0']).toString().trim().split(/\s+/);
  mkdirSync(dirname(binary), { recursive: true });
  execFileSync('g++', ['-std=c++20', '-O2', '-Wall', '-Wextra', '-o', binary, source, ...flags], { stdio: 'inherit' });
  return binary;
}

const kilobytes = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);

/** RSS and PSS in MiB of `pid` and its descendants, with the share of each program name. */
function memoryOf(pid) {
  const byName = {};
  let rss = 0;
  let pss = 0;
  for (const each of [pid, ...descendants(pid)]) {
    try {
      const name = readFileSync(`/proc/${each}/comm`, 'utf8').trim();
      const r = kilobytes(readFileSync(`/proc/${each}/status`, 'utf8'), 'VmRSS') / 1024;
      const p = kilobytes(readFileSync(`/proc/${each}/smaps_rollup`, 'utf8'), 'Pss') / 1024;
      rss += r;
      pss += p;
      byName[name] ??= { rss: 0, pss: 0, count: 0 };
      byName[name].rss += r;
      byName[name].pss += p;
      byName[name].count += 1;
    } catch {}
  }
  return { rss, pss, byName };
}

/** Starts `command`, waits for its line starting with `mark`, measures, then ends it. */
async function measure(command, args, mark) {
  const started = now();
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const lines = readline.createInterface({ input: child.stdout });
  try {
    const line = await Promise.race([
      new Promise((resolve) => lines.on('line', (l) => l.startsWith(mark + ' ') && resolve(l))),
      exited.then(() => Promise.reject(new Error(`${command} ended early:\n${stderr}`))),
      deadline(30_000).then(() => Promise.reject(new Error(`${command} did not print "${mark}":\n${stderr}`))),
    ]);
    const report = JSON.parse(line.slice(mark.length + 1));
    if (report.late) throw new Error(`${command}: the watch began after the status line was written`);
    await sleep(settleMs);
    const loaded = (report.loaded ?? report.at) - started;
    return { ms: report.at - started, loaded, boot: report.at - started - loaded, text: report.text, ...memoryOf(child.pid) };
  } finally {
    lines.close();
    const group = descendants(child.pid);
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {}
    await Promise.race([exited, deadline(5000)]);
    for (const pid of [child.pid, ...group]) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {}
    }
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const scratch = await mkdtemp(join(tmpdir(), 'sorumika-bench-boot-'));
const service = await startService();
const voicevox = await startVoicevox();
const release = await startRelease();
try {
  const configDir = join(scratch, 'config');
  await mkdir(configDir);
  await writeFile(
    join(configDir, 'settings.json'),
    JSON.stringify({ api_url: service.url, voicevox_url: voicevox.url, dictionary: 'modern', mecab_path: '/usr/bin/mecab', unidic_dir: null, script: null }),
  );
  const sorumikaArgs = ['--report-status', '--config-dir', configDir, '--release-url', release.manifestUrl];
  const programs = {
    sorumika: [testHost, sorumikaArgs, 'status-written'],
    blank: [blankWindow(), [], 'loaded'],
  };
  // An earlier build's test host, to compare before and after a change in one run.
  if (before) programs.before = [before, sorumikaArgs, 'status-written'];
  const names = Object.keys(programs);
  const results = Object.fromEntries(names.map((name) => [name, []]));
  // One start of each first, unrecorded: files in the cache, and the program's first start
  // (the welcome, local storage made) out of the way. The order turns every round, so no
  // program always starts right after the same one.
  for (let round = 0; round <= rounds; round++) {
    const order = names.map((_, i) => names[(i + round) % names.length]);
    for (const name of order) {
      const result = await measure(...programs[name]);
      if (name !== 'blank' && !/^API: つながる（.*） \/ VOICEVOX: つながる（\d+ 声）$/.test(result.text))
        throw new Error(`the boot did not reach both stand-ins: ${result.text}`);
      if (round > 0) results[name].push(result);
    }
  }

  const figure = (name, key) => median(results[name].map((r) => r[key]));
  const fmt = (v, unit, digits) => `${v.toFixed(digits)} ${unit}`;
  const range = (name, key, digits) => {
    const values = results[name].map((r) => r[key]);
    return `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)}`;
  };
  const row = (label, key, unit, digits) => {
    const base = figure('blank', key);
    const cells = names
      .filter((name) => name !== 'blank')
      .map((name) => {
        const ours = figure(name, key);
        return `${name} ${fmt(ours, unit, digits).padStart(10)} (${range(name, key, digits)}) ${(ours / base).toFixed(2)}×`;
      });
    console.log(`${label.padEnd(38)} ${cells.join('  ')}  blank ${fmt(base, unit, digits).padStart(10)} (${range('blank', key, digits)})`);
  };
  console.log(`rounds: ${rounds} of each (medians, with the range, and the ratio to the blank window), after one unrecorded start of each`);
  console.log(`load average (1 min): ${startLoad.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end`);
  console.log(`status line: ${results.sorumika.at(-1).text}`);
  row('start → status line / blank loaded', 'ms', 'ms', 0);
  row('start → page loaded (DOMContentLoaded)', 'loaded', 'ms', 0);
  for (const name of names.filter((n) => n !== 'blank'))
    console.log(`${`page loaded → status line, ${name}`.padEnd(38)} ${`${figure(name, 'boot').toFixed(0)} ms`.padStart(10)}`);
  row('resident memory, all processes: RSS', 'rss', 'MiB', 1);
  row('resident memory, all processes: PSS', 'pss', 'MiB', 1);
  for (const name of names) {
    const last = results[name].at(-1).byName;
    const parts = Object.entries(last).map(
      ([proc, m]) => `${proc}${m.count > 1 ? ` ×${m.count}` : ''} ${m.rss.toFixed(1)}/${m.pss.toFixed(1)}`,
    );
    console.log(`  ${name} by process (RSS/PSS MiB, last round): ${parts.join(', ')}`);
  }
} finally {
  await Promise.all([service.close(), voicevox.close(), release.close()]);
  await rm(scratch, { recursive: true, force: true });
}
