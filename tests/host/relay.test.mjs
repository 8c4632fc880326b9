// resource: keyring
// http_request through the headless host against the stand-in service and engine: the route
// table, what reaches the remote side, the token rules, the body and answer limits, redirects,
// failures of the exchange, answers passed through unchanged, and calls that never wait on
// each other.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { start as startService } from "../peers/service.mjs";
import { start as startEngine } from "../peers/voicevox.mjs";
import { start as startRelease } from "../peers/release.mjs";
import { closedPort, json as jsonAnswer } from "../peers/peer.mjs";
import { bodyText, hostWithPeers, relay } from "../peers/host_setup.mjs";
import { dialogAnswers, startHost, tempDir } from "../lib/host.mjs";
import { setTimeout as sleep } from "node:timers/promises";

const TOKEN = "relay-test-token-0123456789";
const SENTENCE = "今日は雨。";
let service;
let engine;
let site;
let host;

before(async () => {
  service = await startService({ tokens: { [TOKEN]: "reader@example.com" } });
  engine = await startEngine();
  site = await startRelease({ manifest: { version: "0.3.0", date: "2025-06-01", notes: "" } });
  host = await hostWithPeers({ service, engine, releaseUrl: site.manifestUrl, timeScale: 0.05 });
});
after(async () => {
  await host.request("token_clear");
  const replies = JSON.stringify(host.replies);
  const { stderr } = await host.close();
  await service.close();
  await engine.close();
  await site.close();
  // The token went to the service only: no answer, error or log line holds it.
  assert.ok(!replies.includes(TOKEN));
  assert.ok(!stderr.includes(TOKEN));
});
beforeEach(async () => {
  assert.deepEqual(await host.request("token_set", { token: TOKEN }), { ok: null });
  service.clear();
  engine.clear();
});

const json = (value) => JSON.stringify(value);
const learnItem = { surface: "今日", before: "きょう", after: "こんにち", source: "zel", left: [], right: ["は"], how: "fix", mode: "standard", dict_version: "", tokenizer: "" };

test("every route of the table is relayed with its query, and answered", async () => {
  const query = await relay(host, "voicevox", "POST", "/audio_query", { query: [["speaker", "3"], ["text", SENTENCE]] });
  const rows = [
    ["sorumika", "POST", "/v1/normalize", [], json({ text: SENTENCE, options: { mode: "standard", outputs: ["diff", "tokens"] } }), 200],
    ["sorumika", "POST", "/v1/feedback", [], json({ text: SENTENCE, begin: 0, end: 2, expected: "こんにち" }), 200],
    ["sorumika", "POST", "/v1/candidates", [], json({ surface: "今日" }), 200],
    ["sorumika", "POST", "/v1/range", [], json({ text: SENTENCE, begin: 0, end: 2, ask: ["zel"] }), 200],
    ["sorumika", "POST", "/v1/estimate", [], json({ text: SENTENCE, options: { mode: "careful" } }), 200],
    ["sorumika", "POST", "/v1/proofread", [], json({ text: SENTENCE, readings: [{ begin: 0, end: 2, reading: "きょう" }], dry_run: true }), 200],
    ["sorumika", "GET", "/readyz", [], undefined, 200],
    ["sorumika", "GET", "/v1/account", [], undefined, 200],
    ["sorumika", "POST", "/v1/learn", [], json({ items: [learnItem] }), 202],
    ["sorumika", "POST", "/v1/account/logout", [], "{}", 200],
    ["voicevox", "GET", "/speakers", [], undefined, 200],
    ["voicevox", "POST", "/audio_query", [["speaker", "3"], ["text", SENTENCE]], undefined, 200],
    ["voicevox", "POST", "/accent_phrases", [["text", "a b&c=d"], ["speaker", "3"]], undefined, 200],
    ["voicevox", "POST", "/synthesis", [["speaker", "3"]], bodyText(query.ok), 200],
  ];
  engine.clear();
  for (const [target, method, path, pairs, body, status] of rows) {
    const answer = await relay(host, target, method, path, { query: pairs, body });
    assert.equal(answer.ok?.status, status, `${method} ${path}: ${json(answer)}`);
  }
  const sent = [...service.received(), ...engine.received()].map((r) => [r.method, r.path, r.query]);
  assert.deepEqual(
    sent,
    rows.map(([, method, path, pairs]) => [method, path, pairs]),
  );
  assert.equal(engine.received()[2].target, "/accent_phrases?text=a+b%26c%3Dd&speaker=3");
});

test("the engine's answers arrive whole: voices and a 16-bit PCM WAV", async () => {
  const speakers = JSON.parse(bodyText((await relay(host, "voicevox", "GET", "/speakers")).ok));
  assert.deepEqual(Object.keys(speakers[0]), ["name", "speaker_uuid", "styles", "version", "supported_features"]);
  assert.ok(speakers.flatMap((s) => s.styles).every((s) => s.type === "talk"));

  const query = await relay(host, "voicevox", "POST", "/audio_query", { query: [["speaker", "3"], ["text", SENTENCE]] });
  const synthesis = (await relay(host, "voicevox", "POST", "/synthesis", { query: [["speaker", "3"]], body: bodyText(query.ok) })).ok;
  assert.equal(synthesis.content_type, "audio/wav");
  const wav = Buffer.from(synthesis.body_base64, "base64");
  assert.equal(wav.toString("ascii", 0, 4), "RIFF");
  assert.equal(wav.toString("ascii", 8, 16), "WAVEfmt ");
  assert.deepEqual([wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34)], [1, 1, 24000, 16]);
  assert.equal(wav.readUInt32LE(40), wav.length - 44);
  assert.ok(wav.length > 44 + 24000 * 2 * 0.3, "holds at least 0.3 s of sound");

  const unknownStyle = (await relay(host, "voicevox", "POST", "/audio_query", { query: [["speaker", "-1"], ["text", "a"]] })).ok;
  assert.equal(unknownStyle.status, 422);
  assert.deepEqual(JSON.parse(bodyText(unknownStyle)), { message: "指定されたスタイルが見つかりませんでした。" });
});

test("requests off the table are refused and nothing is sent", async () => {
  const forbidden = (message) => ({ err: { kind: "forbidden", message } });
  const rows = [
    [["sorumika", "GET", "/v1/normalize"], forbidden("GET /v1/normalize is not allowed")],
    [["sorumika", "post", "/v1/normalize"], forbidden("post /v1/normalize is not allowed")],
    [["sorumika", "PUT", "/v1/normalize"], forbidden("PUT /v1/normalize is not allowed")],
    [["voicevox", "POST", "/v1/normalize"], forbidden("POST /v1/normalize is not allowed")],
    [["sorumika", "GET", "/speakers"], forbidden("GET /speakers is not allowed")],
    [["sorumika", "GET", "/readyz/"], forbidden("GET /readyz/ is not allowed")],
    [["sorumika", "GET", "/v1/account?debug=1"], forbidden("GET /v1/account?debug=1 is not allowed")],
    [["voicevox", "GET", "/speakers?core_version=1"], forbidden("GET /speakers?core_version=1 is not allowed")],
    [["sorumika", "POST", "/V1/normalize"], forbidden("POST /V1/normalize is not allowed")],
    [["sorumika", "POST", "/v1/auth/token"], forbidden("POST /v1/auth/token is not allowed")],
    [["sorumika", "GET", ""], forbidden("GET  is not allowed")],
    [["voicevox", "GET", "/speakers", { query: [["core_version", "1"]] }], forbidden("query core_version is not allowed for /speakers")],
    [["voicevox", "POST", "/audio_query", { query: [["speaker", "1"], ["text", "a"], ["style", "x"]] }], forbidden("query style is not allowed for /audio_query")],
    [["voicevox", "POST", "/synthesis", { query: [["speaker", "1"], ["text", "a"]] }], forbidden("query text is not allowed for /synthesis")],
    [["sorumika", "POST", "/v1/normalize", { query: [["mode", "fast"]], body: "{}" }], forbidden("query mode is not allowed for /v1/normalize")],
    [["voicevox", "POST", "/audio_query", { query: [["Speaker", "1"]] }], forbidden("query Speaker is not allowed for /audio_query")],
  ];
  for (const [[target, method, path, options], expected] of rows)
    assert.deepEqual(await relay(host, target, method, path, options), expected, `${target} ${method} ${path}`);
  assert.deepEqual(service.received(), []);
  assert.deepEqual(engine.received(), []);
});

test("a repeated query key is allowed and sent in order", async () => {
  const answer = await relay(host, "voicevox", "POST", "/audio_query", { query: [["text", "あ"], ["speaker", "2"], ["speaker", "3"]] });
  assert.equal(answer.ok.status, 200);
  assert.equal(engine.received()[0].target, "/audio_query?text=%E3%81%82&speaker=2&speaker=3");
});

test("unreadable requests are refused by the dispatcher", async () => {
  const invalid = (message) => ({ err: `invalid args \`req\` for command \`http_request\`: ${message}` });
  const rows = [
    [{}, { err: "command http_request missing required key req" }],
    [{ req: { target: "openai", method: "GET", path: "/readyz" } }, invalid("unknown variant `openai`, expected `sorumika` or `voicevox`")],
    [{ req: { method: "GET", path: "/readyz" } }, invalid("missing field `target`")],
    [{ req: { target: "sorumika", method: "GET", path: "/readyz", query: [["a"]] } }, invalid("invalid length 1, expected a tuple of size 2")],
    [{ req: { target: "sorumika", method: "GET", path: "/readyz", body: 5 } }, invalid("invalid type: integer `5`, expected a string")],
  ];
  for (const [args, expected] of rows) assert.deepEqual(await host.request("http_request", args), expected, json(args));
  const positional = await host.request("http_request", { req: ["sorumika", "GET", "/readyz", [], null] });
  assert.equal(positional.ok.status, 200);
  assert.equal(service.received().length, 1);
});

test("the service gets the version header and the token; the engine gets neither; Content-Type only with a body", async () => {
  await relay(host, "sorumika", "GET", "/readyz");
  await relay(host, "sorumika", "GET", "/readyz", { body: "" });
  await relay(host, "sorumika", "POST", "/v1/account/logout");
  await relay(host, "sorumika", "POST", "/v1/candidates", { body: json({ surface: "今日" }) });
  await relay(host, "voicevox", "GET", "/speakers");
  await relay(host, "voicevox", "POST", "/audio_query", { query: [["speaker", "3"], ["text", "あ"]] });
  const headers = (r) => ({
    version: r.headers["x-sorumika-version"],
    authorization: r.headers.authorization,
    contentType: r.headers["content-type"],
    body: r.text,
  });
  assert.deepEqual(service.received().map(headers), [
    { version: "0.2.0", authorization: `Bearer ${TOKEN}`, contentType: undefined, body: "" },
    { version: "0.2.0", authorization: `Bearer ${TOKEN}`, contentType: "application/json", body: "" },
    { version: "0.2.0", authorization: `Bearer ${TOKEN}`, contentType: undefined, body: "" },
    { version: "0.2.0", authorization: `Bearer ${TOKEN}`, contentType: "application/json", body: json({ surface: "今日" }) },
  ]);
  assert.deepEqual(engine.received().map(headers), [
    { version: undefined, authorization: undefined, contentType: undefined, body: "" },
    { version: undefined, authorization: undefined, contentType: undefined, body: "" },
  ]);
  assert.equal(service.received()[1].method, "GET");
});

test("without a token only the four open service routes are sent, without Authorization", async () => {
  assert.deepEqual(await host.request("token_clear"), { ok: null });
  const open = [
    ["GET", "/readyz", undefined],
    ["POST", "/v1/estimate", json({ text: SENTENCE, options: { mode: "fast" } })],
    ["POST", "/v1/normalize", json({ text: SENTENCE, options: { mode: "fast" } })],
    ["POST", "/v1/candidates", json({ surface: "今日" })],
  ];
  for (const [method, path, body] of open) assert.equal((await relay(host, "sorumika", method, path, { body })).ok?.status, 200, path);
  const noToken = { err: { kind: "no_token", message: "the API token is not set" } };
  for (const [method, path] of [
    ["POST", "/v1/feedback"],
    ["POST", "/v1/range"],
    ["POST", "/v1/proofread"],
    ["GET", "/v1/account"],
    ["POST", "/v1/account/logout"],
    ["POST", "/v1/learn"],
  ])
    assert.deepEqual(await relay(host, "sorumika", method, path, { body: "{}" }), noToken, path);
  assert.equal((await relay(host, "voicevox", "GET", "/speakers")).ok?.status, 200);
  assert.deepEqual(
    service.received().map((r) => [r.path, r.headers.authorization, r.headers["x-sorumika-version"]]),
    open.map(([, path]) => [path, undefined, "0.2.0"]),
  );
});

// The token is kept in memory between calls; another program changing it in the keyring must
// still be seen by the very next call. The first call comes two seconds after the token was
// stored, so the kept token would be trusted if nothing said otherwise (the keyring dates its
// items in whole seconds).
const OTHER = "other-token-0123456789ab";
// After one call the token was just read; after three the keyring has said it is current and
// the kept token is trusted for as long as the keyring's file stays as it was.
for (const calls of [1, 3])
  for (const [change, mine, steps, sent] of [
    ["another process stores a new token in the same item", [], [["token_set", { token: OTHER }]], [`Bearer ${TOKEN}`, `Bearer ${OTHER}`]],
    ["another process clears the token", [], [["token_clear", {}]], [`Bearer ${TOKEN}`, undefined]],
    ["another process clears and stores a new token", [], [["token_clear", {}], ["token_set", { token: OTHER }]], [`Bearer ${TOKEN}`, `Bearer ${OTHER}`]],
    ["another process stores a token where there was none", [["token_clear", {}]], [["token_set", { token: OTHER }]], [undefined, `Bearer ${OTHER}`]],
  ]) {
    test(`the next relayed call sends the keyring's token when ${change} after ${calls} call(s)`, async () => {
      for (const [cmd, args] of mine) assert.deepEqual(await host.request(cmd, args), { ok: null }, cmd);
      await sleep(2100);
      for (let i = 0; i < calls; i++) assert.equal((await relay(host, "sorumika", "GET", "/readyz")).ok?.status, 200);
      const other = startHost({ configDir: await tempDir() });
      try {
        for (const [cmd, args] of steps) assert.deepEqual(await other.request(cmd, args), { ok: null }, cmd);
      } finally {
        await other.close();
      }
      assert.equal((await relay(host, "sorumika", "GET", "/readyz")).ok?.status, 200);
      assert.deepEqual(
        service.received().map((r) => r.headers.authorization),
        [...Array(calls).fill(sent[0]), sent[1]],
      );
    });
  }

test("a body of 1,000,000 bytes is sent; one byte more is refused before the token is asked", async () => {
  const exact = "x".repeat(999_998);
  const ok = await relay(host, "sorumika", "POST", "/v1/candidates", { body: `"${exact}"` });
  assert.equal(ok.ok.status, 400); // the stand-in reads it and finds no surface
  assert.equal(service.received()[0].body.length, 1_000_000);

  const tooLarge = { err: { kind: "bad_request", message: "body too large" } };
  assert.deepEqual(await relay(host, "sorumika", "POST", "/v1/candidates", { body: `"${exact}x"` }), tooLarge);
  assert.deepEqual(await relay(host, "sorumika", "POST", "/v1/normalize", { body: "あ".repeat(333_334) }), tooLarge); // 1,000,002 bytes
  assert.deepEqual(await host.request("token_clear"), { ok: null });
  assert.deepEqual(await relay(host, "sorumika", "POST", "/v1/range", { body: "y".repeat(1_000_001) }), tooLarge);
  assert.deepEqual(await relay(host, "voicevox", "POST", "/synthesis", { query: [["speaker", "1"]], body: "z".repeat(1_000_001) }), tooLarge);
  assert.equal(service.received().length, 1);
  assert.equal(engine.received().length, 0);
});

test("time-outs, cut-offs and refused connections give their own kinds", async () => {
  // Time-outs are scaled by 0.05: 3 s for most service routes, 6 s for proofreading and the engine.
  service.script("POST /v1/normalize", { delay: 4500 });
  service.script("POST /v1/proofread", { delay: 4500, status: 200, body: { status: "would_ask" } });
  service.script("GET /readyz", { body: "0123456789", cutAfter: 3 });
  service.script("GET /v1/account", { body: "0123456789", stallAfter: 3 });
  engine.script("GET /speakers", { delay: 4500, body: [] });
  const normalize = await relay(host, "sorumika", "POST", "/v1/normalize", { body: "{}" });
  const proofread = await relay(host, "sorumika", "POST", "/v1/proofread", { body: "{}" });
  const cut = await relay(host, "sorumika", "GET", "/readyz");
  const stalled = await relay(host, "sorumika", "GET", "/v1/account");
  const speakers = await relay(host, "voicevox", "GET", "/speakers");
  assert.deepEqual(normalize, { err: { kind: "timeout", message: "/v1/normalize timed out" } });
  assert.equal(proofread.ok?.status, 200);
  assert.deepEqual(cut, { err: { kind: "network", message: "/readyz response was cut off" } });
  assert.deepEqual(stalled, { err: { kind: "network", message: "/v1/account response was cut off" } });
  assert.equal(speakers.ok?.status, 200);

  const { ok: settings } = await host.request("settings_get");
  const gone = { ...settings, api_url: `http://127.0.0.1:${await closedPort()}` };
  assert.ok("ok" in (await host.request("settings_set", { settings: gone })));
  try {
    assert.deepEqual(await relay(host, "sorumika", "GET", "/readyz"), { err: { kind: "network", message: "/readyz could not be reached" } });
  } finally {
    await host.request("settings_set", { settings });
  }
});

// The byte road (what the window's page takes for large answers, and the relay benchmark) must
// bring the very answer the JSON text brings, its bytes raw where the text has Base64.
test("an answer by the byte road equals the JSON text's, key order included", async () => {
  const everyByte = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
  const rows = [
    ["a large body", { status: 200, headers: { "content-type": "application/octet-stream" }, body: Buffer.alloc(3_000_001, 0x0a) }],
    ["every byte value", { status: 200, headers: { "content-type": "audio/wav" }, body: everyByte }],
    ["an error status with its body", { status: 500, headers: { "content-type": "text/plain" }, body: "down\n{\"$bytes\":0}" }],
    ["an empty body without a type", { status: 200 }],
  ];
  for (const [label, answer] of rows) {
    service.script("GET /readyz", { ...answer, times: 2 });
    const text = await relay(host, "sorumika", "GET", "/readyz");
    const road = await relay(host, "sorumika", "GET", "/readyz", { bytes: true });
    assert.ok(Buffer.isBuffer(road.ok?.body_base64), label);
    const rebuilt = { ...road.ok, body_base64: road.ok.body_base64.toString("base64") };
    assert.equal(JSON.stringify(rebuilt), JSON.stringify(text.ok), label);
  }
  // Answers without bytes keep their line on the byte road.
  const refused = await relay(host, "sorumika", "PUT", "/readyz", { bytes: true });
  assert.deepEqual(refused, { err: { kind: "forbidden", message: "PUT /readyz is not allowed" } });
  assert.deepEqual(await host.request("app_version", {}, { bytes: true }), await host.request("app_version"));
});

test("error statuses come back as answers with their bodies", async () => {
  const problem = (status, title, extra = {}) => ({
    status,
    headers: { "content-type": "application/problem+json" },
    body: json({ type: "about:blank", title, status, ...extra }),
  });
  const rows = [
    ["POST", "/v1/normalize", problem(401, "login required", { error: "login_required" })],
    ["GET", "/v1/account", problem(404, "no account for this token")],
    ["POST", "/v1/learn", problem(503, "feedback store not configured")],
    ["POST", "/v1/range", { status: 402, headers: [["Content-Type", "application/problem+json"], ["Content-Type", "text/plain"]], body: json({ reason: "daily_cap", available: 3 }) }],
    ["GET", "/readyz", { status: 500, headers: { "content-type": "text/plain; name=caf\u00e9" }, body: "down" }],
    ["POST", "/v1/feedback", { status: 200 }],
  ];
  for (const [method, path, answer] of rows) service.script(`${method} ${path}`, answer);
  const got = [];
  for (const [method, path] of rows) got.push((await relay(host, "sorumika", method, path, { body: method === "POST" ? "{}" : undefined })).ok);
  assert.deepEqual(
    got.map((r) => [r.status, r.content_type, bodyText(r)]),
    [
      [401, "application/problem+json", rows[0][2].body],
      [404, "application/problem+json", rows[1][2].body],
      [503, "application/problem+json", rows[2][2].body],
      [402, "application/problem+json", rows[3][2].body],
      [500, null, "down"],
      [200, null, ""],
    ],
  );
  assert.equal(got[5].body_base64, "");
});

test("twenty relay calls at once are all answered while a sync command answers at once", async () => {
  // Real time-outs: twenty answers at once must not race the scaled ones on a busy machine.
  const patient = await hostWithPeers({ service, engine, releaseUrl: site.manifestUrl });
  try {
    service.script("GET /readyz", { delay: 400, body: { status: "slow" }, times: 20 });
    const calls = Array.from({ length: 20 }, () => relay(patient, "sorumika", "GET", "/readyz"));
    const version = patient.request("app_version");
    const first = await Promise.race([version.then(() => "app_version"), ...calls.map((c) => c.then(() => "relay"))]);
    assert.equal(first, "app_version");
    assert.deepEqual(await version, { ok: "0.2.0" });
    const answers = await Promise.all(calls);
    assert.ok(answers.every((a) => a.ok?.status === 200 && JSON.parse(bodyText(a.ok)).status === "slow"));
    assert.equal(service.received().length, 20);
  } finally {
    await patient.close();
  }
});

const MiB = 1024 * 1024;

test("answers over 32 MiB are refused with a clear error; a long speech unit passes", async () => {
  // Real time-outs: moving megabytes must not race the scaled ones on a busy machine.
  const patient = await hostWithPeers({ service, engine, releaseUrl: site.manifestUrl });
  try {
    service.script("GET /readyz", { body: Buffer.alloc(32 * MiB + 1, 0x61) });
    engine.script("POST /synthesis", { headers: { "content-type": "audio/wav" }, body: Buffer.alloc(8_000_000, 1) });
    assert.deepEqual(await relay(patient, "sorumika", "GET", "/readyz"), {
      err: { kind: "bad_request", message: "/readyz response is too large (over 32 MiB)" },
    });
    const wav = (await relay(patient, "voicevox", "POST", "/synthesis", { query: [["speaker", "3"]], body: "{}" })).ok;
    assert.equal(Buffer.from(wav.body_base64, "base64").length, 8_000_000);
  } finally {
    await patient.close();
  }
});

test("a redirect is followed only to a route of the table for the next method, with allowed query keys", async () => {
  const rows = [
    // [target, method, path, query, Location, answered status, paths that reached the peer]
    ["sorumika", "POST", "/v1/normalize", [], "/v1/candidates", 200, ["/v1/normalize", "/v1/candidates"]],
    ["sorumika", "GET", "/readyz", [], "/v1/account", 200, ["/readyz", "/v1/account"]],
    ["sorumika", "POST", "/v1/normalize", [], "/v1/private/export", 307, ["/v1/normalize"]],
    ["sorumika", "POST", "/v1/normalize", [], "/v1/auth/token", 307, ["/v1/normalize"]],
    ["sorumika", "GET", "/readyz", [], "/readyz?debug=1", 307, ["/readyz"]],
    ["sorumika", "GET", "/readyz", [], "/speakers", 307, ["/readyz"]],
    ["voicevox", "POST", "/audio_query", [["speaker", "3"], ["text", "あ"]], "/accent_phrases?speaker=3&text=%E3%81%82", 200, ["/audio_query", "/accent_phrases"]],
    ["voicevox", "POST", "/audio_query", [["speaker", "3"], ["text", "あ"]], "/audio_query?speaker=3&text=a&sty%6Ce=x", 307, ["/audio_query"]],
    ["voicevox", "GET", "/speakers", [], "/v1/normalize", 307, ["/speakers"]],
  ];
  for (const [target, method, path, query, location, status, reached] of rows) {
    const peer = target === "sorumika" ? service : engine;
    peer.clear();
    peer.script(`${method} ${path}`, { status: 307, headers: { location }, body: "moved" });
    if (reached[1]) peer.script(`${method} ${reached[1]}`, { status: 200, body: "arrived" });
    const answer = await relay(host, target, method, path, { query, body: method === "POST" ? json({ surface: "今日" }) : undefined });
    assert.equal(answer.ok?.status, status, `${path} -> ${location}: ${json(answer)}`);
    assert.equal(bodyText(answer.ok), status === 307 ? "moved" : "arrived");
    assert.deepEqual(peer.received().map((r) => r.path), reached, `${path} -> ${location}`);
  }

  // A 303 continues as GET: GET /v1/normalize is no route, GET /readyz is one.
  service.clear();
  service.script("POST /v1/range", { status: 303, headers: { location: "/v1/normalize" } });
  service.script("POST /v1/feedback", { status: 303, headers: { location: "/readyz" } });
  assert.equal((await relay(host, "sorumika", "POST", "/v1/range", { body: "{}" })).ok.status, 303);
  assert.equal((await relay(host, "sorumika", "POST", "/v1/feedback", { body: "{}" })).ok.status, 200);
  assert.deepEqual(service.received().map((r) => [r.method, r.path]), [["POST", "/v1/range"], ["POST", "/v1/feedback"], ["GET", "/readyz"]]);

  // Another origin is never followed, even to a route of the table.
  service.clear();
  service.script("GET /readyz", { status: 302, headers: { location: `http://localhost:${service.port}/readyz` } });
  assert.equal((await relay(host, "sorumika", "GET", "/readyz")).ok.status, 302);
  assert.equal(service.received().length, 1);
});

// Resolves once `condition` holds, looking again every few milliseconds.
async function until(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 5));
}

// A service answer that waits until the test opens the gate.
function gate() {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  const answer = async () => {
    await opened;
    return jsonAnswer(200, { status: "late" });
  };
  return { open, answer };
}

test("thirty-two stalled relayed calls keep neither the update check nor the engine nor a dialog waiting", { timeout: 30_000 }, async () => {
  // Real time-outs: the stalled calls stay in flight until the gate opens.
  const answers = await dialogAnswers(await tempDir(), [null]);
  const patient = await hostWithPeers({ service, engine, releaseUrl: site.manifestUrl, dialogAnswers: answers });
  try {
    const stall = gate();
    service.script("GET /readyz", stall.answer, 32);
    const settled = new Set();
    const stalled = Array.from({ length: 32 }, (_, i) =>
      relay(patient, "sorumika", "GET", "/readyz").then((answer) => (settled.add(i), answer)),
    );
    await until(() => service.received().length === 32); // all 32 are in flight at once

    const [release, speakers, folder] = await Promise.all([
      patient.request("latest_release"),
      relay(patient, "voicevox", "GET", "/speakers"),
      patient.request("pick_folder"),
    ]);
    assert.deepEqual(release, { ok: { version: "0.3.0", date: "2025-06-01", notes: "" } });
    assert.equal(speakers.ok?.status, 200);
    assert.deepEqual(folder, { ok: null }); // the dialog was cancelled
    assert.equal(settled.size, 0, "the fast calls answered while every stalled one was still waiting");

    stall.open();
    const late = await Promise.all(stalled);
    assert.ok(late.every((a) => a.ok?.status === 200 && JSON.parse(bodyText(a.ok)).status === "late"));
  } finally {
    await patient.close();
  }
});

test("past 64 network calls in flight one more is refused at once; later calls are taken again", { timeout: 30_000 }, async () => {
  const patient = await hostWithPeers({ service, engine, releaseUrl: site.manifestUrl });
  try {
    const stall = gate();
    service.script("GET /readyz", stall.answer, 64);
    const stalled = Array.from({ length: 64 }, () => relay(patient, "sorumika", "GET", "/readyz"));
    assert.deepEqual(await relay(patient, "voicevox", "GET", "/speakers"), {
      err: { kind: "bad_request", message: "too many network requests at once (at most 64)" },
    });
    stall.open();
    assert.ok((await Promise.all(stalled)).every((a) => a.ok?.status === 200));
    assert.equal((await relay(patient, "voicevox", "GET", "/speakers")).ok?.status, 200);
  } finally {
    await patient.close();
  }
});

test("without a Secret Service the engine, the update check and the service routes that need no token still work; the others say why they fail", async () => {
  const noKeyring = await hostWithPeers({
    service,
    engine,
    releaseUrl: site.manifestUrl,
    env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/sorumika-test-bus" },
  });
  try {
    engine.clear();
    service.clear();
    const rows = [
      ["GET", "/speakers", []],
      ["POST", "/audio_query", [["speaker", "3"], ["text", SENTENCE]]],
    ];
    for (const [method, path, query] of rows)
      assert.equal((await relay(noKeyring, "voicevox", method, path, { query })).ok?.status, 200, path);
    assert.equal(engine.received().length, 2);
    assert.deepEqual((await noKeyring.request("latest_release")).ok?.version, "0.3.0");

    const ready = await relay(noKeyring, "sorumika", "GET", "/readyz");
    assert.equal(ready.ok?.status, 200);
    assert.equal(service.received().length, 1);
    assert.equal(service.received()[0].headers.authorization, undefined);

    const refused = await relay(noKeyring, "sorumika", "POST", "/v1/range", { body: "{}" });
    assert.equal(refused.err?.kind, "bad_request");
    assert.match(refused.err.message, /^keyring: /);
    assert.equal(service.received().length, 1);
  } finally {
    await noKeyring.close();
  }
});
