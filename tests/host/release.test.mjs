// latest_release through the headless host against the stand-in web site: which manifests
// name a newer release, and every failure answering null.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { start as startRelease } from "../peers/release.mjs";
import { hostWithPeers } from "../peers/host_setup.mjs";

let site;
let host;

before(async () => {
  site = await startRelease();
  host = await hostWithPeers({ releaseUrl: site.manifestUrl, timeScale: 0.2 }); // 2 s: room for a busy machine
});
after(async () => {
  await host.close();
  await site.close();
});
beforeEach(() => site.clear());

const latest = async () => (await host.request("latest_release")).ok;

test("a newer version answers the manifest; the same or an older one answers null", async () => {
  const rows = [
    [{ version: "0.2.1", date: "2025-06-01", notes: "fixes" }, { version: "0.2.1", date: "2025-06-01", notes: "fixes" }],
    [{ version: "0.3.0", date: "2025-06-01" }, { version: "0.3.0", date: "2025-06-01", notes: "" }],
    [{ version: "1.0.0", date: "" }, { version: "1.0.0", date: "", notes: "" }],
    [{ version: "0.10.0", date: "2025-6-1", notes: "" }, { version: "0.10.0", date: "2025-6-1", notes: "" }],
    [{ version: "01.0.0", date: "2025-06-01" }, { version: "01.0.0", date: "2025-06-01", notes: "" }],
    [{ version: "+1.0.0", date: "2025-06-01" }, { version: "+1.0.0", date: "2025-06-01", notes: "" }],
    [{ notes: "新しい読み", extra: true, date: "2025-06-01", version: "0.2.1" }, { version: "0.2.1", date: "2025-06-01", notes: "新しい読み" }],
    [{ version: "0.2.0", date: "2025-06-01" }, null],
    [{ version: "0.1.9", date: "2025-06-01" }, null],
    [{ version: "0.0.99999", date: "2025-06-01" }, null],
    [{ version: "1.0", date: "2025-06-01" }, null],
    [{ version: "1.0.0.0", date: "2025-06-01" }, null],
    [{ version: "v1.0.0", date: "2025-06-01" }, null],
    [{ version: "1.0.0-beta", date: "2025-06-01" }, null],
    [{ version: "1.-1.0", date: "2025-06-01" }, null],
    [{ version: "4294967296.0.0", date: "2025-06-01" }, null],
    [{ version: "1.0.0", date: "2025/06/01" }, null],
    [{ version: "1.0.0", date: "2025-06-01T09:00" }, null],
    [{ version: "1.0.0" }, null],
    [{ version: "1.0.0", date: "2025-06-01", notes: null }, null],
    [{ version: 1, date: "2025-06-01" }, null],
  ];
  for (const [manifest, expected] of rows) {
    site.script("GET /release.json", { body: manifest });
    assert.deepEqual(await latest(), expected, JSON.stringify(manifest));
  }
});

test("notes are cut to their first 200 characters", async () => {
  const notes = "あ".repeat(120) + "b".repeat(130);
  site.script("GET /release.json", { body: { version: "0.3.0", date: "2025-06-01", notes } });
  assert.equal((await latest()).notes, notes.slice(0, 200));
});

test("the body is read in the charset its Content-Type names", async () => {
  const utf8 = Buffer.from('{"version":"0.3.0","date":"2025-06-01","notes":"新しい版"}');
  const sjisNotes = Buffer.from([0x90, 0x56, 0x82, 0xb5, 0x82, 0xa2, 0x94, 0xc5]); // 新しい版
  const body = Buffer.concat([Buffer.from('{"version":"0.3.0","date":"2025-06-01","notes":"'), sjisNotes, Buffer.from('"}')]);
  site.script("GET /release.json", { headers: { "content-type": "application/json; charset=Shift_JIS" }, body });
  assert.equal((await latest()).notes, "新しい版");
  site.script("GET /release.json", { headers: { "content-type": "application/json" }, body: utf8 });
  assert.equal((await latest()).notes, "新しい版");
  site.script("GET /release.json", { headers: { "content-type": "application/json" }, body });
  assert.equal((await latest()).notes, "\ufffdV\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd");
});

test("failures answer null: error statuses, time-out, cut-off, garbage, nothing listening", async () => {
  const rows = [
    { status: 404, body: "<h1>Not Found</h1>" },
    { status: 500, body: { version: "9.0.0", date: "2025-06-01" } },
    { status: 301, headers: { location: "http://localhost:1/release.json" } },
    { delay: 4000, body: { version: "9.0.0", date: "2025-06-01" } },
    { body: '{"version":"9.0.0","date":"2025-06-01"}', cutAfter: 10 },
    { body: "garbage" },
    { body: '{"version":"9.0.0","date":"2025-06-01"} trailing' },
    { body: "" },
  ];
  for (const answer of rows) {
    site.script("GET /release.json", answer);
    assert.equal(await latest(), null, JSON.stringify(answer).slice(0, 80));
  }
  const manifestPath = new URL(site.manifestUrl).pathname;
  assert.ok(site.received().every((r) => r.method === "GET" && r.path === manifestPath));
  assert.ok(site.received().every((r) => r.headers.authorization === undefined && r.headers["x-sorumika-version"] === undefined));

  const gone = await hostWithPeers({ releaseUrl: "http://127.0.0.1:9/release.json" });
  assert.deepEqual(await gone.request("latest_release"), { ok: null });
  await gone.close();
});

test("a redirect on the same site is followed", async () => {
  site.script("GET /release.json", { status: 302, headers: { location: "/v2/release.json" } });
  site.script("GET /v2/release.json", { body: { version: "0.4.0", date: "2025-07-01", notes: "moved" } });
  assert.deepEqual(await latest(), { version: "0.4.0", date: "2025-07-01", notes: "moved" });
});

test("a redirect to another host is followed: release files are often served from elsewhere", async () => {
  const mirror = await startRelease({ manifest: { version: "0.5.0", date: "2025-08-01", notes: "mirrored" } });
  try {
    site.script("GET /release.json", { status: 302, headers: { location: mirror.manifestUrl } });
    assert.deepEqual(await latest(), { version: "0.5.0", date: "2025-08-01", notes: "mirrored" });
    assert.equal(mirror.received().length, 1);
    assert.equal(mirror.received()[0].headers.authorization, undefined);
  } finally {
    await mirror.close();
  }
});
