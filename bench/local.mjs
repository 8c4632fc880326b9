// Local analysis benchmark: `analyze_local` through the headless test host on 200,000
// characters of corpus prose, against Debian's mecab alone on the same text with the same
// command line (text from a file, output read from a pipe), alternating, same process.
// Then bench_local_phases splits the command's own time into mecab, parsing and locating,
// and JSON; what is left of the host's time is the request and reply (JSON and IPC).
// Run through bench/local.sh, which builds the step timer.
import { spawn, spawnSync } from 'node:child_process';
import { openSync, closeSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { startHost, tempDir } from '../tests/lib/host.mjs';
import { loadPageModules } from './lib/page-modules.mjs';
import { userDicts } from './lib/user-dicts.mjs';

const ROUNDS = Number(process.argv[2] ?? 7);
const CHARS = 200000;
const MECAB = '/usr/bin/mecab';
const UNIDIC = '/var/lib/mecab/dic/unidic';
// The program's command line (src/local.cpp, mecab_arguments).
const ARGS = ['-d', UNIDIC, '-F', '%m\t%f[9]\t%f[0]\t%f[22]\n', '-U', '%m\t\tUNK\t\n', '-E', 'EOS\n',
  '-b', '800002', '-O', ''];

const build = process.env.SORUMIKA_BUILD ?? path.resolve('build');
const corpus = readFileSync(path.resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
const text = Array.from(corpus).slice(0, CHARS).join('');
const dir = await tempDir('sorumika-bench-local-');
const textFile = path.join(dir, 'text.txt');
writeFileSync(textFile, text);
const inputFile = path.join(dir, 'input.txt');
writeFileSync(inputFile, text + '\n');

const page = await loadPageModules(path.resolve('.'), `
  export { fromLocalTokens, localCheckResult, localDictFixes } from './web/core/check/local-result';
  export { plainWords, readingHtml } from './web/core/check/reading-html';`);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;

function mecabAlone() {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const input = openSync(inputFile, 'r');
    const child = spawn(MECAB, ARGS, { stdio: [input, 'pipe', 'ignore'] });
    closeSync(input);
    let bytes = 0;
    child.stdout.on('data', (chunk) => (bytes += chunk.length));
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve({ ms: performance.now() - start, bytes }) : reject(new Error(`mecab ${code}`))));
  });
}

const host = startHost({ configDir: path.join(dir, 'config') });
try {
  const { ok: settings } = await host.request('settings_get');
  await host.request('settings_set', { settings: { ...settings, mecab_path: MECAB, unidic_dir: UNIDIC } });

  let lastTokens = [];
  async function analyzed() {
    const start = performance.now();
    const answer = await host.request('analyze_local', { text });
    if (!answer.ok) throw new Error(`analyze_local: ${JSON.stringify(answer)}`);
    lastTokens = answer.ok;
    return { ms: performance.now() - start, tokens: answer.ok.length };
  }

  // The page's work on the answer: the check result (tokens, dictionary fixes, decisions), the
  // plain words and the reading view's HTML, as the local road does after the answer arrives.
  const dicts = userDicts(text);
  function pageSteps(localTokens) {
    const t0 = performance.now();
    const tokens = page.fromLocalTokens(localTokens);
    const found = page.localDictFixes(text, dicts, ['mine'], [], tokens);
    const result = page.localCheckResult(text, tokens, [], found.dict);
    const words = page.plainWords(result.tokens, result.decisions);
    const t1 = performance.now();
    const html = page.readingHtml(text, result.decisions, words, []);
    const t2 = performance.now();
    return { build: t1 - t0, html: t2 - t1, decisions: result.decisions.length, htmlBytes: html.length };
  }

  // Once each unrecorded: the dictionary's pages come into the cache.
  await mecabAlone();
  await analyzed();

  const alone = [];
  const command = [];
  let tokens = 0;
  let outputBytes = 0;
  for (let i = 0; i < ROUNDS; i += 1) {
    const a = await mecabAlone();
    alone.push(a.ms);
    outputBytes = a.bytes;
    const c = await analyzed();
    command.push(c.ms);
    tokens = c.tokens;
  }

  const built = [];
  const drawn = [];
  let shape = null;
  pageSteps(lastTokens);
  for (let i = 0; i < ROUNDS; i += 1) {
    shape = pageSteps(lastTokens);
    built.push(shape.build);
    drawn.push(shape.html);
  }

  const phases = spawnSync(path.join(build, 'bench_local_phases'), [textFile, String(ROUNDS), MECAB, UNIDIC], {
    encoding: 'utf8',
  });
  if (phases.status !== 0) throw new Error(`bench_local_phases: ${phases.stderr}`);
  const p = JSON.parse(phases.stdout);

  const fmt = (x) => `${x.toFixed(1)} ms`;
  const hostMs = median(command);
  console.log(`text: ${CHARS} characters (${Buffer.byteLength(text)} bytes) of corpus prose, ${ROUNDS} rounds, medians`);
  console.log(`mecab output: ${outputBytes} bytes; ${tokens} tokens; answer JSON ${p.json_bytes} bytes`);
  console.log('');
  console.log(`mecab alone                      ${fmt(median(alone))} (${range(alone)})`);
  console.log(`analyze_local via the test host  ${fmt(hostMs)} (${range(command)})`);
  console.log(`ratio                            ${(hostMs / median(alone)).toFixed(3)}×`);
  console.log('');
  console.log('split (step timer bench_local_phases, same text, same rounds, one process):');
  console.log(`  mecab: start, pipes, wait, UTF-8 check   ${fmt(p.mecab_ms)}`);
  console.log(`  as lists: parse                          ${fmt(p.parse_ms)}`);
  console.log(`  as lists: locate + pronunciation check   ${fmt(p.locate_ms)}`);
  console.log(`  as lists: JSON                           ${fmt(p.json_ms)}`);
  console.log(`  one pass (the command): parse, locate, check, JSON   ${fmt(p.answer_ms)}`);
  console.log(`  command body (mecab + one pass)          ${fmt(p.body_ms)}  = ${(p.body_ms / median(alone)).toFixed(3)}× mecab alone`);
  console.log(`  JSON and IPC (host time − command body)  ${fmt(hostMs - p.body_ms)}`);
  console.log('');
  console.log(`page, on the same answer (Node, ${shape.decisions} decisions, a 400-word dictionary):`);
  console.log(`  check result: tokens, dictionary fixes, decisions, plain words   ${fmt(median(built))} (${range(built)})`);
  console.log(`  reading view HTML (${shape.htmlBytes} characters)                ${fmt(median(drawn))} (${range(drawn)})`);
  const clickToHtml = hostMs + median(built) + median(drawn);
  console.log(`  analysis through the host + page steps   ${fmt(clickToHtml)}  = ${(clickToHtml / median(alone)).toFixed(3)}× mecab alone`);
} finally {
  await host.close();
}
