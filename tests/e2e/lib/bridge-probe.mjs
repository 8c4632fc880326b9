// The page's own bridge code, bundled for loading into the window under test: it exposes
// window.__e2e with the bridge chosen for the window (also as it is, for bytes too large to
// pass through WebDriver), the invoke shim, the Base64 helpers and the reader of relayed bodies. Values and errors
// come back as { ok } or { err }, errors as plain data so they survive WebDriver.
import { build } from 'esbuild';

const sourceDir = process.env.SORUMIKA_SOURCE ?? process.cwd();
let bundled;

const entry = `
import { chooseBridge } from './web/shell/bridge';
import { invoke } from './web/shell/ipc';
import { fromBase64, fromBase64Sliced, toBase64, toBase64Sliced } from './web/core/base/base64';
import { relayBody } from './web/core/base/relay-body';
const plain = (error) => (error instanceof Error ? { name: error.name, message: error.message } : error);
const settle = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err: plain(err) }));
const bytesIn = (value) => (value && value.__bytes ? Uint8Array.from(value.__bytes) : value);
const bytesOut = (value) => (value instanceof Uint8Array ? { __bytes: Array.from(value) } : value);
const bridge = chooseBridge(window);
window.__e2e = {
  call: (operation, args) => settle(Promise.resolve().then(() => bridge[operation](...args.map(bytesIn))).then(bytesOut)),
  invoke: (cmd, args) => settle(invoke(window, cmd, args)),
  invokeRaw: (cmd, args) => invoke(window, cmd, args),
  bridge,
  base64: { toBase64, fromBase64, toBase64Sliced, fromBase64Sliced },
  relayBody,
};
`;

export async function bridgeProbeSource() {
  bundled ??= build({
    stdin: { contents: entry, resolveDir: sourceDir, loader: 'js' },
    bundle: true,
    write: false,
    format: 'iife',
    target: ['safari16'],
    logLevel: 'warning',
  }).then((result) => result.outputFiles[0].text);
  return bundled;
}

