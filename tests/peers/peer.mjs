// The common frame of the stand-in peers: an HTTP server on 127.0.0.1 (port 0 unless told)
// that records every request it receives and answers either with a test's scripted answer or
// with the peer's own default handler.
//
// An answer is {status, headers, body, delay, cutAfter, stallAfter, times}:
//   headers     an object, or a list of [name, value] pairs (names may repeat; values are
//               written as Latin-1, so "\u00e9" goes out as the byte 0xE9)
//   body        a string, a Buffer/Uint8Array, or any other value sent as JSON
//   delay       milliseconds to wait before the status line
//   cutAfter    send only this many body bytes (Content-Length still promises all), then drop
//               the connection
//   stallAfter  send only this many body bytes, then keep the connection open without a word
//   times       how many requests the scripted answer serves (default 1; Infinity for all)
//   drop        close the connection without any answer (a peer that went away)
// A scripted answer may also be a function (request) => answer; its count is script's third
// argument.
//
// Started with `control` (as the standalone peers are), a peer also takes scripts from other
// processes: POST /__peer/script {route, answer} (the answer's body as `body` text or
// `body_base64`), GET /__peer/received (bodies as `body_base64`), POST /__peer/clear, and the
// peer's own `controls` ("METHOD /__peer/name" -> (request, peer) => answer). These requests
// are not recorded.
import { realpathSync } from "node:fs";
import http from "node:http";
import { pathToFileURL } from "node:url";

export function json(status, value, headers = {}) {
  return { status, headers: { "content-type": "application/json", ...headers }, body: JSON.stringify(value) };
}

function headerPairs(headers) {
  if (!headers) return [];
  return Array.isArray(headers) ? headers : Object.entries(headers);
}

function bodyBytes(answer, pairs) {
  const { body } = answer;
  if (body === undefined || body === null) return Buffer.alloc(0);
  if (typeof body === "string") return Buffer.from(body, "utf8");
  if (body instanceof Uint8Array) return Buffer.from(body);
  if (!pairs.some(([name]) => name.toLowerCase() === "content-type")) pairs.push(["content-type", "application/json"]);
  return Buffer.from(JSON.stringify(body), "utf8");
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

// One received request, as the tests inspect it.
function recordOf(req, body) {
  const url = new URL(req.url, "http://peer.invalid");
  const headerList = [];
  for (let i = 0; i < req.rawHeaders.length; i += 2) headerList.push([req.rawHeaders[i].toLowerCase(), req.rawHeaders[i + 1]]);
  return {
    method: req.method,
    target: req.url, // path and query exactly as sent
    path: url.pathname,
    query: [...url.searchParams.entries()],
    headers: req.headers, // lower-case names; repeated ones joined
    headerList, // every header line in order
    body,
    get text() {
      return body.toString("utf8");
    },
    json() {
      return JSON.parse(body.toString("utf8"));
    },
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function send(res, answer) {
  const pairs = headerPairs(answer.headers).map(([n, v]) => [String(n), String(v)]);
  const bytes = bodyBytes(answer, pairs);
  if (answer.delay) await sleep(answer.delay);
  if (res.destroyed) return;
  if (answer.drop) {
    res.socket?.destroy();
    return;
  }
  if (!pairs.some(([name]) => name.toLowerCase() === "content-length")) pairs.push(["content-length", String(bytes.length)]);
  res.writeHead(answer.status ?? 200, pairs.flat());
  const partial = answer.cutAfter ?? answer.stallAfter;
  if (partial === undefined) {
    res.end(bytes);
    return;
  }
  res.flushHeaders();
  res.write(bytes.subarray(0, partial), () => {
    if (answer.cutAfter !== undefined) res.socket?.destroy();
  });
}

// Starts a peer. `handle(request, peer)` gives the default answer of a request no script
// claimed. Resolves to {url, port, script, received, clear, close, ...extra}.
export async function startPeer({ name, handle, port = 0, control = false, controls = {}, extra = {} }) {
  const scripts = new Map(); // "METHOD /path" or "*" -> list of {answer, left}
  let received = [];
  const peer = { name, ...extra };

  function takeScript(record) {
    for (const key of [`${record.method} ${record.path}`, "*"]) {
      const list = scripts.get(key);
      if (!list || list.length === 0) continue;
      const entry = list[0];
      entry.left -= 1;
      if (entry.left <= 0) list.shift();
      return entry.answer;
    }
    return undefined;
  }

  const server = http.createServer(async (req, res) => {
    try {
      const record = recordOf(req, await readBody(req));
      if (control && record.path.startsWith("/__peer/")) {
        const own = controls[`${record.method} ${record.path}`];
        await send(res, own ? await own(record, peer) : controlAnswer(record));
        return;
      }
      received.push(record);
      let answer = takeScript(record);
      if (typeof answer === "function") answer = await answer(record);
      if (answer === undefined) answer = await handle(record, peer);
      await send(res, answer);
    } catch (error) {
      if (!res.headersSent) res.writeHead(500, { "content-type": "text/plain" });
      res.end(`stand-in ${name} failed: ${error?.stack ?? error}`);
    }
  });
  server.keepAliveTimeout = 5000;

  function controlAnswer(record) {
    if (record.method === "POST" && record.path === "/__peer/script") {
      const { route, answer } = record.json();
      const { body_base64: base64, ...rest } = answer;
      peer.script(route, base64 === undefined ? rest : { ...rest, body: Buffer.from(base64, "base64") });
      return json(200, { scripted: route });
    }
    if (record.method === "GET" && record.path === "/__peer/received")
      return json(
        200,
        received.map(({ method, target, path, query, headerList, body }) => ({
          method,
          target,
          path,
          query,
          headers: headerList,
          body_base64: body.toString("base64"),
        })),
      );
    if (record.method === "POST" && record.path === "/__peer/clear") {
      peer.clear();
      return json(200, {});
    }
    return json(404, { error: "unknown control request" });
  }

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const actualPort = server.address().port;

  Object.assign(peer, {
    url: `http://127.0.0.1:${actualPort}`,
    port: actualPort,
    // Queues an answer for "METHOD /path" (or "*" for any request), served before the defaults.
    script(route, answer, times = answer?.times ?? 1) {
      const left = times;
      if (!scripts.has(route)) scripts.set(route, []);
      scripts.get(route).push({ answer, left });
      return peer;
    },
    // Drops every queued answer of the route.
    unscript(route) {
      scripts.delete(route);
      return peer;
    },
    received: () => [...received],
    clear() {
      received = [];
      scripts.clear();
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  });
  return peer;
}

// A port on 127.0.0.1 on which nothing listens (for refused connections).
export async function closedPort() {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// For `node tests/peers/<peer>.mjs [--port N]`: starts the peer, prints its URL, runs until
// stopped.
export async function runStandalone(start) {
  const at = process.argv.indexOf("--port");
  const port = at > 0 ? Number(process.argv[at + 1]) : 0;
  const peer = await start({ port, control: true });
  console.log(peer.url);
  const stop = async () => {
    await peer.close();
    process.exit(0);
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

// True when the module at `importMetaUrl` is the script node was started with.
export function isMain(importMetaUrl) {
  return Boolean(process.argv[1]) && importMetaUrl === pathToFileURL(realpathSync(process.argv[1])).href;
}
