// Benchmark: the dictionary words of a long manuscript, as a check finds them (`entriesInText`)
// and as the local road fixes them (`dictionaryFixes`), against one `normalizeNewlines` pass over
// the same text in the same run.
//
//   node bench/dict.mjs [rounds=9]
//
// Text: the 375,000-character novel (../shared/corpus/wagahaiwa_nekodearu.utf8.txt).
// Dictionaries, in two set-ups:
//   - many: 50 dictionaries of 5,000 words each, made of the novel's own characters but mostly
//     not in it (one word in 500 is taken from the text), plus one of 100 words from the text;
//   - one: only the dictionary of 100 words from the text.
// The local road gets one token per character, so that every word sits on token edges.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { loadPageModules } from './lib/page-modules.mjs';

v8.setFlagsFromString('--expose-gc');
const collect = vm.runInNewContext('gc');

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 9);

const page = await loadPageModules(root, `export { entriesInText } from './web/core/dict/text-entries';
               export { indexSurfaces, sweepText } from './web/core/dict/surface-index';
               export { dictionaryFixes } from './web/core/dict/dictionary-fixes';
               export { normalizeNewlines } from './web/core/dict/newlines';`);

const text = readFileSync(join(root, '..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
const crlf = text.replace(/\n/g, '\r\n');

// A fixed seed, so that every run measures the same words.
let state = 12345;
const next = () => {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) / 0x100000000;
};
const below = (n) => Math.floor(next() * n);

const letters = [...new Set(text.replace(/\s/g, ''))];
const reading = (n) => 'あいうえおかきくけこ'.slice(0, Math.max(1, Math.min(10, n)));
const fromText = () => {
  const length = 2 + below(3);
  const at = below(text.length - length);
  return text.slice(at, at + length);
};
const made = () => Array.from({ length: 2 + below(4) }, () => letters[below(letters.length)]).join('');

function dictionary(id, count, word) {
  const seen = new Set();
  const entries = [];
  while (entries.length < count) {
    const surface = word();
    if (/\s/.test(surface) || seen.has(surface)) continue;
    seen.add(surface);
    entries.push(entries.length % 4 === 0
      ? { surface, candidates: ['あ', 'い'] }
      : { surface, fixed: reading(surface.length) });
  }
  return { id, name: id, entries };
}

const small = dictionary('small', 100, fromText);
const many = [
  ...Array.from({ length: 50 }, (_, d) => dictionary(`d${d}`, 5000, () => (below(500) === 0 ? fromText() : made()))),
  small,
];
const setups = [
  { name: '50 × 5,000 + 1 × 100', dicts: many },
  { name: '1 × 100', dicts: [small] },
];
const tokens = Array.from({ length: text.length }, (_, i) => ({ begin: i, end: i + 1 }));

// Process CPU time, not wall time: the machine this runs on is shared with other builds, and a
// process waiting for a core would otherwise count the wait. One untimed call first, so that
// the compiler has seen the code. Load from other processes only ever adds time, so the ratios
// are taken between the best rounds; the medians are printed beside them.
const cpuMs = () => {
  const used = process.cpuUsage();
  return (used.user + used.system) / 1000;
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
function timed(fn, repeat = 1) {
  let result = fn();
  const times = [];
  for (let r = 0; r < rounds; r++) {
    collect();
    const start = cpuMs();
    for (let k = 0; k < repeat; k++) result = fn();
    times.push((cpuMs() - start) / repeat);
  }
  return { ms: Math.min(...times), median: median(times), result };
}

// One pass is far below a millisecond: timed over 200 passes a round.
const baseline = timed(() => page.normalizeNewlines(text).length, 200);
const baselineCrlf = timed(() => page.normalizeNewlines(crlf).length, 200);
console.log(`text: ${text.length} code units; rounds: ${rounds} (process CPU time, best and median)`);
console.log(`normalizeNewlines, the text as it is (LF only): ${baseline.ms.toFixed(3)} ms, median ${baseline.median.toFixed(3)} ms (baseline)`);
console.log(`normalizeNewlines, the same text with CR LF ends: ${baselineCrlf.ms.toFixed(3)} ms, median ${baselineCrlf.median.toFixed(3)} ms`);
console.log('');
console.log('| dictionaries | words | function | found | best | median | best × LF pass | best × CR LF pass |');
console.log('|---|---|---|---|---|---|---|---|');
for (const setup of setups) {
  const enabled = setup.dicts.map((d) => d.id);
  const words = setup.dicts.reduce((n, d) => n + d.entries.length, 0);
  const inText = timed(() => page.entriesInText(text, setup.dicts, enabled));
  const fixes = timed(() => page.dictionaryFixes(text, setup.dicts, enabled, [], tokens));
  const row = (fn, t, found) =>
    console.log(`| ${setup.name} | ${words} | ${fn} | ${found} | ${t.ms.toFixed(1)} ms | ${t.median.toFixed(1)} ms | ${(t.ms / baseline.ms).toFixed(0)}× | ${(t.ms / baselineCrlf.ms).toFixed(1)}× |`);
  row('entriesInText', inText, `${inText.result.entries.length} sent, ${inText.result.dropped} dropped`);
  const index = timed(() => page.indexSurfaces(setup.dicts, enabled));
  const sweep = timed(() => page.sweepText(text, index.result));
  row('of which: the index of the words', index, `${index.result.words.length} surfaces`);
  row('of which: the sweep over the text', sweep, '');
  // For scale: one plain search of the whole text per word, which the index avoids. Over many
  // words it is measured on the first 2,000 and scaled up.
  const all = setup.dicts.flatMap((d) => d.entries.map((e) => e.surface));
  const sample = all.slice(0, 2000);
  const naive = timed(() => sample.filter((surface) => text.includes(surface)).length, 1);
  const scaled = { ms: (naive.ms * all.length) / sample.length, median: (naive.median * all.length) / sample.length };
  row(all.length > sample.length ? 'for scale: one search of the text per word (scaled from 2,000)' : 'for scale: one search of the text per word', scaled, '');
  row('dictionaryFixes', fixes, `${fixes.result.fixes.length} fixes, ${fixes.result.candidates} candidates, ${fixes.result.misaligned} misaligned`);
}
