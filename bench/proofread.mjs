// Benchmark: what the page does before a whole-text proofreading run sends anything: the word
// list of the text (fixes, decisions, tokens), its paragraphs and each paragraph's key. Baseline
// in the same run: JSON.stringify of the same tokens (what writing the check's tokens once
// costs).
//
//   node bench/proofread.mjs [rounds=7]
//
// Text: 吾輩は猫である of the corpus without its notation (ruby, bars, editor's notes). Tokens
// and decisions: the stand-in reading service's own analysis of that text (mode "standard",
// chunks of lines up to the service's 20,000 units), moved to whole-text offsets.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { normalizeAnswer, MAX_TEXT } from '../tests/peers/readings.mjs';
import { loadPageModules } from './lib/page-modules.mjs';

v8.setFlagsFromString('--expose-gc');
const collect = vm.runInNewContext('gc');

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 7);

const page = await loadPageModules(root, `export { proofWords, proofParagraphs, paragraphKey } from './web/core/ai/proof-paragraphs';`);

const source = readFileSync(join(root, '..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8').replace(/\r\n?/g, '\n');
const text = source.slice(source.indexOf('　吾輩')).replace(/《[^》]*》|｜|［＃[^］]*］/gu, '');

/** The stand-in's tokens and decisions of the whole text, chunk by chunk of whole lines. */
function analyse() {
  const tokens = [];
  const decisions = [];
  let start = 0;
  while (start < text.length) {
    let end = Math.min(text.length, start + MAX_TEXT);
    if (end < text.length) {
      const feed = text.lastIndexOf('\n', end - 1);
      if (feed > start) end = feed + 1;
    }
    const answer = normalizeAnswer({ text: text.slice(start, end), options: { mode: 'standard', outputs: ['tokens'] } });
    for (const t of answer.outputs.tokens) tokens.push({ ...t, index: tokens.length, begin: t.begin + start, end: t.end + start });
    for (const d of answer.decisions) decisions.push({ ...d, begin: d.begin + start, end: d.end + start });
    start = end;
  }
  return { tokens, decisions };
}

const { tokens, decisions } = analyse();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timed(work) {
  collect();
  const started = performance.now();
  const out = work();
  return { ms: performance.now() - started, out };
}

const proofread = () => {
  const words = page.proofWords(text, decisions, tokens, []);
  const paragraphs = page.proofParagraphs(text, words);
  const keys = paragraphs.map(page.paragraphKey);
  return { words: words.length, paragraphs: paragraphs.length, keys: new Set(keys).size };
};
const baseline = () => JSON.stringify(tokens).length;

// One round each, untimed, to warm up.
const shape = proofread();
const jsonLength = baseline();
const ours = [];
const base = [];
for (let round = 0; round < rounds; round++) {
  ours.push(timed(proofread).ms);
  base.push(timed(baseline).ms);
}
const m = median(ours);
const b = median(base);
console.log(`text ${text.length.toLocaleString('en')} units, ${tokens.length.toLocaleString('en')} tokens, ${decisions.length} decisions`);
console.log(`words ${shape.words.toLocaleString('en')}, paragraphs ${shape.paragraphs}, distinct keys ${shape.keys}; tokens as JSON ${(jsonLength / 1e6).toFixed(1)} M characters`);
console.log(`medians of ${rounds} rounds (least in brackets), ms:`);
console.log(`  words + paragraphs + keys   ${m.toFixed(1)} (${Math.min(...ours).toFixed(1)})`);
console.log(`  JSON.stringify(tokens)      ${b.toFixed(1)} (${Math.min(...base).toFixed(1)})`);
console.log(`  ratio                       ${(m / b).toFixed(2)}`);
