// Relay benchmark: the program's relay (through the headless test host) against curl making
// the same requests from the shell, both talking to the stand-in reading service.
//   1. 1,000 small relayed calls in a row (GET /readyz with the stored token), against one curl
//      process making the same 1,000 requests; three rounds taking turns, medians compared;
//   2. one 5 MB answer, by the byte road (the bytes raw beside their record, as the window's
//      page takes a large answer) and as one JSON text with the body in Base64; the median of
//      several rounds, each round one answer each way and one curl fetch;
//   3. the cost of the secret store on every call: the token is kept in memory and trusted
//      while nothing says it changed (see bench/relay.md).
// Prints each figure with its baseline and the ratio. Needs a built test host and an unlocked
// keyring: run it through bench/relay.sh.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { performance } from "node:perf_hooks";
import { start as startService } from "../tests/peers/service.mjs";
import { hostWithPeers, relay } from "../tests/peers/host_setup.mjs";

const CALLS = 1000;
const BIG = 5 * 1024 * 1024;
const BIG_ROUNDS = 7;
const SMALL_ROUNDS = 3;
const WARM_UP = 300;
const TOKEN = "bench-token-0123456789abcdef";

const ms = (start) => performance.now() - start;
const fmt = (x) => x.toFixed(1).padStart(8);
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

async function timed(fn) {
  const start = performance.now();
  await fn();
  return ms(start);
}

// The stand-in runs in this process, so the shell must not block it.
const run = promisify(execFile);
async function shell(script) {
  const start = performance.now();
  await run("bash", ["-c", script], { maxBuffer: 64 * 1024 * 1024 });
  return ms(start);
}

const service = await startService({ tokens: { [TOKEN]: "operator" } });
const host = await hostWithPeers({ service });
try {
  await host.request("token_set", { token: TOKEN });
  // The keyring dates its items in whole seconds, so a token stored within the last second is
  // read in full on every call; the figures are for a token stored earlier, as in real use.
  await new Promise((resolve) => setTimeout(resolve, 2100));
  const url = `${service.url}/readyz`;
  const headers = `-H 'x-sorumika-version: 0.2.0' -H 'Authorization: Bearer ${TOKEN}'`;
  // One curl process making `n` requests over one reused connection.
  const curlReusing = (n) => shell(`curl -s ${headers} $(for i in $(seq ${n}); do printf -- '-o /dev/null %s ' '${url}'; done)`);

  // Warm both sides up: the first few hundred calls of a fresh process run slower (threads,
  // connections and caches being made), and a one-off cost is not what the rounds measure.
  for (let i = 0; i < WARM_UP; i += 1) await relay(host, "sorumika", "GET", "/readyz");
  await curlReusing(WARM_UP);

  // The relayed calls and the connection-reusing curl loop take turns in rounds, so a change in
  // the machine's load touches both alike.
  const relayedRounds = [];
  const curlRounds = [];
  for (let round = 0; round < SMALL_ROUNDS; round += 1) {
    relayedRounds.push(await timed(async () => {
      for (let i = 0; i < CALLS; i += 1) {
        const answer = await relay(host, "sorumika", "GET", "/readyz");
        if (answer.ok?.status !== 200) throw new Error(`relay failed: ${JSON.stringify(answer)}`);
      }
    }));
    curlRounds.push(await curlReusing(CALLS));
  }
  const relayed = median(relayedRounds);
  const curlOne = median(curlRounds);
  const curlLoop = await shell(`for i in $(seq ${CALLS}); do curl -s -o /dev/null ${headers} '${url}' || exit 1; done`);

  service.script("GET /readyz", { body: Buffer.alloc(BIG, 0x61), headers: { "content-type": "application/octet-stream" }, times: Infinity });
  const bigRoad = [];
  const bigText = [];
  const bigCurl = [];
  for (let round = 0; round < BIG_ROUNDS; round += 1) {
    bigRoad.push(await timed(async () => {
      const answer = await relay(host, "sorumika", "GET", "/readyz", { bytes: true });
      if (answer.ok?.body_base64?.length !== BIG) throw new Error(`5 MB answer came back short: ${JSON.stringify(answer).slice(0, 200)}`);
    }));
    bigText.push(await timed(async () => {
      const answer = await relay(host, "sorumika", "GET", "/readyz");
      if (Buffer.from(answer.ok.body_base64, "base64").length !== BIG) throw new Error("5 MB answer came back short");
    }));
    bigCurl.push(await shell(`curl -s -o /dev/null ${headers} '${url}'`));
  }
  service.unscript("GET /readyz");
  const curlBig = median(bigCurl);
  const dispatchOnly = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) await host.request("app_version");
  });
  const storeRead = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) await host.request("token_status");
  });

  const line = (label, mine, base, baseLabel) =>
    console.log(`${label.padEnd(34)} relay ${fmt(mine)} ms | ${baseLabel.padEnd(36)} ${fmt(base)} ms | ratio ${(mine / base).toFixed(2)}`);
  console.log(`relay against curl, both talking to the stand-in service on ${service.url}`);
  line(`${CALLS} small calls in a row`, relayed, curlLoop, "curl, one process per call");
  line(`${CALLS} small calls in a row (median of ${SMALL_ROUNDS})`, relayed, curlOne, "curl, one process, connection reused");
  line(`one 5 MB answer, byte road (median of ${BIG_ROUNDS})`, median(bigRoad), curlBig, "curl (median)");
  line(`one 5 MB answer, JSON text (median of ${BIG_ROUNDS})`, median(bigText), curlBig, "curl (median)");
  const perRead = (storeRead - dispatchOnly) / CALLS;
  console.log(
    `store read per call: ${perRead.toFixed(3)} ms (token_status ${(storeRead / CALLS).toFixed(3)} ms a call, ` +
      `app_version ${(dispatchOnly / CALLS).toFixed(3)} ms a call) = ${((perRead / (relayed / CALLS)) * 100).toFixed(0)} % of a relayed call`,
  );
} finally {
  await host.request("token_clear");
  await host.close();
  await service.close();
}
