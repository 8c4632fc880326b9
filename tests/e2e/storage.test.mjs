// The page's local storage lives in the per-user data folder and survives a restart.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { inPage, makeFolders, openApp } from './lib/harness.mjs';

describe('local storage', () => {
  const apps = [];
  let folders;
  after(async () => {
    for (const app of apps) await app.close();
    if (folders) await rm(folders.root, { recursive: true, force: true });
  });

  it('keeps a key from one run to the next', async () => {
    folders = await makeFolders();
    const first = await openApp({ folders });
    apps.push(first);
    await inPage(first.driver, `localStorage.setItem('sorumika.e2e', '次の起動でも残る'); done(true);`);
    await first.close();
    assert.ok(existsSync(join(folders.dataHome, 'app.sorumika.desktop', 'localstorage')));

    const second = await openApp({ folders });
    apps.push(second);
    assert.equal(await inPage(second.driver, `done(localStorage.getItem('sorumika.e2e'))`), '次の起動でも残る');
  });
});
