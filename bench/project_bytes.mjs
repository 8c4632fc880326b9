// Benchmark: the page's share of saving a checked novel: the project file's bytes written in
// pieces (`projectBytes`, in slices, as the save does it) against the baseline of the same run:
// `JSON.stringify(record, null, 2)` and one `TextEncoder.encode` of that text, which is what
// the save did before (a whole string, then a copy for the bridge). The longest stretch the
// thread is held while the pieces are written is recorded as well.
//
//   node bench/project_bytes.mjs [rounds=3]     (BENCH_SIZES=200000,1000000 by default)
//
// Text: the corpus manuscripts (../shared/corpus, UTF-8 copies), longest first, joined and
// repeated up to each size; a check result with a token per 1.5 units and a decision per 10.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import { loadPageModules } from './lib/page-modules.mjs';
import { answerFor } from './lib/service-answers.mjs';
import { corpusText, median } from './lib/novel.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 3);
const sizes = (process.env.BENCH_SIZES ?? '200000,1000000').split(',').map(Number);

const page = await loadPageModules(
  root,
  `export { projectBytes } from './web/core/docs/project-bytes';
   export { fileRecord } from './web/core/docs/project-file';
   export { loadSample } from './web/core/check/sample-project';
   export { normalizeText } from './web/core/check/chunked-check';
   export { sliceClock } from './web/core/base/slices';`,
);

const textOf = corpusText;

/** A probe that takes a turn whenever the thread is free; answers the longest gap. */
function stallProbe() {
  let last = performance.now();
  let longest = 0;
  let running = true;
  const turn = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setImmediate(turn);
  };
  setImmediate(turn);
  return () => {
    running = false;
    return Math.max(longest, performance.now() - last);
  };
}

const rows = [];
for (const size of sizes) {
  const text = textOf(size);
  const options = { mode: 'fast', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] };
  const client = { normalize: async (chunk) => JSON.parse(answerFor(chunk)) };
  const checked = await page.normalizeText(text, { client, options });
  const record = { ...page.loadSample().project, text, fixes: [], pinned: [], checked };
  const baseline = [];
  const pieces = [];
  const stalls = [];
  let bytes = 0;
  for (let r = 0; r < rounds; r++) {
    let start = performance.now();
    bytes = new TextEncoder().encode(`${JSON.stringify(page.fileRecord(record), null, 2)}\n`).length;
    baseline.push(performance.now() - start);
    start = performance.now();
    const stop = stallProbe();
    const written = await page.projectBytes(record, page.sliceClock());
    stalls.push(stop());
    pieces.push(performance.now() - start);
    if (written.length !== bytes) throw new Error('the pieces are not the file');
  }
  rows.push({ size, tokens: checked.tokens.length, mb: bytes / 1e6, baseline: median(baseline), pieces: median(pieces), stall: median(stalls) });
}

const fmt = (v, d = 1) => v.toFixed(d);
console.log(`rounds: ${rounds}, medians of wall time; node ${process.version}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
console.log('| characters | tokens | file MB | stringify + encode ms | projectBytes ms | ratio | longest stall while writing ms |');
console.log('|---|---|---|---|---|---|---|');
for (const r of rows) {
  console.log(`| ${r.size.toLocaleString('en')} | ${r.tokens.toLocaleString('en')} | ${fmt(r.mb)} | ${fmt(r.baseline)} | ${fmt(r.pieces)} | ${fmt(r.pieces / r.baseline, 2)} | ${fmt(r.stall)} |`);
}
