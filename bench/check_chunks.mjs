// Benchmark: the page's share of a reading check of a long manuscript: choosing the chunk
// size, cutting the text, placing the fixes and merging the chunk answers into one result.
// The service's time is left out (the answers are ready), and so is decoding the answers
// (Base64, UTF-8, JSON), which is measured apart. Baselines in the same run: JSON.parse of the
// same answers and one scan over the text.
//
//   node bench/check_chunks.mjs [rounds=7]
//
// Text: the corpus manuscripts (../shared/corpus, UTF-8 copies) joined and repeated up to each
// size. Answers: one token per 1.5 characters and one decision (with its site) per 10, with
// the fields the service sends; one fix per 1,000 characters.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { loadPageModules } from './lib/page-modules.mjs';
import { answerFor } from './lib/service-answers.mjs';

// Collect before each timed section, so that the garbage of the untimed preparation (parsing
// the answers) is not collected inside it.
v8.setFlagsFromString('--expose-gc');
const collect = vm.runInNewContext('gc');

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 7);
const sizes = process.env.BENCH_SIZES ? process.env.BENCH_SIZES.split(",").map(Number) : [50_000, 200_000, 500_000];

const page = await loadPageModules(root, `export { normalizeText, fitChunkSize } from './web/core/check/chunked-check';
               export { splitByParagraph } from './web/core/check/split-text';
               export { fromBase64 } from './web/core/base/base64';`);

const corpusDir = join(root, '..', 'shared', 'corpus');
const corpus = readdirSync(corpusDir)
  .filter((name) => name.endsWith('.utf8.txt'))
  .sort()
  .map((name) => readFileSync(join(corpusDir, name), 'utf8'))
  .join('\n');

function textOf(size) {
  return corpus.repeat(Math.ceil(size / corpus.length)).slice(0, size);
}

// Times are the process's CPU time (user and system, every thread), so that other programs
// running on the machine at the same time do not count; garbage collection is included.
const now = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const least = (values) => Math.min(...values);

function timed(fn) {
  const times = [];
  let result;
  for (let r = 0; r < rounds; r++) {
    collect();
    const start = now();
    result = fn();
    times.push(now() - start);
  }
  return { ms: median(times), best: least(times), result };
}

const rows = [];
for (const size of sizes) {
  const text = textOf(size);
  const fixes = [];
  for (let at = 500; at + 2 <= size; at += 1000) fixes.push({ begin: at, end: at + 2, reading: 'よみ' });
  const chunkSize = page.fitChunkSize(text, fixes);
  const chunks = page.splitByParagraph(text, chunkSize);
  const answerTexts = chunks.map(answerFor);
  const answerBase64 = answerTexts.map((t) => Buffer.from(t, 'utf8').toString('base64'));
  const answerBytes = answerTexts.reduce((n, t) => n + Buffer.byteLength(t), 0);

  // Decoding, as the relay fetch and the service client do it: Base64, UTF-8, JSON.
  const decoder = new TextDecoder();
  const decode = timed(() => answerBase64.map((b) => JSON.parse(decoder.decode(page.fromBase64(b)))).length);
  const parse = timed(() => answerTexts.map((t) => JSON.parse(t)).length);

  // The page's share: the run with answers that are ready. The run takes the decoded answers
  // over (it moves their records into the result), so every round gets freshly parsed ones.
  const options = { mode: 'standard', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] };
  const times = [];
  let result;
  for (let r = 0; r <= rounds; r++) {
    const ready = answerTexts.map((t) => JSON.parse(t));
    let k = 0;
    const client = { normalize: async () => ready[k++], estimate: async () => ({}) };
    collect();
    const start = now();
    result = await page.normalizeText(text, { client, options, fixes });
    if (r > 0) times.push(now() - start); // the first round warms up
    if (process.env.BENCH_VERBOSE) console.error('run', size, r, (now() - start).toFixed(1), 'ended at', performance.now().toFixed(0));
  }
  const run = { ms: median(times), best: least(times), result };

  // One scan over the text: the floor of any pass over it.
  const scan = timed(() => {
    let lines = 0;
    for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) === 10) lines++;
    return lines;
  });

  rows.push({
    size,
    chunks: chunks.length,
    chunkSize,
    tokens: result.tokens.length,
    decisions: result.decisions.length,
    answerMb: answerBytes / 1e6,
    pageMs: run.ms,
    pageBest: run.best,
    decodeMs: decode.ms,
    parseMs: parse.ms,
    parseBest: parse.best,
    scanMs: scan.ms,
  });
}

const fmt = (v, d = 1) => v.toFixed(d);
const num = (v) => v.toLocaleString('en');
console.log(`rounds: ${rounds}; CPU times, median (least in brackets); node ${process.version}`);
console.log('| characters | chunks | tokens | decisions | answers MB | page ms | page ms / 100k chars | decode ms | JSON.parse ms | text scan ms | page / JSON.parse | page / scan |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  console.log(
    `| ${num(r.size)} | ${r.chunks} | ${num(r.tokens)} | ${num(r.decisions)} | ${fmt(r.answerMb)} | ${fmt(r.pageMs)} (${fmt(r.pageBest)}) | ${fmt((r.pageMs * 100_000) / r.size)} (${fmt((r.pageBest * 100_000) / r.size)}) | ${fmt(r.decodeMs)} | ${fmt(r.parseMs)} (${fmt(r.parseBest)}) | ${fmt(r.scanMs, 2)} | ${fmt(r.pageMs / r.parseMs, 3)} (${fmt(r.pageBest / r.parseBest, 3)}) | ${fmt(r.pageMs / r.scanMs, 0)} |`,
  );
}
const first = rows[0];
const last = rows[rows.length - 1];
console.log(
  `growth: page time per character at ${num(last.size)} / at ${num(first.size)} = ${fmt(last.pageMs / last.size / (first.pageMs / first.size), 2)} ` +
    `(least: ${fmt(last.pageBest / last.size / (first.pageBest / first.size), 2)}; 1.00 is linear)`,
);
