// Own-key pass benchmark: the page's answering of a max check's AI questions with the user's
// OpenAI key (pool of four, decide bodies, native ai_request with its key read and body check,
// answer parsing) against the instant OpenAI stand-in, and as the baseline the same request
// bodies sent by four parallel curl processes in the same run. Also the cost per call of the key
// read (ai_key_status less app_version) and of check_body (a decide body refused by the check's
// last rule, less the key read).
//
//   bash bench/own_key.sh [rounds=3]
//
// The questions are those of wagahaiwa_nekodearu.utf8.txt checked in "max" with own-key requests
// by the stand-in reading service (tests/peers/readings.mjs), one request per line with words.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { performance } from 'node:perf_hooks';
import { start as startOpenAi } from '../tests/peers/openai.mjs';
import { normalizeAnswer } from '../tests/peers/readings.mjs';
import { hostWithPeers } from '../tests/peers/host_setup.mjs';
import { tempDir } from '../tests/lib/host.mjs';
import { loadPageModules } from './lib/page-modules.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 3);
const KEY = 'sk-bench-0123456789abcdefghijklmnop';
const CALLS = 300;

const page = await loadPageModules(root, `export { normalizeText } from './web/core/check/chunked-check';
  export { answerLlmRequests, llmItems } from './web/core/ai/own-openai';
  export { decideBody } from './web/core/ai/decide-task';`);

const text = readFileSync(join(root, '..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
const client = {
  normalize: async (chunk, options) => normalizeAnswer({ text: chunk, options }),
  estimate: async () => {
    throw new Error('not used');
  },
};
const result = await page.normalizeText(text, { client, options: { mode: 'max', llm: 'client', auto_depth: 1, user_entries: [] } });
const requests = page.llmItems(result).map((item) => item.request);
const bodies = requests.map((request) => JSON.stringify(page.decideBody('gpt-6-luna', request)));

const exec = promisify(execFile);
const ms = (start) => performance.now() - start;
const median = (xs) => xs.toSorted((a, b) => a - b)[Math.floor(xs.length / 2)];

const openai = await startOpenAi({ keys: [KEY] });
const host = await hostWithPeers({ openai });
const ask = async (kind, body) => {
  const answer = await host.request('ai_request', { req: { kind, body } });
  if (answer.err !== undefined) throw answer.err;
  return answer.ok;
};
try {
  await host.request('ai_key_set', { key: KEY });
  const dir = await tempDir('sorumika-bench-');
  // Four curl processes, each sending its quarter of the bodies one after another on one connection.
  const configs = [];
  for (let p = 0; p < 4; p += 1) {
    const lines = [];
    for (let i = p; i < bodies.length; i += 4) {
      const file = join(dir, `body-${i}.json`);
      await writeFile(file, bodies[i]);
      if (lines.length > 0) lines.push('next');
      lines.push(`url = "${openai.url}/v1/responses"`, `header = "Authorization: Bearer ${KEY}"`, 'header = "Content-Type: application/json"', `data-binary = "@${file}"`, 'output = "/dev/null"', 'silent');
    }
    const config = join(dir, `curl-${p}.conf`);
    await writeFile(config, lines.join('\n') + '\n');
    configs.push(config);
  }
  const curlAll = () => Promise.all(configs.map((config) => exec('curl', ['-K', config], { maxBuffer: 1 << 24 })));

  const pass = [];
  const curl = [];
  let answered = null;
  for (let round = 0; round < rounds + 1; round += 1) {
    let start = performance.now();
    const got = await page.answerLlmRequests(result, 'gpt-6-luna', ask);
    const passTime = ms(start);
    start = performance.now();
    await curlAll();
    const curlTime = ms(start);
    if (got.failed !== 0 || got.asked !== requests.length) throw new Error(`the pass failed: ${JSON.stringify({ ...got, readings: got.readings.length })}`);
    answered = got;
    if (round > 0) {
      pass.push(passTime);
      curl.push(curlTime);
    }
  }

  const timed = async (fn) => {
    const start = performance.now();
    for (let i = 0; i < CALLS; i += 1) await fn();
    return ms(start) / CALLS;
  };
  const dispatch = await timed(() => host.request('app_version'));
  const keyRead = await timed(() => host.request('ai_key_status'));
  const refused = JSON.stringify({ ...JSON.parse(bodies[0]), reasoning: { effort: 'high' } });
  const checked = await timed(async () => {
    const answer = await host.request('ai_request', { req: { kind: 'respond', body: refused } });
    if (answer.err?.message !== 'reasoning is out of range') throw new Error(JSON.stringify(answer));
  });

  const p = median(pass);
  const c = median(curl);
  const sizes = bodies.map((b) => Buffer.byteLength(b));
  console.log(`own-key pass of a max check of wagahaiwa_nekodearu.utf8.txt (${text.length} characters): ${requests.length} requests, ${answered.readings.length} readings, bodies ${Math.min(...sizes)}-${Math.max(...sizes)} bytes; median of ${rounds} rounds`);
  console.log(`own-key pass (pool of 4 through ai_request) ${p.toFixed(1).padStart(8)} ms | 4 parallel curl processes ${c.toFixed(1).padStart(8)} ms | ratio ${(p / c).toFixed(2)}`);
  console.log(`per request                                 ${(p / requests.length).toFixed(3).padStart(8)} ms | ${(c / requests.length).toFixed(3).padStart(8)} ms`);
  console.log(`key read per call   ${(keyRead - dispatch).toFixed(3).padStart(7)} ms (ai_key_status ${keyRead.toFixed(3)} less app_version ${dispatch.toFixed(3)})`);
  console.log(`check_body per call ${(checked - keyRead).toFixed(3).padStart(7)} ms (a ${Buffer.byteLength(refused)}-byte decide body, less the key read)`);
} finally {
  await host.request('ai_key_clear');
  await host.close();
  await openai.close();
}
