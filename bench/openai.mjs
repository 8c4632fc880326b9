// OpenAI relay benchmark: what ai_request adds to a call, against the OpenAI stand-in.
//   1. a relayed answer request (key read, body check, HTTP call) against curl sending the same
//      body to the stand-in, one process reusing its connection: the bare HTTP call;
//   2. the key read alone: ai_key_status less app_version (the dispatch) per call;
//   3. the body check alone: ai_request with a body refused by the check's last rule (read key,
//      parse, every rule, no network) less ai_key_status, for a question-sized and a 1 MB body.
// Prints each figure with its baseline and the ratio. Needs a built test host and an unlocked
// keyring: run it through bench/openai.sh.
import { execFile } from "node:child_process";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { performance } from "node:perf_hooks";
import { start as startOpenAi } from "../tests/peers/openai.mjs";
import { hostWithPeers } from "../tests/peers/host_setup.mjs";
import { tempDir } from "../tests/lib/host.mjs";

const CALLS = 1000;
const KEY = "sk-bench-0123456789abcdefghijklmnop";

const ms = (start) => performance.now() - start;
const perCall = (total) => (total / CALLS).toFixed(3).padStart(7);

async function timed(fn) {
  const start = performance.now();
  await fn();
  return ms(start);
}

const run = promisify(execFile);
async function shell(script) {
  const start = performance.now();
  await run("bash", ["-c", script], { maxBuffer: 64 * 1024 * 1024 });
  return ms(start);
}

const object = (properties) => ({ type: "object", properties, required: Object.keys(properties), additionalProperties: false });
// A proofreading question of a paragraph of about 600 characters.
function body(paragraph, effort = "none") {
  return JSON.stringify({
    model: "gpt-6-luna",
    instructions: "あなたは、日本語の文章を音声で読み上げる台本の、読みの校閲者です。".repeat(20),
    input: `段落:\n${paragraph}`,
    text: { format: { type: "json_schema", name: "reading", strict: true, schema: object({ reading: { type: "string" } }) } },
    store: false,
    max_output_tokens: 1024,
    reasoning: { effort },
  });
}
const question = body("［1］今日《きょう》は［2］雨《あめ》。".repeat(30));
const refusedQuestion = body("［1］今日《きょう》は［2］雨《あめ》。".repeat(30), "high");
const refusedLarge = (() => {
  const bare = Buffer.byteLength(body("", "high"));
  return body("あ".repeat(Math.floor((1_000_000 - bare) / 3)), "high");
})();

const openai = await startOpenAi({ keys: [KEY] });
const host = await hostWithPeers({ openai });
const ask = (kind, text) => host.request("ai_request", { req: { kind, body: text } });
try {
  await host.request("ai_key_set", { key: KEY });
  const dir = await tempDir("sorumika-bench-");
  const file = path.join(dir, "body.json");
  await writeFile(file, question);
  const url = `${openai.url}/v1/responses`;
  const curlArgs = `-s -H 'Authorization: Bearer ${KEY}' -H 'Content-Type: application/json' --data-binary @${file}`;

  await ask("respond", question);
  await shell(`curl ${curlArgs} -o /dev/null '${url}'`);

  const relayed = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) {
      const answer = await ask("respond", question);
      if (answer.ok?.status !== 200) throw new Error(`relay failed: ${JSON.stringify(answer)}`);
    }
  });
  const bare = await shell(`curl ${curlArgs} $(for i in $(seq ${CALLS}); do printf -- '-o /dev/null %s ' '${url}'; done)`);

  const dispatch = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) await host.request("app_version");
  });
  const keyRead = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) await host.request("ai_key_status");
  });
  const checked = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) {
      const answer = await ask("respond", refusedQuestion);
      if (answer.err?.message !== "reasoning is out of range") throw new Error(JSON.stringify(answer));
    }
  });
  const LARGE_CALLS = 50;
  const checkedLarge = await timed(async () => {
    for (let i = 0; i < LARGE_CALLS; i += 1) {
      const answer = await ask("respond", refusedLarge);
      if (answer.err?.message !== "reasoning is out of range") throw new Error(JSON.stringify(answer));
    }
  });
  if (openai.received().length !== 2 * CALLS + 2) throw new Error("a refused body reached the stand-in");

  const bareCall = bare / CALLS;
  const keyCost = (keyRead - dispatch) / CALLS;
  const checkCost = (checked - keyRead) / CALLS;
  const largeCost = checkedLarge / LARGE_CALLS - keyRead / CALLS;
  console.log(`ai_request against the OpenAI stand-in on ${openai.url}; ${CALLS} calls each; per call in ms`);
  console.log(`relayed answer request ${perCall(relayed)} | bare HTTP call (curl, one connection) ${bareCall.toFixed(3).padStart(7)} | ratio ${(relayed / bare).toFixed(2)}`);
  console.log(`key read               ${keyCost.toFixed(3).padStart(7)} | bare HTTP call ${bareCall.toFixed(3).padStart(7)} | ratio ${(keyCost / bareCall).toFixed(2)}`);
  console.log(`check_body, ${Buffer.byteLength(question)} bytes ${checkCost.toFixed(3).padStart(7)} | bare HTTP call ${bareCall.toFixed(3).padStart(7)} | ratio ${(checkCost / bareCall).toFixed(2)}`);
  console.log(`check_body, ${Buffer.byteLength(refusedLarge)} bytes ${largeCost.toFixed(3).padStart(7)} | bare HTTP call ${bareCall.toFixed(3).padStart(7)} | ratio ${(largeCost / bareCall).toFixed(2)} (includes carrying the body over IPC)`);
} finally {
  await host.request("ai_key_clear");
  await host.close();
  await openai.close();
}
