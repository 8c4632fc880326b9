// Relayed answers in the real window: the bridge's `http` as the page uses it (by the byte road:
// a large body comes raw beside its record, a small answer as its JSON text) against the JSON
// channel (the record with its Base64 body inside one script message, decoded by the page),
// both ending with the body's bytes in the page, for answers from a few bytes to 5 MB; and
// 200 small calls in a row each way. Both talk to the stand-in engine in this process. The
// baseline of each line is curl asking the stand-in the same (one process reusing its
// connection for the small calls), measured in the same run. Last, one 30 MB answer (a long
// chunk's check result is tens of MB) each way while every process of the program is sampled
// for its resident memory: the peak above each process's memory before the call.
//
//   node bench/relay_window.mjs   (after a build; SORUMIKA_BUILD = build folder)
import { execFile } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { promisify } from 'node:util';
import { start as startEngine } from '../tests/peers/voicevox.mjs';
import { callBridge, inPage, openApp } from '../tests/e2e/lib/harness.mjs';
import { processName, processTree, rssBytes } from '../tests/lib/processes.mjs';

const sizes = [256, 4096, 16_384, 65_536, 262_144, 1_048_576, 5 * 1_048_576];
const ROUNDS = 9;
const SMALL_CALLS = 200;

// The stand-in runs in this process, so curl must not block it.
const run = promisify(execFile);
// One curl process making `times` requests in a row, reusing its connection.
async function curl(url, times) {
  const args = ['-s', '-X', 'POST', '-H', 'Content-Type: application/json', '--data', '{}'];
  for (let i = 0; i < times; i++) args.push('-o', '/dev/null', url);
  const started = performance.now();
  await run('curl', args);
  return performance.now() - started;
}

const engine = await startEngine();
const app = await openApp();
try {
  await app.driver.manage().setTimeouts({ script: 600_000 });
  const { ok: settings } = await callBridge(app.driver, 'settingsGet');
  await callBridge(app.driver, 'settingsSet', { ...settings, voicevox_url: engine.url });
  const req = { target: 'voicevox', method: 'POST', path: '/synthesis', query: [['speaker', '1']], body: '{}' };
  const page = (body) => `(async () => { ${body} })().then(done, (e) => done({ error: String(e && e.message || e) }));`;
  const timings = `
    const [req, rounds, calls] = arguments;
    const { bridge, invokeRaw, relayBody } = window.__e2e;
    const { fromBase64 } = window.__e2e.base64;
    const byRoad = async () => relayBody(await bridge.http(req)).length;
    const byJson = async () => fromBase64((await invokeRaw('http_request', { req })).body_base64).length;
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const timed = async (fn, n) => { const t = performance.now(); for (let i = 0; i < n; i++) await fn(); return performance.now() - t; };
    await byRoad(); await byJson();
    const road = [], json = [];
    for (let i = 0; i < rounds; i++) { road.push(await timed(byRoad, calls)); json.push(await timed(byJson, calls)); }
    return { road: median(road), json: median(json), length: await byRoad() };`;

  console.log(`relayed answers in the window, per call (median of ${ROUNDS} rounds of up to 40 calls; the stand-in engine answers the same body each time)`);
  for (const size of sizes) {
    engine.script('POST /synthesis', { status: 200, headers: { 'content-type': 'audio/wav' }, body: Buffer.alloc(size, 0x61), times: Infinity });
    const started = performance.now();
    // Enough calls per timing that the page's 1 ms clock does not matter.
    const calls = Math.max(1, Math.min(40, Math.round(4_000_000 / size)));
    const r = await inPage(app.driver, page(timings), req, ROUNDS, calls);
    if (r.error || r.length !== size) throw new Error(`${size}: ${JSON.stringify(r)}`);
    const curls = [];
    for (let i = 0; i < 5; i++) curls.push(await curl(`${engine.url}/synthesis?speaker=1`, calls));
    const base = curls.sort((a, b) => a - b)[2];
    engine.unscript('POST /synthesis');
    const per = (x) => (x / calls).toFixed(2).padStart(8);
    console.log(
      `${String(size).padStart(8)} B  bridge http ${per(r.road)} ms | JSON channel ${per(r.json)} ms | road/JSON ${(r.road / r.json).toFixed(2)}` +
        ` | curl ${per(base)} ms | road/curl ${(r.road / base).toFixed(2)}  (${((performance.now() - started) / 1000).toFixed(1)} s)`,
    );
  }
  engine.script('POST /synthesis', { status: 200, headers: { 'content-type': 'application/json' }, body: '{"ok":true}', times: Infinity });
  const s = await inPage(app.driver, page(timings), req, 3, SMALL_CALLS);
  if (s.error) throw new Error(JSON.stringify(s));
  const curlSmall = await curl(`${engine.url}/synthesis?speaker=1`, SMALL_CALLS);
  console.log(
    `${SMALL_CALLS} small calls in a row: bridge http ${s.road.toFixed(1)} ms | JSON channel ${s.json.toFixed(1)} ms | road/JSON ${(s.road / s.json).toFixed(2)}` +
      ` | curl reusing its connection ${curlSmall.toFixed(1)} ms | road/curl ${(s.road / curlSmall).toFixed(2)} | JSON/curl ${(s.json / curlSmall).toFixed(2)}`,
  );

  // Peak memory of one large answer each way; the page drops the answer before the next.
  const BIG = 30 * 1_000_000;
  engine.unscript('POST /synthesis');
  engine.script('POST /synthesis', { status: 200, headers: { 'content-type': 'application/json' }, body: Buffer.alloc(BIG, 0x61), times: Infinity });
  const root = app.pid();
  const peakDuring = async (body) => {
    await inPage(app.driver, page('if (window.gc) window.gc(); await new Promise((r) => setTimeout(r, 500)); return 1;'));
    const pids = processTree(root);
    const idle = new Map(pids.map((pid) => [pid, rssBytes(pid)]));
    const peak = new Map(idle);
    const timer = setInterval(() => {
      for (const pid of processTree(root)) peak.set(pid, Math.max(peak.get(pid) ?? 0, rssBytes(pid)));
    }, 5);
    const value = await inPage(app.driver, page(body), req);
    clearInterval(timer);
    if (value?.error || value !== BIG) throw new Error(JSON.stringify(value));
    return [...peak].map(([pid, p]) => `${processName(pid)} +${((p - (idle.get(pid) ?? 0)) / BIG).toFixed(2)}x`).join(', ');
  };
  const roadPeak = await peakDuring('const [req] = arguments; return window.__e2e.relayBody(await window.__e2e.bridge.http(req)).length;');
  const jsonPeak = await peakDuring(
    "const [req] = arguments; return window.__e2e.base64.fromBase64((await window.__e2e.invokeRaw('http_request', { req })).body_base64).length;",
  );
  console.log(`one ${BIG / 1_000_000} MB answer, peak resident memory above each process's own before the call, in answers' sizes:`);
  console.log(`  bridge http (byte road): ${roadPeak}`);
  console.log(`  JSON channel:            ${jsonPeak}`);
} finally {
  await app.dispose();
  await engine.close();
}
