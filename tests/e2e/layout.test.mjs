// How the real window shares its room once a novel is open, at the window sizes users have, in
// the light and the dark appearance: a 375,000-character corpus novel made into a script with
// 49 headings is opened through the open button, its ruby and the script form taken in; then
// the boxes of the page are read from the window itself. The manuscript keeps at least 300 px
// in view, the toolbar keeps its rows, nothing moves when a button comes or goes, the status
// bar and the panels' summary lines stay in the window, dialogs need no scroll bars, the cast
// table keeps its order while voices are chosen, the player after a synthesis has its room,
// and text keeps its contrast in every state of the buttons and tabs. Screenshots of every
// state go to test-output/e2e.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { screenshot } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

const corpus = resolve('..', 'shared', 'corpus');
const token = 'layout-e2e-token-0001';
const headings = 49;
const sizes = [
  { width: 1200, height: 800, toolbarRows: 1 },
  { width: 1024, height: 700, toolbarRows: 2 },
];
const looks = [
  { name: 'light', theme: undefined },
  { name: 'dark', theme: 'Adwaita:dark' },
];

/**
 * The novel as a script: every paragraph of the body spoken by a name (dialogue by one of five,
 * two of them engine voices, the rest by a narrator), with a "# 第N章" heading every so often.
 */
async function novelScript() {
  const text = (await readFile(join(corpus, 'wagahaiwa_nekodearu.utf8.txt'), 'utf8')).replace(/\r\n?/g, '\n');
  const lines = text.split('\n');
  const bodyStart = lines.findIndex((line, i) => i > 0 && line.startsWith('-----') && lines.slice(0, i).some((l) => l.startsWith('-----')));
  const bodyEnd = lines.findIndex((line) => line.startsWith('底本：'));
  const paragraphs = lines.slice(bodyStart + 1, bodyEnd).map((l) => l.trim()).filter((l) => l !== '' && !l.startsWith('［＃'));
  const speakers = ['苦沙弥', '迷亭', 'ずんだもん', '寒月', '四国めたん'];
  const every = Math.ceil(paragraphs.length / headings);
  let said = 0;
  const out = [];
  paragraphs.forEach((paragraph, i) => {
    if (i % every === 0) out.push(`# 第${i / every + 1}章`);
    const who = paragraph.startsWith('「') ? speakers[said++ % speakers.length] : '語り手';
    out.push(`${who}：${paragraph}`);
  });
  return out.join('\n') + '\n';
}

/** WCAG contrast of two "rgb(…)" colours. */
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, bl] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [dark, light] = [luminance(a), luminance(b)].sort((x, y) => x - y);
  return (light + 0.05) / (dark + 0.05);
}

/** Boxes of the page read in the window: what the user sees of each part. */
const readBoxes = `
  const box = (e) => { const b = e.getBoundingClientRect(); return { top: b.top, bottom: b.bottom, left: b.left, right: b.right, width: b.width, height: b.height }; };
  const shown = (e) => e.getClientRects().length > 0;
  const text = ['editor', 'view'].map((id) => document.getElementById(id)).find(shown);
  const t = box(text);
  const style = getComputedStyle(text);
  const rowButtons = [...document.querySelectorAll('.toolbar-row:first-child button')].filter(shown);
  return {
    inner: { width: innerWidth, height: innerHeight },
    textId: text.id,
    textVisible: Math.min(t.bottom, innerHeight) - Math.max(t.top, 0),
    textScrolls: { overflowY: style.overflowY, more: text.scrollHeight > text.clientHeight },
    toolbarRows: new Set(rowButtons.map((b) => Math.round(box(b).top))).size,
    buttons: Object.fromEntries(rowButtons.map((b) => [b.id, box(b)])),
    status: box(document.querySelector('.statusbar')),
    summaries: [...document.querySelectorAll('details.panel')].filter(shown).map((d) => ({ id: d.id, ...box(d.querySelector('summary')) })),
    player: (() => {
      const bar = document.querySelector('#player + .player-bar');
      return bar && shown(bar) ? { ...box(bar), parts: [...bar.children].filter(shown).map((e) => e.className), time: bar.querySelector('.player-time').textContent } : null;
    })(),
    pageScrolls: document.scrollingElement.scrollHeight > document.scrollingElement.clientHeight,
  };`;

describe('the window with a novel open', () => {
  let folder, novel;
  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'sorumika-layout-'));
    novel = join(folder, '吾輩は猫である（台本）.txt');
    await writeFile(novel, await novelScript());
  });
  after(() => rm(folder, { recursive: true, force: true }));

  for (const look of looks) {
    describe(`in the ${look.name} appearance`, () => {
      let world, app, page;
      const run = (body, ...args) => app.driver.executeScript(body, ...args);
      const boxes = () => run(readBoxes);
      const resize = async ({ width, height }) => {
        await app.driver.manage().window().setRect({ width, height });
        // The window's menu bar sits above the page: the page gets the width and a little less height.
        return waitFor(() => run('return [innerWidth, innerHeight]'), ([w, h]) => w === width && h <= height && h > height - 60, `the window at ${width}×${height}`);
      };
      const shot = async (name) => {
        await waitFor(() => run(`return [...document.querySelectorAll('.toast')].every((t) => getComputedStyle(t).opacity === '0')`), (gone) => gone, 'the toast to go', 15_000);
        await screenshot(app.driver, `layout-${look.name}-${name}`);
      };
      /** A dialog's content fits it: no scroll bar either way. */
      const fits = (id) =>
        run(`const d = document.getElementById(arguments[0]);
          return { open: d.open, wide: [d.scrollWidth, d.clientWidth], high: [d.scrollHeight, d.clientHeight] };`, id);
      const assertFits = (seen, what) => {
        assert.equal(seen.open, true, what);
        assert.ok(seen.wide[0] <= seen.wide[1], `${what} scrolls sideways: ${seen.wide}`);
        assert.ok(seen.high[0] <= seen.high[1], `${what} scrolls up and down: ${seen.high}`);
      };

      before(async () => {
        world = await makeWorld({ dialogAnswers: [novel] });
        world.service.grantToken(token, 'operator');
        world.keyring.store('SORUMIKA_API_TOKEN', token);
        const saved = process.env.GTK_THEME;
        if (look.theme) process.env.GTK_THEME = look.theme;
        try {
          app = await world.open();
        } finally {
          if (saved === undefined) delete process.env.GTK_THEME;
          else process.env.GTK_THEME = saved;
        }
        page = pageOf(app.driver);
        await waitFor(() => run("return document.getElementById('speaker').options.length"), (n) => n === world.voices, 'the speaker list');
        await page.closeWelcome();
        assert.equal(await run("return matchMedia('(prefers-color-scheme: dark)').matches"), look.name === 'dark');
      });
      after(async () => {
        await world?.dispose();
      });

      it('opens the novel at 1024×700: its two questions fit their dialog, and the manuscript is in view at once', async () => {
        await resize(sizes[1]);
        await page.click('open');
        // The ruby question, then the script question: each asked in the confirm dialog.
        for (const [question, title] of [['ruby', '原稿のルビ'], ['script', '台本']]) {
          const asked = () => run("const d = document.getElementById('confirm'); return d.open ? document.getElementById('confirm-title').textContent : null");
          await waitFor(asked, (t) => t === title, `the ${question} question`, 60_000);
          assertFits(await fits('confirm'), `the ${question} question`);
          await shot(`confirm-${question}`);
          await page.click('confirm-ok');
          await waitFor(asked, (t) => t !== title, 'the answer to be taken');
        }
        await waitFor(() => page.hidden('cast-panel'), (hidden) => hidden === false, 'the cast panel', 60_000);
        await waitFor(() => page.text('chapter-count'), (n) => n === String(headings), 'the chapter panel');
        const seen = await boxes();
        assert.equal(seen.textId, 'editor');
        assert.ok(seen.textVisible >= 300, `${seen.textVisible} px of the manuscript in view`);
        // So many chapters: their panel comes closed; the short cast panel comes open.
        assert.deepEqual(await run("return ['chapter-panel', 'cast-panel'].map((id) => document.getElementById(id).open)"), [false, true]);
      });

      for (const size of sizes) {
        it(`at ${size.width}×${size.height} gives the manuscript the room and keeps every bar in the window`, async () => {
          const [, innerHeight] = await resize(size);
          for (const tab of ['tab-edit', 'tab-view']) {
            await page.click(tab);
            const seen = await boxes();
            assert.equal(seen.textId, tab === 'tab-edit' ? 'editor' : 'view');
            assert.ok(seen.textVisible >= 300, `${tab}: ${seen.textVisible} px of the manuscript in view`);
            // It scrolls on its own; the page as a whole does not.
            assert.equal(seen.textScrolls.overflowY, 'auto');
            if (tab === 'tab-edit') assert.equal(seen.textScrolls.more, true);
            assert.equal(seen.pageScrolls, false);
            assert.ok(seen.toolbarRows <= size.toolbarRows, `${seen.toolbarRows} toolbar rows`);
            assert.ok(seen.status.top >= 0 && seen.status.bottom <= innerHeight, `status bar ${seen.status.top}–${seen.status.bottom} of ${innerHeight}`);
            assert.deepEqual(seen.summaries.map((s) => s.id), ['chapter-panel', 'cast-panel']);
            for (const summary of seen.summaries) assert.ok(summary.top >= 0 && summary.bottom <= innerHeight && summary.height > 10, `${summary.id} summary`);
            // The panels give way to the manuscript: it has more room than both of them.
            const panels = await run("return [...document.querySelectorAll('details.panel')].reduce((sum, d) => sum + d.getBoundingClientRect().height, 0)");
            assert.ok(seen.textVisible > panels, `manuscript ${seen.textVisible} px, panels ${panels} px`);
            await shot(`${size.width}x${size.height}-${tab}`);
          }
          // The user opens the 49 chapters: the panels share what the manuscript leaves, each
          // scrolling under its summary line.
          await run("document.getElementById('chapter-panel').open = true");
          try {
            const seen = await boxes();
            assert.ok(seen.textVisible >= 300, `with the chapters open: ${seen.textVisible} px of the manuscript in view`);
            for (const summary of seen.summaries) assert.ok(summary.top >= 0 && summary.bottom <= innerHeight, `${summary.id} summary`);
            assert.ok(seen.status.bottom <= innerHeight);
            const scrolls = await run("const d = document.getElementById('chapter-panel'); return d.scrollHeight > d.clientHeight && getComputedStyle(d).overflowY === 'auto'");
            assert.equal(scrolls, true, 'the chapter panel scrolls on its own');
            await shot(`${size.width}x${size.height}-chapters-open`);
          } finally {
            await run("document.getElementById('chapter-panel').open = false");
          }
        });

        it(`at ${size.width}×${size.height} moves nothing when a button of proofreading or script mode comes or goes`, async () => {
          await resize(size);
          const before = await boxes();
          for (const id of ['proofread-stop', 'save-lines']) {
            const wasHidden = await page.hidden(id);
            await run('const b = document.getElementById(arguments[0]); b.hidden = !b.hidden;', id);
            const seen = await boxes();
            try {
              for (const [other, box] of Object.entries(before.buttons)) {
                if (other !== id) assert.deepEqual(seen.buttons[other], box, `${other} stays when ${id} ${wasHidden ? 'comes' : 'goes'}`);
              }
              assert.equal(seen.textVisible, before.textVisible);
              assert.ok(seen.toolbarRows <= size.toolbarRows, `${seen.toolbarRows} toolbar rows with ${id} toggled`);
            } finally {
              await run('const b = document.getElementById(arguments[0]); b.hidden = arguments[1];', id, wasHidden);
            }
          }
          // Both shown at once, as while proofreading a script.
          await run("for (const id of ['proofread-stop', 'save-lines']) document.getElementById(id).hidden = false;");
          try {
            const both = await boxes();
            assert.ok(both.toolbarRows <= size.toolbarRows, `${both.toolbarRows} toolbar rows while proofreading a script`);
            await shot(`${size.width}x${size.height}-proofreading`);
          } finally {
            await run("document.getElementById('proofread-stop').hidden = true;");
          }
        });
      }

      it('keeps the cast table in its order while voices are chosen', async () => {
        await resize(sizes[0]);
        const order = () => run("return [...document.querySelectorAll('#cast-table tbody tr')].map((r) => r.dataset.name)");
        const first = await order();
        assert.deepEqual([...first].sort(), ['ずんだもん', '四国めたん', '寒月', '苦沙弥', '語り手', '迷亭'].sort());
        // Choose a voice for the names without one, top to bottom, through the real selects.
        for (const name of ['苦沙弥', '迷亭']) {
          const select = await app.driver.findElement(By.css(`#cast-table tr[data-name="${name}"] select.cast-voice`));
          await run("arguments[0].scrollIntoView({ block: 'end' })", select);
          await select.findElement(By.css('option[value="8"]')).click();
          await waitFor(() => run('return document.querySelector(`#cast-table tr[data-name="${arguments[0]}"]`).classList.contains("unresolved")', name), (u) => u === false, `${name} resolved`);
          assert.deepEqual(await order(), first, `the order after choosing for ${name}`);
        }
        await shot('cast-chosen');
      });

      it('keeps text readable on the buttons and tabs under the pointer, focused and pressed', async () => {
        await resize(sizes[0]);
        await page.click('tab-edit');
        const colours = (id) =>
          run(`let e = document.getElementById(arguments[0]);
            const s = getComputedStyle(e);
            let back = s.backgroundColor;
            for (let up = e; /rgba\\(.*, 0\\)|transparent/.test(back) && up.parentElement; ) { up = up.parentElement; back = getComputedStyle(up).backgroundColor; }
            return { ink: s.color, back };`, id);
        const checkStates = async (ids) => {
          const actions = () => app.driver.actions({ async: true });
          // The pointer rests in the toolbar's corner, on no button, between the states.
          const rest = () => actions().move({ x: 2, y: 2 });
          for (const id of ids) {
            const element = await app.driver.findElement(By.id(id));
            await run("arguments[0].scrollIntoView({ block: 'center' })", element);
            const states = {};
            try {
              await rest().perform();
              states.rest = await colours(id);
              await actions().move({ origin: element }).perform();
              states.hover = await colours(id);
              await actions().press().perform();
              states.pressed = await colours(id);
              // Let go elsewhere: no click reaches the button.
              await rest().release().perform();
            } catch (e) {
              throw new Error(`pointing at ${id}: ${e.name} ${e.message}`);
            }
            await run('document.getElementById(arguments[0]).focus()', id);
            states.focus = await colours(id);
            await run('document.activeElement.blur()');
            for (const [state, { ink, back }] of Object.entries(states)) {
              const ratio = contrast(ink, back);
              assert.ok(ratio >= 4.5, `${id} ${state}: ${ink} on ${back} is ${ratio.toFixed(2)}:1`);
            }
            assert.notEqual(states.hover.back, states.rest.back, `${id} shows the pointer`);
          }
        };
        await checkStates(['tab-edit', 'tab-view', 'check', 'open', 'clear-script']);
        await page.openSettings();
        try {
          await checkStates(['settings-tab-basic', 'settings-tab-dict', 'settings-save']);
        } finally {
          await run("document.getElementById('settings').close()");
        }
      });

      it('opens every dialog at 1024×700 without scroll bars; a long settings page scrolls under the tabs', async () => {
        const [, innerHeight] = await resize(sizes[1]);
        await page.openSettings();
        try {
          for (const tab of ['basic', 'dict', 'cost', 'log', 'script']) {
            await page.click(`settings-tab-${tab}`);
            assertFits(await fits('settings'), `the settings dialog on its page ${tab}`);
            const [box, pageScroll, buttons] = await run(`
              const b = document.getElementById('settings').getBoundingClientRect();
              const p = document.querySelector('.settings-page:not([hidden])');
              const s = document.getElementById('settings-save').getBoundingClientRect();
              return [[b.top, b.bottom], p.scrollWidth <= p.clientWidth, [s.top, s.bottom]];`);
            assert.ok(box[0] >= 0 && box[1] <= innerHeight, `the settings dialog ${box} in the window`);
            assert.equal(pageScroll, true, `page ${tab} does not scroll sideways`);
            assert.ok(buttons[0] >= box[0] && buttons[1] <= box[1], `the save button stays in the dialog on page ${tab}`);
            await shot(`settings-${tab}`);
          }
        } finally {
          await run("document.getElementById('settings').close()");
        }
        // The welcome and the subtitle choice, shown as their flows show them, are measured as they are.
        for (const id of ['welcome', 'subtitle']) {
          await run('document.getElementById(arguments[0]).showModal()', id);
          try {
            assertFits(await fits(id), `the ${id} dialog`);
            await shot(id);
          } finally {
            await run('document.getElementById(arguments[0]).close()', id);
          }
        }
        await page.click('save-txt');
        await waitFor(() => page.isOpen('export'), (open) => open === true, 'the export dialog');
        try {
          assertFits(await fits('export'), 'the export dialog');
          await shot('export');
        } finally {
          await run("document.getElementById('export').close()");
        }
      });

      it('after a synthesis shows the player with its room at both sizes, in the status bar inside the window', async () => {
        await page.click('tab-edit');
        await page.setText('ずんだもん：吾輩は猫である。\n四国めたん：名前はまだ無い。\n語り手：どこで生れたかとんと見当がつかぬ。');
        await page.click('synth');
        await waitFor(() => page.text('message'), (t) => /^合成しました/.test(t), 'the synthesis', 60_000);
        for (const size of sizes) {
          const [, innerHeight] = await resize(size);
          const seen = await boxes();
          assert.ok(seen.player, 'the player is shown');
          assert.ok(seen.player.width >= 320, `the player is ${seen.player.width} px wide`);
          assert.deepEqual(seen.player.parts, ['player-toggle', 'player-seek', 'player-time']);
          // The time and the length, the length known once the audio is loaded.
          await waitFor(() => run("return document.querySelector('.player-time').textContent"), (t) => /^0:00 \/ \d+:\d\d$/.test(t) && t !== '0:00 / 0:00', 'the length');
          assert.ok(seen.player.top >= seen.status.top && seen.player.bottom <= seen.status.bottom, 'the player sits in the status bar');
          assert.ok(seen.status.bottom <= innerHeight, `status bar ends at ${seen.status.bottom} of ${innerHeight}`);
          assert.ok(seen.toolbarRows <= size.toolbarRows, `${seen.toolbarRows} toolbar rows with the audio buttons enabled`);
          await shot(`${size.width}x${size.height}-player`);
        }
        // Dragging the position bar's knob to its middle moves the audio there.
        const seek = await app.driver.findElement(By.css('.player-seek'));
        const { width } = await seek.getRect();
        await app.driver.actions({ async: true }).move({ origin: seek, x: -Math.floor(width / 2) + 2 }).press().move({ origin: seek, x: 0 }).release().perform();
        const moved = await run("const p = document.getElementById('player'); return [p.currentTime, p.duration]");
        assert.ok(Math.abs(moved[0] - moved[1] / 2) < moved[1] * 0.15, `dragged to ${moved[0]} of ${moved[1]} s`);
        const clock = (s) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}`;
        await waitFor(() => run("return document.querySelector('.player-time').textContent"), (t) => t === `${clock(moved[0])} / ${clock(moved[1])}`, 'the time to follow');
        // Play and pause from the bar's button.
        await run("document.querySelector('.player-toggle').click()");
        await waitFor(() => run("return [document.getElementById('player').paused, document.querySelector('.player-toggle').textContent]"), ([paused, label]) => !paused && label === '一時停止', 'playing');
        await run("document.querySelector('.player-toggle').click()");
        await waitFor(() => run("return [document.getElementById('player').paused, document.querySelector('.player-toggle').textContent]"), ([paused, label]) => paused && label === '再生', 'paused');
        await page.click('clear-audio');
      });
    });
  }
});
