// One list of command names: the page's bridge table and the native command table agree.
// Every operation of web/shell/bridge.ts invokes a command the table has, except the ones
// named below whose native side is not built yet; every command of the table but app_version
// (which has no operation) is reached by the bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { build } from 'esbuild';
import { hostPath } from '../lib/host.mjs';

const source = process.env.SORUMIKA_SOURCE ?? process.cwd();

/** Operations of the page whose command the native table does not have yet. */
const pageOnly = [];

/** Native commands the page has no operation for. */
const nativeOnly = ['app_version'];

/** Each bridge operation and the command it invokes, found by calling it over a recording invoke. */
async function bridgeCommands() {
  const bundled = await build({
    stdin: {
      contents: `export { makeIpcBridge } from './web/shell/bridge';`,
      resolveDir: source,
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'esm',
    platform: 'neutral',
    logLevel: 'warning',
  });
  const code = bundled.outputFiles[0].text;
  const { makeIpcBridge } = await import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
  let invoked = [];
  const bridge = makeIpcBridge((cmd) => {
    invoked.push(cmd);
    return Promise.resolve(null);
  });
  const pairs = [];
  for (const operation of Object.keys(bridge)) {
    invoked = [];
    // Arguments of the right kinds: text where an operation writes text, bytes elsewhere.
    const args = operation === 'saveText' ? ['x', 'y'] : ['x', new Uint8Array(0)];
    await Promise.resolve(bridge[operation](...args)).catch(() => {});
    assert.equal(invoked.length, 1, `${operation} invokes exactly one command`);
    pairs.push([operation, invoked[0]]);
  }
  return pairs;
}

test('the bridge and the command table name the same commands', async () => {
  const native = execFileSync(hostPath, ['--list-commands'], { encoding: 'utf8' }).trim().split('\n');
  const pairs = await bridgeCommands();
  assert.equal(new Set(native).size, native.length, 'the table names each command once');
  assert.equal(new Set(pairs.map(([, cmd]) => cmd)).size, pairs.length, 'one operation per command');

  const missing = pairs.filter(([, cmd]) => !native.includes(cmd)).map(([op, cmd]) => `${op} -> ${cmd}`);
  assert.deepEqual(missing, pageOnly, 'operations whose command the native table lacks (update the list when one lands)');
  const unreached = native.filter((cmd) => !pairs.some(([, used]) => used === cmd));
  assert.deepEqual(unreached, nativeOnly, 'native commands the bridge does not reach');
  assert.equal(native.length + pageOnly.length - nativeOnly.length, pairs.length);
});
