// Stand-in for the maker's web site that publishes the release manifest at /release.json.
//
//   import { start } from "./release.mjs";
//   const site = await start({ manifest: { version: "0.3.0", date: "2025-06-01", notes: "…" } });
//   site.manifestUrl  // what the test host takes as --release-url
// A test may replace the answer with site.script("GET /release.json", {...}).
import { isMain, json, runStandalone, startPeer } from "./peer.mjs";

export async function start({ port = 0, control = false, manifest = { version: "0.2.0", date: "2025-01-15", notes: "" } } = {}) {
  let current = manifest;
  const peer = await startPeer({
    name: "release",
    port,
    control,
    handle: (request) =>
      request.method === "GET" && request.path === "/release.json"
        ? json(200, current)
        : { status: 404, headers: { "content-type": "text/html" }, body: "<h1>Not Found</h1>" },
    extra: {
      // Replaces the manifest served from now on.
      publish(next) {
        current = next;
      },
    },
  });
  peer.manifestUrl = `${peer.url}/release.json`;
  return peer;
}

if (isMain(import.meta.url)) await runStandalone(start);
