// Page modules for Node: bundles the named TypeScript modules of web/ with esbuild into one
// temporary ES module and imports it, so that suites and benchmarks run the page's own code.
import { mkdtemp, writeFile } from 'node:fs/promises';
import { rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const root = process.env.SORUMIKA_SOURCE ?? path.resolve(import.meta.dirname, '..', '..');

// `modules`: paths under web/ without extension, e.g. "speech/synthesize".
export async function pageModules(modules) {
  const dir = await mkdtemp(path.join(tmpdir(), 'sorumika-page-code-'));
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  const out = path.join(dir, 'page.mjs');
  const result = await build({
    stdin: { contents: modules.map((m) => `export * from './web/${m}';`).join('\n'), resolveDir: root, loader: 'ts' },
    bundle: true,
    format: 'esm',
    platform: 'node',
    target: 'node20',
    write: false,
    logLevel: 'silent',
  });
  await writeFile(out, result.outputFiles[0].contents);
  return import(pathToFileURL(out).href);
}

// A script for the real window: the entry (JavaScript or TypeScript importing ./web/...) bundled
// as one classic script to run in the page through WebDriver.
export async function windowScript(entry, loader = 'ts') {
  const result = await build({
    stdin: { contents: entry, resolveDir: root, loader },
    bundle: true,
    write: false,
    format: 'iife',
    target: ['safari16'],
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

// The page's relay bridge over the headless host: one http_request command a request.
export function hostBridge(host) {
  return {
    async http(req) {
      const reply = await host.request('http_request', { req });
      if ('ok' in reply) return reply.ok;
      throw reply.err;
    },
  };
}
