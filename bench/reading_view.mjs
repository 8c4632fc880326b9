// Benchmark: the reading view of a checked corpus text in the real window, at 200,000 and at
// 1,000,000 units, against the same text drawn as plain paragraphs in the same window and run.
//
//   node bench/reading_view.mjs [rounds=3] [lengths=200000,1000000]
//                                               (after a build; starts its own display, session
//                                                bus and keyring through the end-to-end harness)
//
// The text is the novel of the corpus without its notation (ruby, bars, editor's notes), the
// other corpus texts after it up to the length. It is checked once through the check button,
// the real relay and the stand-in reading service (mode "standard"). Then, alternately:
// - render: a click on the tab "読み（確認）" (the view drawn from the page state) until the
//   layout is done, and until the next frame is painted;
// - plain: the same text as one <p> per line, set as markup into the same element, the same way;
// - switch: from the tab "原稿" to "読み（確認）" as a user does (the view drawn while hidden,
//   then shown), unforced: the click's own time, the time to the first frame, and the longest
//   stretch the main thread was held from the click until 300 ms after that frame (the largest
//   gap between timers chained at 0 ms; WebKit has no long-task entries). That stretch is the
//   longest task of a reset. Once where the view was left (after the other length's steps, in
//   its longest paragraph), once from the top of the text.
// Then the web process's memory (PSS, its descendants included) with each of the two drawn and
// left to settle; a jump of the scroll bar to 10, 50 and 90 %; and, at places spread through the
// text (each brought into view first): a click on a decided word in view until the panel is
// drawn, a chosen candidate (the fix applied, view and panel redrawn) and the fix taken back the
// same way; the same in the longest paragraph. Times are taken on the page's clock.
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { inPage } from '../tests/e2e/lib/harness.mjs';
import { fixed, median, novelText } from './lib/novel.mjs';
import { descendants } from '../tests/lib/processes.mjs';
import { makeWorld, openSignedIn } from '../tests/e2e/lib/world.mjs';

const rounds = Number(process.argv[2] ?? 3);
const probe = process.env.PROBE_CSS ?? '';
const lengths = (process.argv[3] ?? '200000,1000000').split(',').map(Number);
const token = 'operator-token-bench-0001';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** PSS in MiB of the web processes (the page's process) under the program. */
function webProcessPss(programPid) {
  let pss = 0;
  for (const pid of descendants(programPid)) {
    try {
      // comm holds at most 15 characters: "WebKitWebProces"
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProc')) continue;
      pss += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) / 1024;
    } catch {}
  }
  return pss;
}


// In the page: `layout` is the time until the layout is done (forced), `frame` until the next
// frame after it. `action` names what is timed.
const timedInPage = `
  const [action, arg] = arguments;
  const view = document.getElementById('view');
  const picked = document.getElementById('picked');
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const escape = (s) => s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
  const scrollTo = (fraction) => { view.scrollTop = fraction * (view.scrollHeight - view.clientHeight); };
  /** The first decided word wholly in the viewport, within the block given. */
  const siteInView = (inside) => {
    const box = view.getBoundingClientRect();
    return [...(inside ?? view).querySelectorAll('[data-i]')].find((e) => {
      const r = e.getBoundingClientRect();
      return r.top >= box.top + 20 && r.bottom <= box.bottom - 20;
    });
  };
  /** The start and length of the longest paragraph but the last (a line of the text). */
  const longest = () => {
    let best = { at: 0, size: -1 };
    let at = 0;
    const lines = document.getElementById('editor').value.split('\\n');
    lines.forEach((line, k) => {
      if (k + 1 < lines.length && line.length + 1 > best.size) best = { at, size: line.length + 1 };
      at += line.length + 1;
    });
    return best;
  };
  /** The block of a paragraph start; a run that stands without its blocks is scrolled to first. */
  const blockAt = async (at) => {
    let block = view.querySelector('[data-at="' + at + '"]');
    if (block) return block;
    const run = [...view.querySelectorAll(':scope > .para-run')].filter((r) => Number(r.dataset.from) <= at).at(-1);
    view.scrollTop += run.getBoundingClientRect().top - view.getBoundingClientRect().top;
    for (let k = 0; k < 100 && !(block = view.querySelector('[data-at="' + at + '"]')); k++) await frame();
    return block;
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  /** The longest gap between timers chained at 0 ms until stopped: how long the thread was held. */
  const holds = () => {
    let last = performance.now();
    let most = 0;
    let on = true;
    const tick = () => {
      const now = performance.now();
      most = Math.max(most, now - last);
      last = now;
      if (on) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    return () => ((on = false), most);
  };
  const steps = {
    render: () => document.getElementById('tab-view').click(),
    plain: () => { view.innerHTML = arg.split('\\n').map((line) => '<p>' + escape(line) + '</p>').join(''); },
    // To the fraction, then on by viewports until a decided word is in view.
    place: async () => {
      scrollTo(arg);
      await frame();
      for (let k = 0; k < 40 && !siteInView(); k++) {
        view.scrollTop += view.clientHeight * 0.8;
        await frame();
      }
      await frame();
    },
    // With arg 'top', from the top of the text; else where the view was left.
    switch: async () => {
      if (arg === 'top') view.scrollTop = 0;
      document.getElementById('tab-edit').click();
      await frame();
      await pause(200);
      const stop = holds();
      await pause(50);
      const t0 = performance.now();
      document.getElementById('tab-view').click();
      const t1 = performance.now();
      await frame();
      const t2 = performance.now();
      await pause(300);
      // The paragraph at the top of the viewport: one of thousands of units is laid out whole.
      const box = view.getBoundingClientRect();
      const top = [...view.querySelectorAll('[data-at]')].find((b) => b.childNodes.length > 0 && b.getBoundingClientRect().bottom > box.top);
      const text = document.getElementById('editor').value;
      const at = top ? Number(top.dataset.at) : 0;
      const feed = text.indexOf('\\n', at);
      return { click: t1 - t0, frame: t2 - t0, longest: stop(), paragraph: (feed < 0 ? text.length : feed + 1) - at };
    },
    toLongest: async () => {
      const { at, size } = longest();
      const block = await blockAt(at);
      view.scrollTop += block.getBoundingClientRect().top - view.getBoundingClientRect().top;
      await frame();
      await frame();
      view.scrollTop += block.getBoundingClientRect().top - view.getBoundingClientRect().top;
      for (let k = 0; k < 100 && !block.querySelector('[data-i]'); k++) await frame();
      window.__longest = block;
      window.__longestInfo = { at: block.dataset.at, size, children: block.childNodes.length, sites: block.querySelectorAll('[data-i]').length };
      const site = block.querySelector('[data-i]');
      if (site) {
        view.scrollTop += site.getBoundingClientRect().top - view.getBoundingClientRect().top - view.clientHeight / 2;
        await frame();
        await frame();
      }
    },
    jump: () => () => scrollTo(arg),
    pick: () => {
      const site = siteInView(arg === 'longest' ? window.__longest : undefined);
      return site ? () => site.dispatchEvent(new MouseEvent('click', { bubbles: true })) : null;
    },
    idle: () => () => {},
    panelOnly: () => () => picked.append(document.createElement('p')),
    plainToggle: () => {
      const paragraphs = view.querySelectorAll('p');
      const p = paragraphs[Math.floor(paragraphs.length * arg)];
      p.scrollIntoView({ block: 'center' });
      return () => p.classList.toggle('picked');
    },
    toggle: () => {
      const site = siteInView();
      return site ? () => site.classList.toggle('picked') : null;
    },
    apply: () => {
      const radio = [...picked.querySelectorAll('input[name="reading"]')].find((r) => !r.checked);
      if (radio) return () => radio.click();
      const custom = picked.querySelector('#custom-reading');
      const apply = picked.querySelector('#apply-fix');
      if (!custom || !apply) return null;
      custom.value = 'べんちまーく';
      return () => apply.click();
    },
    undo: () => {
      const remove = picked.querySelector('#remove-fix');
      return remove && !remove.disabled ? () => remove.click() : null;
    },
  };
  (async () => {
    let run = steps[action];
    if (['place', 'toLongest'].includes(action)) {
      await run();
      return done({});
    }
    if (action === 'switch') return done(await run());
    if (['pick', 'apply', 'undo', 'idle', 'panelOnly', 'toggle', 'plainToggle', 'jump'].includes(action)) {
      run = run();
      if (!run) return done(null);
      await frame();
    }
    const t0 = performance.now();
    run();
    void view.offsetHeight;
    void picked.offsetHeight;
    const t1 = performance.now();
    await frame();
    const paragraph = action === 'pick' && arg === 'longest' ? window.__longest : null;
    done({
      layout: t1 - t0,
      frame: performance.now() - t0,
      sites: view.querySelectorAll('[data-i]').length,
      words: view.querySelectorAll('[data-w]').length,
      runs: view.querySelectorAll(':scope > .para-run').length,
      blocks: view.querySelectorAll('[data-at]').length,
      drawn: [...view.querySelectorAll('[data-at]')].filter((b) => b.childNodes.length > 0).length,
      paragraph: paragraph ? window.__longestInfo.size : undefined,
    });
  })();
`;

/** Checks the text in the window and measures everything at this length; answers the figures. */
async function measureAt(app, page, programPid, length) {
  const text = novelText(length);
  await app.driver.executeScript(
    "document.getElementById('tab-edit').click(); const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input')); document.getElementById('mode').value = 'standard';",
    text,
  );
  await page.click('check');
  let message = '';
  for (let waited = 0; waited < 900_000; waited += 500) {
    message = await page.text('message');
    if (message.startsWith('確かめました') || (message !== '' && !message.endsWith('…') && !message.includes('確かめています'))) break;
    await sleep(500);
  }
  if (!message.startsWith('確かめました')) throw new Error(`the check did not end: ${message}`);

  const times = { render: [], plain: [] };
  let shape;
  for (let round = 0; round < rounds; round++) {
    for (const action of ['plain', 'render']) {
      const seen = await inPage(app.driver, timedInPage, action, text);
      times[action].push(seen);
      if (action === 'render') shape = seen;
      await sleep(300);
    }
  }
  const switches = [];
  const switchesAtTop = [];
  for (let round = 0; round < rounds; round++) switches.push(await inPage(app.driver, timedInPage, 'switch', null));
  for (let round = 0; round < rounds; round++) switchesAtTop.push(await inPage(app.driver, timedInPage, 'switch', 'top'));

  const memory = {};
  for (const action of ['plain', 'render']) {
    await inPage(app.driver, timedInPage, action, text);
    await sleep(3000);
    memory[action] = webProcessPss(programPid);
  }

  const plainToggles = [];
  await inPage(app.driver, timedInPage, 'plain', text);
  for (let k = 0; k < 10; k++) plainToggles.push(await inPage(app.driver, timedInPage, 'plainToggle', (k + 0.5) / 10));
  await inPage(app.driver, timedInPage, 'render', text);
  if (probe) await app.driver.executeScript("const s = document.createElement('style'); s.textContent = arguments[0]; document.head.append(s);", probe);
  const idles = [];
  const panels = [];
  const toggles = [];
  const jumps = [];
  const picks = [];
  const applies = [];
  const undos = [];
  const keep = (list, seen) => seen && list.push(seen);
  for (let round = 0; round < rounds; round++) {
    for (const where of [0.1, 0.5, 0.9]) {
      await inPage(app.driver, timedInPage, 'place', where < 0.5 ? 0.9 : 0.1);
      keep(jumps, await inPage(app.driver, timedInPage, 'jump', where));
    }
  }
  for (let k = 0; k < 10; k++) {
    await inPage(app.driver, timedInPage, 'place', (k + 0.5) / 10);
    keep(idles, await inPage(app.driver, timedInPage, 'idle', null));
    keep(panels, await inPage(app.driver, timedInPage, 'panelOnly', null));
    keep(toggles, await inPage(app.driver, timedInPage, 'toggle', null));
    await inPage(app.driver, timedInPage, 'toggle', null);
    keep(picks, await inPage(app.driver, timedInPage, 'pick', null));
    keep(applies, await inPage(app.driver, timedInPage, 'apply', null));
    keep(undos, await inPage(app.driver, timedInPage, 'undo', null));
  }
  const longPicks = [];
  const longApplies = [];
  const longUndos = [];
  let paragraph = 0;
  for (let k = 0; k < 3; k++) {
    await inPage(app.driver, timedInPage, 'toLongest', null);
    const seen = await inPage(app.driver, timedInPage, 'pick', 'longest');
    if (!seen) console.log('longest paragraph:', JSON.stringify(await app.driver.executeScript('return window.__longestInfo')));
    if (!seen) continue;
    paragraph = seen.paragraph;
    longPicks.push(seen);
    keep(longApplies, await inPage(app.driver, timedInPage, 'apply', null));
    keep(longUndos, await inPage(app.driver, timedInPage, 'undo', null));
  }
  return { text, times, shape, switches, switchesAtTop, memory, plainToggles, idles, panels, toggles, jumps, picks, applies, undos, longPicks, longApplies, longUndos, paragraph };
}

const med = (list, field) => median(list.map((x) => x[field]));
const row = (list, field) => (list.length ? `${fixed(med(list, field))} (${fixed(Math.min(...list.map((x) => x[field])))})` : '–');

function report(f) {
  const ratio = (field) => fixed(med(f.times.render, field) / med(f.times.plain, field), 2);
  const idle = med(f.idles, 'frame');
  console.log(`text: ${f.text.length} units, ${f.text.split('\n').length} lines; view: ${f.shape.runs} runs, ${f.shape.blocks} block elements, ${f.shape.drawn} drawn after the switch; load ${loadavg().map((x) => x.toFixed(1)).join(' ')}`);
  console.log(`rounds: ${rounds}; medians with the least in brackets, ms`);
  console.log('');
  console.log('| step | reading view | plain paragraphs | ratio |');
  console.log('|---|---|---|---|');
  console.log(`| render, to layout done | ${row(f.times.render, 'layout')} | ${row(f.times.plain, 'layout')} | ${ratio('layout')} |`);
  console.log(`| render, to next frame | ${row(f.times.render, 'frame')} | ${row(f.times.plain, 'frame')} | ${ratio('frame')} |`);
  for (const [where, list] of [['where the view was left', f.switches], ['at the top', f.switchesAtTop]]) {
    console.log(`(the switch ${where}: the paragraph at the top of the viewport ${list.map((s) => s.paragraph).join(', ')} units)`);
    console.log(`| switch from the manuscript ${where}: the click | ${row(list, 'click')} | | |`);
    console.log(`| switch from the manuscript ${where}: to first frame | ${row(list, 'frame')} | | |`);
    console.log(`| switch from the manuscript ${where}: longest hold of the thread | ${row(list, 'longest')} | | |`);
  }
  console.log(`| web process PSS, MiB | ${fixed(f.memory.render)} | ${fixed(f.memory.plain)} | ${fixed(f.memory.render / f.memory.plain, 2)} |`);
  console.log(`| nothing changed, to next frame | ${row(f.idles, 'frame')} | | |`);
  console.log(`| one paragraph added to the panel, to next frame | ${row(f.panels, 'frame')} | | |`);
  console.log(`| click → panel, to layout done | ${row(f.picks, 'layout')} | | |`);
  console.log(`| click → panel, to next frame | ${row(f.picks, 'frame')} | | ${fixed(med(f.picks, 'frame') / idle, 2)} × nothing changed |`);
  console.log(`| apply a candidate, to next frame | ${row(f.applies, 'frame')} | | |`);
  console.log(`| take the fix back, to next frame | ${row(f.undos, 'frame')} | | |`);
  console.log(`| jump to 10/50/90 %, to next frame | ${row(f.jumps, 'frame')} | | |`);
  console.log(`| one class toggled, to next frame | ${row(f.toggles, 'frame')} | ${row(f.plainToggles, 'frame')} | |`);
  console.log(`(${f.picks.length} clicks, ${f.applies.length} applies, ${f.undos.length} take-backs, ${f.jumps.length} jumps)`);
  console.log(`| longest paragraph (${f.paragraph} units): click, to next frame | ${row(f.longPicks, 'frame')} | | |`);
  console.log(`| longest paragraph: apply, to next frame | ${row(f.longApplies, 'frame')} | | |`);
  console.log(`| longest paragraph: take back, to next frame | ${row(f.longUndos, 'frame')} | | |`);
  console.log('');
}

const world = await makeWorld();
try {
  const { app, page } = await openSignedIn(world, token);
  const programPid = app.pid();
  const figures = [];
  for (const length of lengths) {
    const f = await measureAt(app, page, programPid, length);
    report(f);
    figures.push(f);
  }
  if (figures.length === 2) {
    const [small, large] = figures;
    const growth = (field, list) => fixed(med(large[list], field) / med(small[list], field), 2);
    console.log(`| ${large.text.length} against ${small.text.length} units, to next frame | ratio |`);
    console.log('|---|---|');
    for (const [name, list] of [['click → panel', 'picks'], ['apply', 'applies'], ['take back', 'undos'], ['jump', 'jumps'], ['render', null]]) {
      const ratio = list ? growth('frame', list) : fixed(med(large.times.render, 'frame') / med(small.times.render, 'frame'), 2);
      console.log(`| ${name} | ${ratio} |`);
    }
  }
} finally {
  await world.dispose();
}
