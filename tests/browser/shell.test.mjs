// The page shell in Chromium: theme colours, hidden elements, the message line with its toast,
// and screenshots of the page and its dialogs in both colour schemes for a look by eye.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startHarness, waitForBoot } from './page-harness.mjs';
import { FakeNative } from './fake-native.mjs';

const shots = join(process.env.SORUMIKA_BUILD ?? 'test-output', 'screenshots');

let harness;
before(async () => {
  harness = await startHarness();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await harness?.close();
});

async function bootedPage(colorScheme = 'light') {
  const native = new FakeNative();
  native.latest = { version: '0.3.0', date: '2026-02-01', notes: '読みの候補を増やしました。' };
  const opened = await harness.open(native, { colorScheme });
  await waitForBoot(opened.page);
  return opened;
}

/** Computed colours of marks that every renderer uses by class name. */
function markColours(page) {
  return page.evaluate(() => {
    const probe = (className, property) => {
      const element = document.createElement('span');
      element.className = className;
      document.body.append(element);
      const value = getComputedStyle(element)[property];
      element.remove();
      return value;
    };
    return {
      zel: probe('site src-zel', 'backgroundColor'),
      claude: probe('site src-claude', 'backgroundColor'),
      tokenizer: probe('site src-tokenizer', 'backgroundColor'),
      ruby: probe('site src-ruby', 'backgroundColor'),
      speaker3: (() => {
        const element = document.createElement('span');
        element.className = 'speaker-name';
        element.dataset.who = '3';
        document.body.append(element);
        const value = getComputedStyle(element).color;
        element.remove();
        return value;
      })(),
      playing: probe('playing', 'backgroundColor'),
      page: getComputedStyle(document.documentElement).backgroundColor,
    };
  });
}

describe('the theme', () => {
  it('switches every source colour with the colour scheme and keeps speaker and playing colours', async () => {
    const light = await bootedPage('light');
    const dark = await bootedPage('dark');
    const [l, d] = [await markColours(light.page), await markColours(dark.page)];
    assert.deepEqual(
      [l.zel, l.claude, l.tokenizer, l.page],
      ['rgb(219, 234, 254)', 'rgb(237, 233, 254)', 'rgb(254, 226, 226)', 'rgb(247, 247, 245)'],
    );
    assert.deepEqual(
      [d.zel, d.claude, d.tokenizer, d.page],
      ['rgb(30, 58, 95)', 'rgb(59, 47, 99)', 'rgb(77, 35, 35)', 'rgb(23, 25, 28)'],
    );
    assert.equal(l.ruby, 'rgb(250, 232, 255)');
    assert.notEqual(d.ruby, l.ruby);
    assert.deepEqual([d.speaker3, d.playing], [l.speaker3, l.playing]);
    assert.equal(l.speaker3, 'rgb(240, 140, 0)');
    assert.equal(l.playing, 'rgb(253, 230, 138)');
    await light.close();
    await dark.close();
  });

  it('never shows an element with the hidden attribute, whatever its rule says', async () => {
    const { page, close } = await bootedPage();
    assert.equal(await page.isVisible('#confirm-alt'), false);
    assert.equal(await page.isVisible('#alert'), false);
    assert.equal(await page.isVisible('#learn-notice'), false);
    assert.equal(await page.isVisible('#update-notice'), true);
    await close();
  });
});

describe('the message line', () => {
  it('shows the result of a press in the line and as a toast under the pressed button', async () => {
    const { page, close } = await bootedPage();
    await page.fill('#editor', '今日の寒気は強い');
    await page.click('#clear-script');
    assert.equal(await page.textContent('#clear-script'), '本当に原稿を消す');
    assert.equal(await page.inputValue('#editor'), '今日の寒気は強い');
    await page.click('#clear-script');
    assert.equal(await page.inputValue('#editor'), '');
    assert.equal(await page.textContent('#message'), '原稿を消しました（ファイルはそのままです）');
    await page.waitForSelector('body > .toast.show', { state: 'attached' });
    // Read at once: on a loaded machine the toast may already be fading by a second round trip.
    const seen = await page.evaluate(() => {
      const toast = document.querySelector('body > .toast');
      const [box, button] = [toast.getBoundingClientRect(), document.getElementById('clear-script').getBoundingClientRect()];
      return { text: toast.textContent, box: { x: box.x, y: box.y }, button: { x: button.x, y: button.y, height: button.height } };
    });
    assert.equal(seen.text, '原稿を消しました（ファイルはそのままです）');
    assert.equal(Math.round(seen.box.y), Math.round(seen.button.y + seen.button.height + 6));
    assert.equal(Math.round(seen.box.x), Math.round(seen.button.x));
    await page.screenshot({ path: join(shots, 'toast.png') });
    await close();
  });
});

describe('screenshots', () => {
  for (const scheme of ['light', 'dark']) {
    it(`of the page and its dialogs in the ${scheme} scheme`, async () => {
      const { page, close } = await bootedPage(scheme);
      await page.fill('#editor', '# 第一章\n今日の日本では、紙の本を読む人が減っています。\n強い寒気が流れ込んで、朝から寒気がしました。');
      await page.screenshot({ path: join(shots, `page-${scheme}.png`) });
      for (const id of ['settings', 'welcome', 'confirm', 'export', 'subtitle']) {
        await page.evaluate((dialog) => document.getElementById(dialog).showModal(), id);
        await page.screenshot({ path: join(shots, `${id}-${scheme}.png`) });
        await page.evaluate((dialog) => document.getElementById(dialog).close(), id);
      }
      await close();
    });
  }
});
