// resource: keyring
// Sign-in through the headless host against the stand-in service: the code request, a login
// that leaves the service's token in the real keyring, and replies that store nothing.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { start as startService } from "../peers/service.mjs";
import { closedPort } from "../peers/peer.mjs";
import { bodyText, hostWithPeers, relay } from "../peers/host_setup.mjs";

const EMAIL = "reader@example.com";
let service;
let host;

before(async () => {
  service = await startService();
  host = await hostWithPeers({ service, timeScale: 0.1 }); // 3 s for the sign-in routes: room for a busy machine
});
after(async () => {
  await host.request("token_clear");
  await host.close();
  await service.close();
});
beforeEach(async () => {
  await host.request("token_clear");
  service.clear();
});

const signedIn = async () => (await host.request("token_status")).ok;
const requestCode = (email) => host.request("account_request_code", { email });
const logIn = (email, code, device = "Linux") => host.request("account_login", { email, code, device });

test("a code request sends the address alone and answers status and error, never new_user", async () => {
  assert.deepEqual(await requestCode(EMAIL), { ok: { status: 202, error: null, new_user: false } });
  assert.deepEqual(await requestCode(EMAIL), { ok: { status: 429, error: "rate_limited", new_user: false } });
  assert.deepEqual(await requestCode("not an address"), { ok: { status: 400, error: "invalid_email", new_user: false } });
  service.script("POST /v1/auth/code", { status: 202, body: { new_user: true, token: "smk_handed_out_by_mistake_0001" } });
  assert.deepEqual(await requestCode("other@example.com"), { ok: { status: 202, error: null, new_user: false } });
  assert.equal(await signedIn(), false);

  const sent = service.received()[0];
  assert.equal(sent.text, JSON.stringify({ email: EMAIL }));
  assert.equal(sent.headers["content-type"], "application/json");
  assert.equal(sent.headers.authorization, undefined);
  assert.equal(sent.headers["x-sorumika-version"], undefined);
});

test("a login stores the service's token in the keyring, and the relay sends it from then on", async () => {
  await requestCode("new@example.com");
  assert.deepEqual(await logIn("new@example.com", "000000"), { ok: { status: 400, error: "invalid_code", new_user: false } });
  assert.equal(await signedIn(), false);
  assert.deepEqual(await logIn("new@example.com", "123456"), { ok: { status: 200, error: null, new_user: true } });
  assert.equal(await signedIn(), true);

  const login = service.received().at(-1);
  assert.equal(login.text, JSON.stringify({ code: "123456", device: "Linux", email: "new@example.com" }));
  assert.equal(login.headers.authorization, undefined);
  assert.equal(login.headers["x-sorumika-version"], undefined);

  // The service knows the bearer the relay now sends as the new account's token.
  const account = await relay(host, "sorumika", "GET", "/v1/account");
  assert.equal(account.ok.status, 200);
  assert.equal(JSON.parse(bodyText(account.ok)).email, "new@example.com");
  assert.match(service.received().at(-1).headers.authorization, /^Bearer smk_[0-9a-f]{48}$/);
});

test("replies that carry no usable token store nothing", async () => {
  const rows = [
    [{ status: 200, body: { new_user: false } }, { err: { kind: "bad_request", message: "the server did not return a token" } }],
    [{ status: 200, body: { token: "short12345" } }, { err: { kind: "bad_request", message: "鍵の長さが 10 文字です（16〜512 文字のはず）。コピーし直してください" } }],
    [{ status: 200, body: { token: "smk_with space_0123456789" } }, { err: { kind: "bad_request", message: "鍵に英数字と記号以外の文字（空白・絵文字など）が 1 文字入っています。コピーし直してください" } }],
    [{ status: 200, body: "<html>not json</html>" }, { err: { kind: "bad_request", message: "the server did not return a token" } }],
    [{ status: 401, body: { token: "smk_0123456789abcdef0123", new_user: true, error: "invalid_code" } }, { ok: { status: 401, error: "invalid_code", new_user: true } }],
    [{ status: 503, body: "<html>down</html>" }, { ok: { status: 503, error: null, new_user: false } }],
    [{ status: 400, body: { error: 42 } }, { ok: { status: 400, error: null, new_user: false } }],
  ];
  for (const [answer, expected] of rows) {
    service.script("POST /v1/auth/token", answer);
    assert.deepEqual(await logIn(EMAIL, "123456"), expected, JSON.stringify(answer));
    assert.equal(await signedIn(), false, JSON.stringify(answer));
  }
});

test("a login keeps a token already stored when the reply is refused", async () => {
  assert.deepEqual(await host.request("token_set", { token: "operator-token-0123456789" }), { ok: null });
  service.script("POST /v1/auth/token", { status: 200, body: { token: "short" } });
  assert.equal((await logIn(EMAIL, "123456")).err.kind, "bad_request");
  await relay(host, "sorumika", "GET", "/readyz");
  assert.equal(service.received().at(-1).headers.authorization, "Bearer operator-token-0123456789");
});

test("time-outs and refused connections name the sign-in route", async () => {
  service.script("POST /v1/auth/code", { delay: 4500 });
  assert.deepEqual(await requestCode(EMAIL), { err: { kind: "timeout", message: "/v1/auth/code could not be reached" } });
  service.script("POST /v1/auth/token", { body: "0123456789", stallAfter: 2 });
  assert.deepEqual(await logIn(EMAIL, "123456"), { err: { kind: "timeout", message: "/v1/auth/token could not be reached" } });
  service.script("POST /v1/auth/token", { body: "0123456789", cutAfter: 2 });
  assert.deepEqual(await logIn(EMAIL, "123456"), { err: { kind: "network", message: "/v1/auth/token could not be reached" } });

  const { ok: settings } = await host.request("settings_get");
  assert.ok("ok" in (await host.request("settings_set", { settings: { ...settings, api_url: `http://127.0.0.1:${await closedPort()}` } })));
  try {
    assert.deepEqual(await requestCode(EMAIL), { err: { kind: "network", message: "/v1/auth/code could not be reached" } });
  } finally {
    await host.request("settings_set", { settings });
  }
});
