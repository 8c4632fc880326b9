// Benchmark: how long the thread is held at the end of a check of a long manuscript, from the
// moment the last chunk's answer arrives until the result is the page's. The steps are the
// check's own, in its order: the last answer's JSON, the merge, moving ruby fixes onto words,
// the word list, the pinned readings, the second reader's comparisons (every reading already
// in its cache, as on a second check, so no step waits for the engine) and the view's items.
// A probe that runs as often as the thread lets it records the longest gap between two of its
// turns: the longest stall a user would meet. Baseline in the same run: the same steps with a
// clock that never ends a slice (the work done in one go, as before slices), and JSON.parse of
// one chunk's answer.
//
//   node bench/check_end.mjs [rounds=3]     (BENCH_SIZES=200000,1000000 by default)
//
// Text: the corpus manuscripts (../shared/corpus, UTF-8 copies), longest first, joined and
// repeated up to each size. One ruby fix per 1,000 characters.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import { loadPageModules } from './lib/page-modules.mjs';
import { answerFor } from './lib/service-answers.mjs';
import { corpusText } from './lib/novel.mjs';
import { stallProbe } from './lib/stall-probe.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 3);
const sizes = (process.env.BENCH_SIZES ?? '200000,1000000').split(',').map(Number);

const page = await loadPageModules(
  root,
  `export { normalizeText, fitChunkSize } from './web/core/check/chunked-check';
   export { splitByParagraph } from './web/core/check/split-text';
   export { plainWordsInSlices, viewItems, viewItemsInSlices } from './web/core/check/reading-html';
   export { pinnedReading } from './web/core/check/decision-sources';
   export { realignedFixes } from './web/core/check/check-request';
   export { secondReading } from './web/core/speech/second-reader';
   export { collectInSlices, sliceClock, wholeClock } from './web/core/base/slices';`,
);

const textOf = corpusText;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const nextTask = () => new Promise((resolve) => setImmediate(resolve));

/** Heard readings that agree with the analyzer's, for every probe the second reader makes. */
const agreeing = { accentPhrases: async (probe) => [{ moras: [...probe].map((text) => ({ text })) }] };

async function endOfCheck(text, fixes, answerTexts, clockOf, heard) {
  const options = { mode: 'fast', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] };
  let k = 0;
  let probe = null;
  const client = {
    // Each answer arrives in a task of its own, as from the network, and is parsed as the client does.
    normalize: async () => {
      const index = k++;
      await nextTask();
      if (index === answerTexts.length - 1) probe = stallProbe();
      return JSON.parse(answerTexts[index]);
    },
  };
  const started = { at: 0 };
  const result = await page.normalizeText(text, { client, options, fixes, clock: clockOf(), progress: (done, total) => done === total && (started.at = performance.now()) });
  const realigned = page.realignedFixes(fixes, result.tokens);
  const words = await page.plainWordsInSlices(result.tokens, result.decisions, clockOf());
  const pinned = await page.collectInSlices(result.decisions, page.pinnedReading, clockOf());
  const taken = [...result.decisions, ...realigned.fixes];
  const second = await page.secondReading(text, result.tokens, taken, { engine: agreeing, speaker: 3, heard, clock: clockOf() });
  await page.viewItemsInSlices(result.decisions, words, clockOf());
  const items = page.viewItems(result.decisions, words, []);
  const stall = probe.stop();
  return { stall, words: words.length, items: items.length, pinned: pinned.length, suspects: second.found.length, tokens: result.tokens.length };
}

const rows = [];
for (const size of sizes) {
  const text = textOf(size);
  const fixes = [];
  for (let at = 500; at + 2 <= size; at += 1000) fixes.push({ begin: at, end: at + 2, reading: 'よみ', from: 'ruby' });
  const chunks = page.splitByParagraph(text, page.fitChunkSize(text, fixes));
  const answerTexts = chunks.map(answerFor);
  const heard = new Map();
  await endOfCheck(text, fixes, answerTexts, () => page.wholeClock, heard); // fills the second reader's cache, warms up
  const sliced = [];
  const whole = [];
  let shape;
  for (let r = 0; r < rounds; r++) {
    shape = await endOfCheck(text, fixes, answerTexts, () => page.sliceClock(), heard);
    sliced.push(shape.stall);
    whole.push((await endOfCheck(text, fixes, answerTexts, () => page.wholeClock, heard)).stall);
  }
  const parse = [];
  for (let r = 0; r < rounds; r++) {
    const start = performance.now();
    JSON.parse(answerTexts[0]);
    parse.push(performance.now() - start);
  }
    const wall = (list) => median(list.map((stall) => stall.wall));
  const cpu = (list) => median(list.map((stall) => stall.cpu));
  rows.push({ size, chunks: chunks.length, ...shape, sliced: wall(sliced), whole: wall(whole), slicedCpu: cpu(sliced), wholeCpu: cpu(whole), parse: median(parse) });
}

const fmt = (v, d = 1) => v.toFixed(d);
const num = (v) => v.toLocaleString('en');
console.log(`rounds: ${rounds}, medians; node ${process.version}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
console.log('| characters | chunks | tokens | plain words | view items | longest stall in slices: wall ms (CPU ms) | in one go: wall ms (CPU ms) | sliced / one go (CPU) | JSON.parse of one full chunk answer ms | sliced CPU / that parse |');
console.log('|---|---|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  console.log(
    `| ${num(r.size)} | ${r.chunks} | ${num(r.tokens)} | ${num(r.words)} | ${num(r.items)} | ${fmt(r.sliced)} (${fmt(r.slicedCpu)}) | ${fmt(r.whole)} (${fmt(r.wholeCpu)}) | ${fmt(r.sliced / r.whole, 3)} (${fmt(r.slicedCpu / r.wholeCpu, 3)}) | ${fmt(r.parse)} | ${fmt(r.slicedCpu / r.parse, 2)} |`,
  );
}
