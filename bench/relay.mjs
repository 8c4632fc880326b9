// Relay benchmark: the program's relay (through the headless test host) against curl making
// the same requests from the shell, both talking to the stand-in reading service.
//   1. 1,000 small relayed calls in a row (GET /readyz with the stored token);
//   2. one 5 MB answer;
//   3. the cost of the secret store on every call: the token is kept in memory, and each call
//      asks the keyring only whether the item changed (one D-Bus round trip).
// Prints each figure with its baseline and the ratio. Needs a built test host and an unlocked
// keyring: run it through bench/relay.sh.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { performance } from "node:perf_hooks";
import { start as startService } from "../tests/peers/service.mjs";
import { hostWithPeers, relay } from "../tests/peers/host_setup.mjs";

const CALLS = 1000;
const BIG = 5 * 1024 * 1024;
const TOKEN = "bench-token-0123456789abcdef";

const ms = (start) => performance.now() - start;
const fmt = (x) => x.toFixed(1).padStart(8);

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

  // Warm both sides up once.
  await relay(host, "sorumika", "GET", "/readyz");
  await shell(`curl -s -o /dev/null ${headers} '${url}'`);

  const relayed = await timed(async () => {
    for (let i = 0; i < CALLS; i += 1) {
      const answer = await relay(host, "sorumika", "GET", "/readyz");
      if (answer.ok?.status !== 200) throw new Error(`relay failed: ${JSON.stringify(answer)}`);
    }
  });
  const curlLoop = await shell(`for i in $(seq ${CALLS}); do curl -s -o /dev/null ${headers} '${url}' || exit 1; done`);
  const curlOne = await shell(`curl -s ${headers} $(for i in $(seq ${CALLS}); do printf -- '-o /dev/null %s ' '${url}'; done)`);

  service.script("GET /readyz", { body: Buffer.alloc(BIG, 0x61), headers: { "content-type": "application/octet-stream" }, times: 2 });
  const big = await timed(async () => {
    const answer = await relay(host, "sorumika", "GET", "/readyz");
    if (Buffer.from(answer.ok.body_base64, "base64").length !== BIG) throw new Error("5 MB answer came back short");
  });
  const curlBig = await shell(`curl -s -o /dev/null ${headers} '${url}'`);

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
  line(`${CALLS} small calls in a row`, relayed, curlOne, "curl, one process, connection reused");
  line("one 5 MB answer", big, curlBig, "curl");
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
