// The page shell in Chromium: theme colours, hidden elements, the message line with its toast,
// and screenshots of the page and its dialogs in both colour schemes, checked for what they show
// and kept for a look by eye.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

/** Colour count and mean brightness (0 black to 1 white) of a rectangle of a PNG, as ImageMagick reads them. */
function pixelsOf(file, { x, y, width, height }) {
  const crop = `${Math.floor(width)}x${Math.floor(height)}+${Math.ceil(x)}+${Math.ceil(y)}`;
  const [colours, mean] = execFileSync('identify', ['-format', '%k %[fx:mean]', `${file}[${crop}]`], { encoding: 'utf8' })
    .trim()
    .split(' ')
    .map(Number);
  return { colours, mean };
}

/** Where an element lies in the viewport, what it shows and whether its content fits it across. */
function layoutOf(page, selector) {
  return page.$eval(selector, (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return {
      box: { x, y, width, height },
      heading: element.querySelector('h2')?.textContent ?? null,
      fits: element.scrollWidth <= element.clientWidth,
      viewport: { width: innerWidth, height: innerHeight },
    };
  });
}

function assertInside({ box, viewport }, what) {
  assert.ok(box.width > 0 && box.height > 0, `${what} has no size`);
  assert.ok(box.x >= 0 && box.y >= 0, `${what} starts outside the window: ${JSON.stringify(box)}`);
  assert.ok(box.x + box.width <= viewport.width && box.y + box.height <= viewport.height, `${what} ends outside the window: ${JSON.stringify(box)}`);
}

describe('screenshots', () => {
  const headings = { settings: '設定', welcome: 'はじめに', confirm: 'AI に送る前の確かめ', export: 'テキストで保存', subtitle: '字幕を保存' };
  const text = '# 第一章\n今日の日本では、紙の本を読む人が減っています。\n強い寒気が流れ込んで、朝から寒気がしました。';
  for (const scheme of ['light', 'dark']) {
    // Light pages are mostly bright, dark ones mostly dark; a region with text has many colours.
    const schemeLooks = (mean) => (scheme === 'light' ? mean > 0.6 : mean < 0.4);
    it(`of the page and its dialogs in the ${scheme} scheme show them whole, drawn and in the scheme's colours`, async () => {
      const { page, close } = await bootedPage(scheme);
      await page.fill('#editor', text);
      const pageShot = join(shots, `page-${scheme}.png`);
      await page.screenshot({ path: pageShot });
      assert.equal(await page.inputValue('#editor'), text);
      const whole = pixelsOf(pageShot, { x: 0, y: 0, width: 1200, height: 800 });
      assert.ok(schemeLooks(whole.mean), `the page's mean brightness is ${whole.mean}`);
      for (const selector of ['#editor', '#open-settings', '#update-notice']) {
        const layout = await layoutOf(page, selector);
        assertInside(layout, selector);
        const drawn = pixelsOf(pageShot, layout.box);
        assert.ok(drawn.colours > 2, `${selector} shows ${drawn.colours} colour(s), no text`);
      }

      for (const [id, heading] of Object.entries(headings)) {
        await page.evaluate((dialog) => document.getElementById(dialog).showModal(), id);
        const shot = join(shots, `${id}-${scheme}.png`);
        await page.screenshot({ path: shot });
        assert.equal(await page.isVisible(`#${id}`), true, id);
        const layout = await layoutOf(page, `#${id}`);
        assert.equal(layout.heading, heading);
        assertInside(layout, id);
        assert.ok(layout.fits, `the content of ${id} is wider than the dialog`);
        const dialog = pixelsOf(shot, layout.box);
        assert.ok(dialog.colours > 2, `${id} shows ${dialog.colours} colour(s), no text`);
        assert.ok(schemeLooks(dialog.mean), `${id}'s mean brightness is ${dialog.mean}`);
        // The backdrop dims what lies beside the dialog.
        const beside = { x: 0, y: 0, width: layout.box.x, height: 800 };
        assert.ok(pixelsOf(shot, beside).mean < pixelsOf(pageShot, beside).mean, `the page beside ${id} is not dimmed`);
        await page.evaluate((dialog) => document.getElementById(dialog).close(), id);
      }
      await close();
    });
  }
});
