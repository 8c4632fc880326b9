// Benchmark: how long the thread is held on the local road and by the findings, on a long
// manuscript. Each scenario runs the page's own steps in their order, once in slices (as the page
// runs them) and once with a clock that never ends a slice (the same steps in one go, as before
// slices); a probe that runs as often as the thread lets it records the longest gap between two of
// its turns, the longest stall a user would meet.
//
//   node bench/local_end.mjs [rounds=3]     (BENCH_SIZES=200000,1000000 by default)
//
// - local check: from the analyzer's parsed answer to the result the page takes (the tokens,
//   the dictionary fixes with a 400-word dictionary, the decisions, the plain words, the view's
//   items); the JSON.parse of the answer, which the bridge does on the page's thread, apart;
// - local fix: a fix put in and the result rebuilt from the tokens (the same steps but the
//   tokens);
// - proofreading start: the words, the paragraphs and their keys of the whole text;
// - proofreading end: one finding per 2,000 units accepted (its reading before, the reading put
//   in, each after a task as the correction record's answer comes), then the paragraphs marked
//   done. The baseline puts each reading in as before: the decisions filtered and sorted and the
//   whole word list made again;
// - a finding accepted by hand: its paragraph marked done, from its line (sliced) or from the
//   whole text (one go, as before);
// - the findings list's learning proposals with every finding accepted (one go; drawn with the
//   list after every drawing of the view): for a new result and new findings, and drawn again.
//
// Text: the corpus manuscripts (../shared/corpus), longest first, joined and repeated up to each
// size; the analyzer's answer shaped like the local analyzer's (one token per 1.5 units).
import os from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadPageModules } from './lib/page-modules.mjs';
import { corpusText } from './lib/novel.mjs';
import { stallProbe } from './lib/stall-probe.mjs';
import { userDicts } from './lib/user-dicts.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 3);
const sizes = (process.env.BENCH_SIZES ?? '200000,1000000').split(',').map(Number);

const page = await loadPageModules(
  root,
  `export { fromLocalTokensInSlices, localCheckResultInSlices, localDictFixes } from './web/core/check/local-result';
   export { plainWords, plainWordsInSlices, viewItemsInSlices } from './web/core/check/reading-html';
   export { mergeFixes } from './web/core/check/fix-lists';
   export { currentReading } from './web/core/dict/current-reading';
   export { setSpanReading } from './web/check/state-changes';
   export { keysPerLook, paragraphKey, paragraphsHolding, paragraphsOfLines, proofParagraphs, proofParagraphsInSlices, proofWords, proofWordsInSlices } from './web/core/ai/proof-paragraphs';
   export { learnProposals, isBuiltinSite } from './web/core/ai/proof-learn';
   export { collectInSlices, sliceClock, wholeClock } from './web/core/base/slices';`,
);

const kata = (s) => s.replace(/[\u3041-\u3096]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0x60));

/** The local analyzer's answer for the text as JSON text: tokens of one or two units within a line. */
function localAnswer(text) {
  const tokens = [];
  for (let at = 0, n = 0; at < text.length; n++) {
    let end = Math.min(text.length, at + 1 + (n % 2));
    if (text.slice(at, end).includes('\n')) end = text[at] === '\n' ? at + 1 : text.indexOf('\n', at);
    const surface = text.slice(at, end);
    const blank = /\s/.test(surface);
    tokens.push({ surface, pron: blank ? null : kata('よみ'.repeat(surface.length)), form: null, pos: blank ? '空白' : '名詞', begin: at, end });
    at = end;
  }
  return JSON.stringify(tokens);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const nextTask = () => new Promise((resolve) => setImmediate(resolve));

/** Runs `work` under a stall probe; its longest stall and its answer. */
async function probed(work) {
  await nextTask();
  const probe = stallProbe();
  const value = await work();
  return { stall: probe.stop(), value };
}

async function localCheck(text, raw, dicts, clockOf) {
  const clock = clockOf();
  const tokens = await page.fromLocalTokensInSlices(raw, clock);
  const found = page.localDictFixes(text, dicts, ['mine'], [], tokens);
  const result = await page.localCheckResultInSlices(text, tokens, [], found.dict, clock);
  const words = await page.plainWordsInSlices(result.tokens, result.decisions, clockOf());
  await page.viewItemsInSlices(result.decisions, words, clockOf());
  return { result, words };
}

async function localFix(text, checked, dicts, fixes, clockOf) {
  const clock = clockOf();
  const found = page.localDictFixes(text, dicts, ['mine'], fixes, checked.tokens);
  const result = await page.localCheckResultInSlices(text, checked.tokens, fixes, found.dict, clock);
  const words = await page.plainWordsInSlices(result.tokens, result.decisions, clock);
  await page.viewItemsInSlices(result.decisions, words, clock);
  return result;
}

async function proofStart(text, checked, clockOf) {
  const clock = clockOf();
  const words = await page.proofWordsInSlices(text, checked.decisions, checked.tokens, [], clock);
  const paragraphs = await page.proofParagraphsInSlices(text, words, clock);
  return page.collectInSlices(paragraphs, (p) => (page.paragraphKey(p) === '' ? null : p), clock, page.keysPerLook);
}

/** The readings put in as before: the decisions filtered and sorted, the word list made whole. */
function setSpanReadingWhole(state, span, decision) {
  const decisions = state.checked.decisions.filter((d) => !(d.begin < span.end && span.begin < d.end));
  decisions.push(decision);
  state.checked.decisions = decisions.sort((a, b) => a.begin - b.begin);
  state.words = page.plainWords(state.checked.tokens, state.checked.decisions);
}

async function proofEnd(text, base, findings, paragraphs, sliced) {
  const state = { fixes: [], checked: { ...base.result, decisions: [...base.result.decisions] }, words: base.words };
  for (const f of findings) {
    page.currentReading(state.checked, f.begin, f.end);
    await nextTask(); // the correction record's answer
    const decision = { ...f.decision, reading: 'あす', source: 'override', entry_id: 'proofread' };
    if (sliced) page.setSpanReading(state, f, 'あす', decision);
    else setSpanReadingWhole(state, f, decision);
  }
  const clockOf = sliced ? () => page.sliceClock() : () => page.wholeClock;
  const clock = clockOf();
  const words = await page.proofWordsInSlices(text, state.checked.decisions, state.checked.tokens, state.fixes, clock);
  const all = await page.proofParagraphsInSlices(text, words, clock);
  return page.paragraphsHolding(all, paragraphs.map((p) => p.offset)).length;
}

function timed(work) {
  const start = performance.now();
  const value = work();
  return { ms: performance.now() - start, value };
}

const rows = [];
for (const size of sizes) {
  const text = corpusText(size);
  const json = localAnswer(text);
  const dicts = userDicts(text);
  const sliced = () => page.sliceClock();
  const whole = () => page.wholeClock;
  const raw = JSON.parse(json);
  const base = await localCheck(text, raw, dicts, whole); // warms up
  const fixAt = base.result.decisions[Math.floor(base.result.decisions.length / 2)];
  const fixes = page.mergeFixes([], [{ begin: fixAt.begin, end: fixAt.end, reading: 'なおし' }]);
  const findings = [];
  for (let at = 1000; at < size; at += 2000) {
    const d = base.result.decisions.find((x) => x.begin >= at);
    if (d && d.begin < at + 2000) findings.push({ begin: d.begin, end: d.end, surface: d.surface, suggested: 'あす', current: d.reading, status: 'accepted', kind: '読み違い', note: '', zel: null, decision: d });
  }
  const sites = base.result.decisions.map((d) => ({ begin: d.begin, end: d.end, entry_id: 'h_word' }));
  const m = { parse: [], check: [[], []], fix: [[], []], start: [[], []], end: [[], []], line: [], wholeMark: [], proposals: [], proposalsAgain: [] };
  let shape = {};
  for (let r = 0; r < rounds; r++) {
    m.parse.push(timed(() => JSON.parse(json)).ms);
    for (const [k, clockOf] of [sliced, whole].entries()) {
      m.check[k].push((await probed(() => localCheck(text, raw, dicts, clockOf))).stall);
      m.fix[k].push((await probed(() => localFix(text, base.result, dicts, fixes, clockOf))).stall);
      const started = await probed(() => proofStart(text, base.result, clockOf));
      m.start[k].push(started.stall);
      shape.paragraphs = started.value.length;
      m.end[k].push((await probed(() => proofEnd(text, base, findings, started.value.slice(0, 400), k === 0))).stall);
    }
    const offset = findings[Math.floor(findings.length / 2)].begin;
    const sources = { decisions: base.result.decisions, tokens: base.result.tokens, fixes: [] };
    m.line.push(timed(() => page.paragraphsHolding(page.paragraphsOfLines(text, sources, [offset]), [offset]).map(page.paragraphKey)).ms);
    m.wholeMark.push(
      timed(() => page.proofParagraphs(text, page.proofWords(text, sources.decisions, sources.tokens, [])).filter((p) => offset >= p.offset && offset < p.offset + p.text.length).map(page.paragraphKey)).ms,
    );
    // A new result's sites and another set of findings: the sites are indexed and the text counted
    // anew; then the same list drawn again.
    const newSites = sites.slice();
    const turned = [...findings.slice(r + 1), ...findings.slice(0, r + 1)];
    const proposals = () => page.learnProposals(turned, text, [], (f) => page.isBuiltinSite(f, newSites));
    m.proposals.push(timed(proposals).ms);
    m.proposalsAgain.push(timed(proposals).ms);
  }
  const wall = (list) => median(list.map((s) => s.wall));
  rows.push({ size, tokens: raw.length, decisions: base.result.decisions.length, words: base.words.length, findings: findings.length, json: json.length, ...shape, m, wall });
}

const fmt = (v, d = 1) => v.toFixed(d);
const num = (v) => v.toLocaleString('en');
console.log(`rounds: ${rounds}, medians; node ${process.version}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
for (const r of rows) {
  console.log(`\n${num(r.size)} units: ${num(r.tokens)} tokens, ${num(r.decisions)} decisions, ${num(r.words)} plain words, ${num(r.paragraphs)} paragraphs, ${num(r.findings)} findings; the analyzer's answer ${fmt(r.json / 1e6)} MB`);
  console.log('| scenario | longest stall in slices: wall ms (CPU ms) | in one go: wall ms (CPU ms) | sliced / one go (wall) |');
  console.log('|---|---|---|---|');
  for (const [name, key] of [['local check (after the parse)', 'check'], ['local fix', 'fix'], ['proofreading start', 'start'], ['proofreading end', 'end']]) {
    const [s, w] = r.m[key];
    const cpu = (list) => median(list.map((x) => x.cpu));
    console.log(`| ${name} | ${fmt(r.wall(s))} (${fmt(cpu(s))}) | ${fmt(r.wall(w))} (${fmt(cpu(w))}) | ${fmt(r.wall(s) / r.wall(w), 3)} |`);
  }
  console.log(`JSON.parse of the analyzer's answer: ${fmt(median(r.m.parse))} ms`);
  console.log(`a finding accepted by hand, its paragraph marked done: from its line ${fmt(median(r.m.line), 2)} ms, from the whole text ${fmt(median(r.m.wholeMark))} ms`);
  console.log(`learning proposals of ${num(r.findings)} accepted findings: first drawing ${fmt(median(r.m.proposals))} ms, drawn again ${fmt(median(r.m.proposalsAgain), 2)} ms`);
}
