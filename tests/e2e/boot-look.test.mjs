// The booted page in the real window follows the system's light or dark appearance. GTK's
// dark variant is asked for the way a desktop does (GTK_THEME in the program's environment),
// and the page must switch its colour scheme with it. Screenshots go to test-output/e2e.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

/** Opens the world's window with GTK_THEME set to `theme` (or unset) for the program. */
async function openWithTheme(world, theme) {
  const saved = process.env.GTK_THEME;
  if (theme === undefined) delete process.env.GTK_THEME;
  else process.env.GTK_THEME = theme;
  try {
    return await world.open();
  } finally {
    if (saved === undefined) delete process.env.GTK_THEME;
    else process.env.GTK_THEME = saved;
  }
}

const appearances = [
  { name: 'light', theme: undefined, dark: false, background: 'rgb(247, 247, 245)', ink: 'rgb(31, 35, 40)' },
  { name: 'dark', theme: 'Adwaita:dark', dark: true, background: 'rgb(23, 25, 28)', ink: 'rgb(231, 231, 228)' },
];

describe('booted page appearance', () => {
  const worlds = [];
  after(async () => {
    for (const world of worlds) await world.dispose();
  });

  for (const look of appearances) {
    it(`follows the ${look.name} appearance`, async () => {
      const world = await makeWorld();
      worlds.push(world);
      const app = await openWithTheme(world, look.theme);
      const page = pageOf(app.driver);
      await waitFor(() => page.text('status'), (t) => t.includes('VOICEVOX: つながる'), 'the status line');
      await page.closeWelcome();
      const seen = await app.driver.executeScript(`
        const root = getComputedStyle(document.documentElement);
        return {
          dark: matchMedia('(prefers-color-scheme: dark)').matches,
          background: root.backgroundColor,
          ink: root.color,
        };`);
      assert.deepEqual(seen, { dark: look.dark, background: look.background, ink: look.ink });
      await screenshot(app.driver, `boot-${look.name}`);
    });
  }
});
