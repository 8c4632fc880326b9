// Checking with the local analyzer in the real window: Debian's mecab and UniDic read a corpus
// manuscript while the reading service is stopped, the words are drawn in the local colour,
// and a fix made in the picked panel stays through the next check.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const corpus = resolve('..', 'shared', 'corpus');
// The opening of 吾輩は猫である: a few thousand characters of kanji words, kana and punctuation.
const text = readFileSync(join(corpus, 'wagahaiwa_nekodearu.utf8.txt'), 'utf8').replace(/\r\n?/g, '\n').slice(0, 3000);
const localBackground = 'rgb(224, 242, 254)'; // #e0f2fe, the local colour of the light theme

describe('the local analyzer in the real window', () => {
  let world, app, page;
  const run = (body, ...args) => app.driver.executeScript(body, ...args);
  const message = () => page.text('message');
  const checkAndWait = async () => {
    await page.click('check');
    return waitFor(message, (t) => /^確かめました/.test(t), 'the check message');
  };
  /** The decided words of the view: their class, their text without ruby and their ruby. */
  const sites = () =>
    run(`return [...document.querySelectorAll('#view .site')].map((s) => ({
      i: s.dataset.i,
      classes: s.className,
      base: [...s.childNodes].map((n) => n.nodeName === 'RUBY' ? [...n.childNodes].filter((c) => c.nodeName !== 'RT' && c.nodeName !== 'RP').map((c) => c.textContent).join('') : n.textContent).join(''),
      ruby: [...s.querySelectorAll('rt')].map((r) => r.textContent).join(''),
      background: getComputedStyle(s).backgroundColor,
    }))`);

  before(async () => {
    world = await makeWorld({ settings: { dictionary: 'kindai_bungo', unidic_dir: '/var/lib/mecab/dic/unidic' } });
    app = await world.open();
    page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    await world.service.close(); // the local road needs no service
    world.service.clear();
    await page.setText(text);
  });
  after(async () => {
    await world?.dispose();
  });

  it('checks through mecab with the service stopped and draws the words in the local colour', async () => {
    assert.equal(await page.value('dictionary'), 'kindai_bungo');
    await checkAndWait();
    // The paragraphs around the viewport are drawn after the first frame of the new view.
    const drawn = await waitFor(sites, (seen) => seen.length > 200, 'more than 200 decided words drawn');
    const local = drawn.filter((s) => s.classes.split(' ').includes('src-local'));
    assert.equal(local.length, drawn.length, 'every decision of a local check is a local one');
    assert.equal(local[0].background, localBackground);
    const wagahai = local.find((s) => s.base === '吾輩');
    assert.equal(wagahai?.ruby, 'わがはい');
    assert.equal(world.service.received().length, 0, 'nothing went to the reading service');
    await screenshot(app.driver, 'local-check');
  });

  it('a fix made in the panel stays a fix through the next check', async () => {
    const target = (await sites()).find((s) => s.base === '吾輩');
    await run(`document.querySelector('#view .site[data-i="' + arguments[0] + '"]').click()`, target.i);
    await waitFor(() => run(`return !!document.getElementById('custom-reading')`), (ok) => ok, 'the picked panel');
    await page.type('custom-reading', 'われ');
    await page.click('apply-fix');
    await waitFor(message, (t) => t.startsWith('直しました（吾輩 → われ）'), 'the fix message');

    await checkAndWait();
    const fixed = (await sites()).find((s) => s.base === '吾輩');
    assert.equal(fixed?.ruby, 'われ');
    assert.ok(fixed.classes.split(' ').includes('src-override'), fixed.classes);
    assert.equal(world.service.received().length, 0);
  });
});
