// Benchmark: the page's piece-wise reading of a checked novel's project file (`ProjectStream`:
// UTF-8 decoding a piece at a time, `JsonPieces`, and the reader's checks at the end) against
// the baselines of the same run: one `JSON.parse` of the whole text, and one `TextDecoder` of
// the whole bytes followed by that `JSON.parse` (what the open did before it read in parts).
// The bytes are handed over in 64 KiB pieces, as the inflating of the parts hands them on,
// without slices (`wholeClock`): the reading's own cost, not the window's turns.
//
//   node bench/project_read.mjs [rounds=5] [earlier commit]
//
// With a commit, the reader of that commit (its web/ folder taken with `git archive`) is timed
// too, alternating with today's in the same rounds. BENCH_SIZES=200000,1000000 by default.
//
// The project: the corpus text checked by the page's own chunked check over the stand-in answers
// (a token per 1.5 units, a decision with its site per 10), written by the page's own writer.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadPageModules } from './lib/page-modules.mjs';
import { answerFor } from './lib/service-answers.mjs';
import { corpusText, median } from './lib/novel.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 5);
const earlier = process.argv[3];
const sizes = (process.env.BENCH_SIZES ?? '200000,1000000').split(',').map(Number);
const pieceBytes = 1 << 16;

const page = await loadPageModules(
  root,
  `export { projectBytes } from './web/core/docs/project-bytes';
   export { loadSample } from './web/core/check/sample-project';
   export { normalizeText } from './web/core/check/chunked-check';
   export { wholeClock } from './web/core/base/slices';`,
);

const readerLines = `export { ProjectStream } from './web/core/docs/project-stream';
   export { wholeClock } from './web/core/base/slices';`;

/** The reader of each code to time: today's, and an earlier commit's when one is named. */
async function readers() {
  const list = [{ name: 'today', modules: await loadPageModules(root, readerLines) }];
  if (earlier === undefined) return list;
  const tree = mkdtempSync(join(os.tmpdir(), 'project-read-'));
  try {
    const archive = execFileSync('git', ['-C', root, 'archive', earlier, 'web', 'tsconfig.json'], { maxBuffer: 1 << 30 });
    execFileSync('tar', ['-x', '-C', tree], { input: archive });
    list.unshift({ name: earlier, modules: await loadPageModules(tree, readerLines) });
  } finally {
    rmSync(tree, { recursive: true, force: true });
  }
  return list;
}

async function readInPieces({ ProjectStream, wholeClock }, bytes) {
  const reader = new ProjectStream();
  for (let at = 0; at < bytes.length; at += pieceBytes) await reader.push(bytes.subarray(at, at + pieceBytes), wholeClock);
  return reader.end(wholeClock);
}

async function projectFile(size) {
  const text = corpusText(size);
  const options = { mode: 'fast', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] };
  const client = { normalize: async (chunk) => JSON.parse(answerFor(chunk)) };
  const checked = await page.normalizeText(text, { client, options });
  const record = { ...page.loadSample().project, text, fixes: [], pinned: [], checked };
  return { tokens: checked.tokens.length, bytes: await page.projectBytes(record, page.wholeClock) };
}

const codes = await readers();
const loads = [];
const rows = [];
for (const size of sizes) {
  const { tokens, bytes } = await projectFile(size);
  const times = { decode: [], parse: [], ...Object.fromEntries(codes.map(({ name }) => [name, []])) };
  for (let r = 0; r < rounds; r++) {
    loads.push(os.loadavg()[0]);
    let start = performance.now();
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    times.decode.push(performance.now() - start);
    start = performance.now();
    const whole = JSON.parse(text);
    times.parse.push(performance.now() - start);
    for (const { name, modules } of r % 2 === 0 ? codes : [...codes].reverse()) {
      start = performance.now();
      const record = await readInPieces(modules, bytes);
      times[name].push(performance.now() - start);
      if (record.checked.tokens.length !== whole.checked.tokens.length || record.text !== whole.text) throw new Error('the pieces read another record');
    }
  }
  rows.push({ size, tokens, mb: bytes.length / 1e6, medians: Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)])), times });
}

const fmt = (v, d = 0) => v.toFixed(d);
const range = (values) => `${fmt(Math.min(...values))}–${fmt(Math.max(...values))}`;
console.log(
  `rounds: ${rounds}, medians of wall time (range); node ${process.version}; load average (1 min) ${fmt(Math.min(...loads), 1)}–${fmt(Math.max(...loads), 1)} on ${os.cpus().length} cores; pieces of ${pieceBytes / 1024} KiB`,
);
console.log(`| units | tokens | file MB | JSON.parse ms | TextDecoder + JSON.parse ms | ${codes.map(({ name }) => `read in pieces (${name}) ms | ratio to parse | ratio to decode + parse`).join(' | ')} |`);
console.log(`|---|---|---|---|---|${codes.map(() => '---|---|---|').join('')}`);
for (const { size, tokens, mb, medians, times } of rows) {
  const both = medians.decode + medians.parse;
  const cells = codes.map(({ name }) => `${fmt(medians[name])} (${range(times[name])}) | ${fmt(medians[name] / medians.parse, 2)} | ${fmt(medians[name] / both, 2)}`);
  console.log(`| ${size.toLocaleString('en')} | ${tokens.toLocaleString('en')} | ${fmt(mb, 1)} | ${fmt(medians.parse)} (${range(times.parse)}) | ${fmt(both)} | ${cells.join(' | ')} |`);
}
