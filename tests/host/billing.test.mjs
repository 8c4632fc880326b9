// resource: keyring
// billing_open through the headless host: the item rule, the token first, and the payment
// page handed to the browser only when it is one of the payment provider's own pages. The
// browser command is a recording stand-in for xdg-open on the PATH.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { tempDir } from "../lib/host.mjs";
import { start as startService } from "../peers/service.mjs";
import { hostWithPeers } from "../peers/host_setup.mjs";

const TOKEN = "billing-test-token-0123456789";
let service;
let host;
let record;

before(async () => {
  service = await startService({ tokens: { [TOKEN]: "payer@example.com" } });
  const dir = await tempDir();
  const bin = path.join(dir, "bin");
  record = path.join(dir, "opened.txt");
  await mkdir(bin);
  await writeFile(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s|%s\\n' "$#" "$1" >> '${record}'\n`);
  await chmod(path.join(bin, "xdg-open"), 0o755);
  host = await hostWithPeers({ service, env: { PATH: `${bin}:${process.env.PATH}` } });
});
after(async () => {
  await host.request("token_clear");
  await host.close();
  await service.close();
});
beforeEach(async () => {
  await host.request("token_set", { token: TOKEN });
  service.clear();
});

const billingOpen = (item) => host.request("billing_open", { item });

// The browser command runs on its own; wait until it has written its line.
async function openedLines(count) {
  for (let i = 0; i < 200 && !(existsSync(record) && (await readFile(record, "utf8")).split("\n").length > count); i += 1)
    await sleep(25);
  return existsSync(record) ? (await readFile(record, "utf8")).split("\n").filter(Boolean) : [];
}

test("without a token any item fails with no_token first, and nothing is sent", async () => {
  await host.request("token_clear");
  for (const item of ["p1000", "BAD-ITEM", "", null])
    assert.deepEqual(await billingOpen(item), { err: { kind: "no_token", message: "the API token is not set" } }, String(item));
  assert.deepEqual(service.received(), []);
});

test("items must be 1 to 32 of a-z, 0-9 and _", async () => {
  const unknown = { err: { kind: "bad_request", message: "unknown item" } };
  for (const item of ["", "a".repeat(33), "P1000", "p-1000", "p 1000", "パック", "p1000\n"])
    assert.deepEqual(await billingOpen(item), unknown, JSON.stringify(item));
  assert.deepEqual(service.received(), []);
  service.script("POST /v1/billing/checkout", { status: 400, body: { error: "unknown_item" }, times: 2 });
  assert.deepEqual(await billingOpen("a".repeat(32)), { ok: { status: 400, error: "unknown_item", opened: false } });
  assert.deepEqual(await billingOpen("monthly_2_x"), { ok: { status: 400, error: "unknown_item", opened: false } });
});

test("addresses that are not the provider's pages open nothing; the provider's pages open", async () => {
  const refused = [
    "http://checkout.stripe.com/c/pay/cs_test_1",
    "https://checkout.stripe.com.evil.example/c/pay/cs_test_1",
    "https://evil.example/checkout",
    "https://checkout.stripe.com/c/pay cs_test_1",
    "https://billing.stripe.com/p/session/x\u3000y",
    "",
    "   ",
  ];
  for (const url of refused) {
    service.script("POST /v1/billing/checkout", { body: { url } });
    assert.deepEqual(await billingOpen("p1000"), { ok: { status: 200, error: null, opened: false } }, JSON.stringify(url));
  }
  service.script("POST /v1/billing/portal", { status: 201, body: { url: "https://billing.stripe.com/p/session/test_1" } });
  assert.deepEqual(await billingOpen(null), { ok: { status: 201, error: null, opened: false } });
  service.script("POST /v1/billing/checkout", { body: "<html>not json</html>" });
  assert.deepEqual(await billingOpen("p1000"), { ok: { status: 200, error: null, opened: false } });

  // The first line the recorder writes must be the first page that was allowed to open.
  const checkout = await billingOpen("p5000");
  assert.deepEqual(checkout, { ok: { status: 200, error: null, opened: true } });
  const lines = await openedLines(1);
  assert.equal(lines.length, 1);
  assert.match(lines[0], /^1\|https:\/\/checkout\.stripe\.com\/c\/pay\/cs_test_[0-9a-f]{24}$/);
});

test("the request carries the bearer token and a sorted JSON body, without the version header", async () => {
  service.script("POST /v1/billing/portal", { status: 400, body: { error: "no_customer" } });
  assert.deepEqual(await billingOpen(null), { ok: { status: 400, error: "no_customer", opened: false } });
  service.script("POST /v1/billing/checkout", { status: 409, body: { error: "already_subscribed" } });
  assert.deepEqual(await billingOpen("monthly"), { ok: { status: 409, error: "already_subscribed", opened: false } });
  assert.deepEqual(
    service.received().map((r) => [r.path, r.text, r.headers.authorization, r.headers["content-type"], r.headers["x-sorumika-version"]]),
    [
      ["/v1/billing/portal", "{}", `Bearer ${TOKEN}`, "application/json", undefined],
      ["/v1/billing/checkout", '{"item":"monthly"}', `Bearer ${TOKEN}`, "application/json", undefined],
    ],
  );
});
