// Start-up failures of the shipping program end it with one line on standard error.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { buildDir } from './lib/harness.mjs';

describe('start-up', () => {
  it('ends with status 101 and says why when there is no display', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(join(buildDir, 'sorumika_desktop'), [], { env, encoding: 'utf8', timeout: 30_000 });
    assert.equal(run.status, 101);
    assert.equal(run.stderr, 'error while running the SoruMika desktop app: cannot open display: DISPLAY is not set\n');
  });
});
