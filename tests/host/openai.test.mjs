// resource: keyring
// ai_request through the headless host against the OpenAI stand-in: what reaches OpenAI for
// each kind, what comes back (error bodies scrubbed, "check" emptied), the order of the checks,
// failures of the exchange, calls at once, and the key kept out of every reply and log line.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import https from "node:https";
import { readFileSync } from "node:fs";
import path from "node:path";
import { start as startOpenAi, errors, maskKey } from "../peers/openai.mjs";
import { closedPort } from "../peers/peer.mjs";
import { bodyText, hostWithPeers } from "../peers/host_setup.mjs";
import { tempDir } from "../lib/host.mjs";

const KEY = "sk-proj-relaytest-0123456789abcdefghijWXYZ";
const OTHER_KEY = "sk-proj-otherkey-9876543210zyxwvutsrqABCD";
let openai;
let host;
const hosts = [];

// Time-outs are scaled: by 0.1 for most cases (1.5 s for counts and the model list, room for a
// busy machine), by 0.02 where they are the subject (1.8 s for answers, 300 ms for counts).
async function openHost(peer, timeScale = 0.1) {
  const made = await hostWithPeers({ openai: peer, timeScale });
  hosts.push(made);
  return made;
}

before(async () => {
  openai = await startOpenAi({ keys: [KEY] });
  host = await openHost(openai);
});
after(async () => {
  await host.request("ai_key_clear");
  for (const h of hosts) {
    const replies = JSON.stringify(h.replies);
    const { stderr } = await h.close();
    // The key went to OpenAI only: no answer, error or log line holds it, nor OpenAI's quote of it.
    for (const secret of [KEY, OTHER_KEY, maskKey(OTHER_KEY), KEY.slice(8, -4), OTHER_KEY.slice(8, -4)]) {
      assert.ok(!replies.includes(secret), `a reply holds ${secret}`);
      assert.ok(!stderr.includes(secret), `the log holds ${secret}`);
    }
  }
  await openai.close();
});
beforeEach(async () => {
  assert.deepEqual(await host.request("ai_key_set", { key: KEY }), { ok: null });
  openai.clear();
});

const ask = (kind, body, on = host) => on.request("ai_request", { req: { kind, body: body ?? null } });
const answerOf = (reply) => {
  assert.ok(reply.ok, JSON.stringify(reply));
  return { status: reply.ok.status, contentType: reply.ok.content_type, text: bodyText(reply.ok) };
};

const object = (properties) => ({ type: "object", properties, required: Object.keys(properties), additionalProperties: false });
const rangeSchema = object({ reading: { type: "string" } });
function respondBody({ model = "gpt-6-luna", effort = "none", max = 1024, schema = rangeSchema, input = "段落:\n【今日】は雨" } = {}) {
  return {
    model,
    instructions: "段落の中の【】で囲んだ部分を、ひらがなで 1 つ答えてください。",
    input,
    text: { format: { type: "json_schema", name: "reading", strict: true, schema } },
    store: false,
    max_output_tokens: max,
    reasoning: { effort },
  };
}
function countBody(body = respondBody()) {
  const { model, instructions, input, text } = body;
  return { model, instructions, input, text };
}

test("each kind reaches its route with the key, and its body byte for byte", async () => {
  // Spacing, key order and escapes of the page's text are kept: the relay sends what it checked.
  const respondText = ` {"input":"段落:\\n【今日】は雨", "model":"gpt-6-luna","instructions":"\\u3042",
    "text":{"format":{"strict":true,"type":"json_schema","name":"reading","schema":${JSON.stringify(rangeSchema)}}},
    "store":false,"max_output_tokens":1024,"reasoning":{"effort":"none"}} `;
  const countText = JSON.stringify(countBody());
  const rows = [
    ["respond", respondText, "POST", "/v1/responses", "application/json"],
    ["count", countText, "POST", "/v1/responses/input_tokens", "application/json"],
    ["check", null, "GET", "/v1/models", undefined],
  ];
  for (const [kind, body] of rows) assert.equal(answerOf(await ask(kind, body)).status, 200, kind);
  const received = openai.received();
  assert.deepEqual(
    received.map((r) => [r.method, r.target, r.headers.authorization, r.headers["content-type"], r.text]),
    rows.map(([, body, method, route, contentType]) => [method, route, `Bearer ${KEY}`, contentType, body ?? ""]),
  );
  // Nothing of the program's own rides along: no version header, no cookies, no Accept.
  for (const r of received) {
    const names = r.headerList.map(([name]) => name).filter((name) => !["host", "content-length"].includes(name));
    assert.deepEqual(names, r.method === "GET" ? ["authorization"] : ["authorization", "content-type"]);
  }
});

test("answers come back unchanged, except that check answers {}", async () => {
  const respond = answerOf(await ask("respond", JSON.stringify(respondBody())));
  assert.equal(respond.contentType, "application/json");
  const answer = JSON.parse(respond.text);
  assert.equal(answer.status, "completed");
  assert.equal(answer.model, "gpt-6-luna-2026-09-29");
  assert.deepEqual(answer.output.map((item) => item.type), ["reasoning", "message"]);
  assert.deepEqual(JSON.parse(answer.output[1].content[0].text), { reading: "きょう" });
  assert.deepEqual(Object.keys(answer.usage.input_tokens_details), ["cached_tokens", "cache_write_tokens"]);

  const count = JSON.parse(answerOf(await ask("count", JSON.stringify(countBody()))).text);
  assert.deepEqual(count, { object: "response.input_tokens", input_tokens: answer.usage.input_tokens });

  const exact = Buffer.from('{"a":\t"\u00e9"}\n\u0000\u00ff', "latin1");
  openai.script("POST /v1/responses", { status: 200, headers: { "content-type": "application/json; charset=utf-8" }, body: exact });
  const raw = await ask("respond", JSON.stringify(respondBody()));
  assert.deepEqual(Buffer.from(raw.ok.body_base64, "base64"), exact);

  openai.script("GET /v1/models", { status: 204 });
  openai.script("GET /v1/models", { status: 200, headers: { "content-type": "text/plain" }, body: "not json at all" });
  const rows = [await ask("check"), await ask("check"), await ask("check")];
  assert.deepEqual(
    rows.map((r) => r.ok),
    [
      { status: 204, content_type: null, body_base64: "e30=" },
      { status: 200, content_type: "text/plain", body_base64: "e30=" },
      { status: 200, content_type: "application/json", body_base64: "e30=" },
    ],
  );
});

test("incomplete and refused answers are ordinary answers", async () => {
  openai.next("incomplete");
  openai.next("refusal");
  openai.next("reasoningOnly");
  const body = JSON.stringify(respondBody());
  const [incomplete, refusal, reasoningOnly] = [await ask("respond", body), await ask("respond", body), await ask("respond", body)].map(
    (r) => JSON.parse(answerOf(r).text),
  );
  assert.equal(incomplete.status, "incomplete");
  assert.deepEqual(incomplete.incomplete_details, { reason: "max_output_tokens" });
  assert.equal(refusal.output[1].content[0].type, "refusal");
  assert.deepEqual(reasoningOnly.output.map((item) => item.type), ["reasoning"]);
});

test("error answers reach the page as code and type only", async () => {
  const scrubbed = (code, type) => JSON.stringify({ error: { code, type } });
  const rows = [
    ["a 429 rate limit", errors.rateLimit(), 429, scrubbed("rate_limit_exceeded", "tokens")],
    ["a 429 without credit", errors.quota(), 429, scrubbed("insufficient_quota", "insufficient_quota")],
    ["a 500", errors.server(), 500, scrubbed(null, "server_error")],
    ["a 500 in plain text", errors.plainServer(), 500, scrubbed(null, null)],
    ["a 403 for the model", errors.modelAccess("gpt-6-astra"), 403, scrubbed("model_not_found", "invalid_request_error")],
    ["a code that is a number", { status: 401, body: { error: { code: 401, type: "auth", message: KEY } } }, 401, scrubbed(null, "auth")],
  ];
  for (const [name, answer, status, text] of rows) {
    openai.script("POST /v1/responses", answer);
    const got = answerOf(await ask("respond", JSON.stringify(respondBody())));
    assert.deepEqual([got.status, got.text], [status, text], name);
  }
  openai.script("GET /v1/models", errors.rateLimit());
  assert.deepEqual(answerOf(await ask("check")).text, scrubbed("rate_limit_exceeded", "tokens"));

  // OpenAI's own refusals of bodies the relay lets through.
  const refusals = [
    ["an answer budget under OpenAI's minimum", respondBody({ max: 1 }), 400, scrubbed("integer_below_min_value", "invalid_request_error")],
    ["effort none for a model that always reasons", respondBody({ model: "gpt-6.1-sol" }), 400, scrubbed("unsupported_value", "invalid_request_error")],
    ["a schema that strict mode refuses", respondBody({ schema: { type: "object", properties: { reading: { type: "string" } } } }), 400, scrubbed("invalid_json_schema", "invalid_request_error")],
  ];
  for (const [name, body, status, text] of refusals) {
    const got = answerOf(await ask("respond", JSON.stringify(body)));
    assert.deepEqual([got.status, got.text], [status, text], name);
  }
});

test("a wrong key is answered 401, scrubbed of OpenAI's quote of it", async () => {
  assert.deepEqual(await host.request("ai_key_set", { key: `  ${OTHER_KEY}\n` }), { ok: null });
  const rows = [await ask("check"), await ask("count", JSON.stringify(countBody()))];
  for (const r of rows) assert.deepEqual(answerOf(r), { status: 401, contentType: "application/json", text: '{"error":{"code":"invalid_api_key","type":"invalid_request_error"}}' });
  // The key is read on every call: the stored one, trimmed, then the new one.
  assert.deepEqual(await host.request("ai_key_set", { key: KEY }), { ok: null });
  assert.equal(answerOf(await ask("check")).status, 200);
  assert.deepEqual(openai.received().map((r) => r.headers.authorization), [`Bearer ${OTHER_KEY}`, `Bearer ${OTHER_KEY}`, `Bearer ${KEY}`]);
});

test("a bad body is refused before a missing key, and nothing is sent", async () => {
  const good = JSON.stringify(respondBody());
  const noModel = JSON.stringify({ ...respondBody(), model: undefined });
  const rows = [
    [["respond", noModel], { kind: "forbidden", message: "this model is not allowed" }],
    [["count", JSON.stringify(respondBody())], { kind: "forbidden", message: "max_output_tokens is not allowed" }],
    [["respond", JSON.stringify({ ...respondBody(), store: true })], { kind: "forbidden", message: "store must be false" }],
    [["respond", "x".repeat(1_000_001)], { kind: "bad_request", message: "body too large" }],
    [["respond", null], { kind: "bad_request", message: "body is required" }],
    [["check", "{}"], { kind: "bad_request", message: "check has no body" }],
  ];
  for (const [[kind, body], err] of rows) assert.deepEqual(await ask(kind, body), { err }, `${kind} with a key`);
  assert.deepEqual(await host.request("ai_key_clear"), { ok: null });
  for (const [[kind, body], err] of rows) assert.deepEqual(await ask(kind, body), { err }, `${kind} without a key`);
  const noKey = { err: { kind: "no_ai_key", message: "the OpenAI key is not set" } };
  for (const [kind, body] of [["respond", good], ["count", JSON.stringify(countBody())], ["check", null]]) assert.deepEqual(await ask(kind, body), noKey, kind);
  assert.deepEqual(openai.received(), []);
});

test("unreadable arguments are refused by the dispatcher", async () => {
  const invalid = (message) => ({ err: `invalid args \`req\` for command \`ai_request\`: ${message}` });
  const rows = [
    [{}, { err: "command ai_request missing required key req" }],
    [{ req: { body: null } }, invalid("missing field `kind`")],
    [{ req: { kind: "models" } }, invalid("unknown variant `models`, expected one of `respond`, `count`, `check`")],
    [{ req: { kind: 1 } }, invalid("invalid type: integer `1`, expected enum AiKind")],
    [{ req: { kind: "respond", body: { model: "gpt-6-luna" } } }, invalid("invalid type: map, expected a string")],
    [{ req: "check" }, invalid('invalid type: string "check", expected struct AiRequest')],
  ];
  for (const [args, expected] of rows) assert.deepEqual(await host.request("ai_request", args), expected, JSON.stringify(args));
  // A missing body reads as none; other keys are ignored.
  assert.equal((await host.request("ai_request", { req: { kind: "check", extra: 1 } })).ok?.status, 200);
  assert.equal(openai.received().length, 1);
});

test("time-outs, cut-off answers and refused connections give their own kinds", async () => {
  const body = JSON.stringify(respondBody());
  const quick = await openHost(openai, 0.02);
  openai.script("POST /v1/responses/input_tokens", { delay: 3000, body: { object: "response.input_tokens", input_tokens: 1 } });
  openai.script("POST /v1/responses", (request) => ({ ...openai.answers.completed(request), delay: 300 }));
  openai.script("GET /v1/models", { body: "0123456789", cutAfter: 3 });
  openai.script("POST /v1/responses", { body: "0123456789", stallAfter: 3 });
  assert.deepEqual(await ask("count", JSON.stringify(countBody()), quick), { err: { kind: "timeout", message: "OpenAI /v1/responses/input_tokens timed out" } });
  assert.equal(answerOf(await ask("respond", body, quick)).status, 200, "an answer waits longer than a count");
  assert.deepEqual(await ask("check", null, quick), { err: { kind: "network", message: "OpenAI /v1/models response was cut off" } });
  assert.deepEqual(await ask("respond", body, quick), { err: { kind: "network", message: "OpenAI /v1/responses response was cut off" } });

  const nowhere = await openHost({ url: `http://127.0.0.1:${await closedPort()}` });
  assert.deepEqual(await nowhere.request("ai_request", { req: { kind: "check" } }), { err: { kind: "network", message: "OpenAI /v1/models could not be reached" } });
});

test("a server whose certificate the system does not trust gets no request", async () => {
  const dir = await tempDir();
  const [key, cert] = [path.join(dir, "key.pem"), path.join(dir, "cert.pem")];
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
  const seen = [];
  const server = https.createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    seen.push(req.headers);
    res.end("{}");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    const origin = `https://127.0.0.1:${server.address().port}`;
    // The server itself answers a client that trusts its certificate.
    const trusted = await new Promise((resolve, reject) =>
      https.get(`${origin}/v1/models`, { ca: readFileSync(cert) }, (res) => resolve(res.statusCode)).on("error", reject),
    );
    assert.equal(trusted, 200);
    seen.length = 0;
    // Real time-outs: a refused handshake must not race a scaled one on a busy machine.
    const untrusting = await hostWithPeers({ openai: { url: origin } });
    hosts.push(untrusting);
    assert.deepEqual(await untrusting.request("ai_key_set", { key: KEY }), { ok: null });
    assert.deepEqual(await untrusting.request("ai_request", { req: { kind: "check" } }), { err: { kind: "network", message: "OpenAI /v1/models could not be reached" } });
    assert.deepEqual(seen, []);
  } finally {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
});

test("four calls at once are all in flight together, while a sync command answers", async () => {
  // The stand-in holds every answer until the fourth request has arrived: calls made one after
  // another would time out here.
  let release;
  const allArrived = new Promise((resolve) => (release = resolve));
  let arrived = 0;
  openai.script(
    "POST /v1/responses",
    async (request) => {
      arrived += 1;
      if (arrived === 4) release();
      await allArrived;
      return openai.answers.completed(request);
    },
    4,
  );
  const inputs = ["【今日】は雨", "【明日】は晴れ", "【猫】がいる", "【東京】へ行く"].map((text) => `段落:\n${text}`);
  const calls = inputs.map((input) => ask("respond", JSON.stringify(respondBody({ input }))));
  assert.deepEqual(await host.request("app_version"), { ok: "0.2.0" });
  const readings = (await Promise.all(calls)).map((r) => JSON.parse(JSON.parse(answerOf(r).text).output[1].content[0].text).reading);
  assert.deepEqual(readings, ["きょう", "あした", "ねこ", "とうきょう"]);
  assert.equal(openai.received().length, 4);
});

test("an answer over 32 MiB is refused with a clear error", async () => {
  // Real time-outs: moving megabytes must not race the scaled ones on a busy machine.
  const patient = await hostWithPeers({ openai });
  hosts.push(patient);
  openai.script("POST /v1/responses", { status: 200, headers: { "content-type": "application/json" }, body: Buffer.alloc(32 * 1024 * 1024 + 1, 0x20) });
  assert.deepEqual(await ask("respond", JSON.stringify(respondBody()), patient), {
    err: { kind: "bad_request", message: "OpenAI /v1/responses response is too large (over 32 MiB)" },
  });
});
