// Start-up of the shipping program: failures end it with one line on standard error, and a
// second start of the same user's program hands over to the running one.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import readline from 'node:readline';
import { describe, it } from 'node:test';
import { buildDir, makeFolders, testHost } from './lib/harness.mjs';

const offline = ['--release-url', 'http://127.0.0.1:9/release.json'];

/** Starts a window copy of the test host that reports when its page has booted. */
function startCopy(args, env) {
  const child = spawn(testHost, ['--report-status', ...offline, ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const booted = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (line.startsWith('status-written ')) resolve();
    });
    exited.then((code) => reject(new Error(`the copy ended (${code}) before its page booted: ${stderr}`)));
  });
  return { child, booted, exited };
}

describe('start-up', () => {
  it('ends with status 101 and says why when there is no display', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(join(buildDir, 'sorumika_desktop'), [], { env, encoding: 'utf8', timeout: 30_000 });
    assert.equal(run.status, 101);
    assert.equal(run.stderr, 'error while running the SoruMika desktop app: cannot open display: DISPLAY is not set\n');
  });

  it('runs once per user: a second start hands over to the running window and ends', async () => {
    const folders = await makeFolders();
    const env = {
      ...process.env,
      HOME: folders.home,
      XDG_CONFIG_HOME: folders.configHome,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CACHE_HOME: folders.cacheHome,
    };
    const first = startCopy([], env);
    const others = [];
    try {
      await first.booted;
      const second = spawnSync(testHost, offline, { env, encoding: 'utf8', timeout: 30_000 });
      assert.equal(second.status, 0, second.stderr);
      assert.equal(first.child.exitCode, null, 'the first copy still runs');

      // Test copies that each have a configuration folder of their own run side by side.
      for (const dir of ['one', 'two']) {
        const copy = startCopy(['--config-dir', join(folders.root, dir)], env);
        others.push(copy);
        await copy.booted;
      }
      assert.equal(first.child.exitCode, null, 'the first copy still runs');
    } finally {
      for (const copy of [first, ...others]) {
        copy.child.kill('SIGTERM');
        await copy.exited;
      }
      // A web process that is still ending may write its shader cache a moment longer.
      await rm(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});
