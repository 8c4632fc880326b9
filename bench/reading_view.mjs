// Benchmark: the reading view of a checked 200,000-character corpus text in the real window,
// against the same text drawn as plain paragraphs in the same window and the same run.
//
//   node bench/reading_view.mjs [rounds=5]      (after a build; starts its own display, session
//                                                bus and keyring through the end-to-end harness)
//
// The text is the novel of the corpus without its notation (ruby, bars, editor's notes), cut at
// 200,000 units. It is checked once through the check button, the real relay and the stand-in
// reading service (mode "standard"). Then, alternately:
// - render: a click on the tab "読み（確認）" (the whole view drawn from the page state) until
//   the layout is done, and until the next frame is painted;
// - plain: the same text as one <p> per line, set as markup into the same element, the same way.
// Then the web process's memory (PSS, its descendants included) with each of the two drawn and
// left to settle; and, over words spread through the text: a click on a decided word until the
// panel is drawn and laid out, and a chosen candidate (the fix applied, view and panel redrawn)
// the same way. Times are taken on the page's clock.
import { readFileSync } from 'node:fs';
import { inPage } from '../tests/e2e/lib/harness.mjs';
import { fixed, median, novelText } from './lib/novel.mjs';
import { descendants } from '../tests/lib/processes.mjs';
import { makeWorld, pageOf, waitFor } from '../tests/e2e/lib/world.mjs';

const rounds = Number(process.argv[2] ?? 5);
const length = 200_000;
const token = 'operator-token-bench-0001';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const text = novelText(length);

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
  const steps = {
    render: () => document.getElementById('tab-view').click(),
    plain: () => { view.innerHTML = arg.split('\\n').map((line) => '<p>' + escape(line) + '</p>').join(''); },
    pick: () => {
      const sites = view.querySelectorAll('[data-i]');
      const site = sites[Math.floor(sites.length * arg)];
      site.scrollIntoView({ block: 'center' });
      return () => site.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    },
    idle: () => () => {},
    plainToggle: () => {
      const paragraphs = view.querySelectorAll('p');
      const p = paragraphs[Math.floor(paragraphs.length * arg)];
      p.scrollIntoView({ block: 'center' });
      return () => p.classList.toggle('picked');
    },
    toggle: () => {
      const sites = view.querySelectorAll('[data-i]');
      const site = sites[Math.floor(sites.length * arg)];
      site.scrollIntoView({ block: 'center' });
      return () => site.classList.toggle('picked');
    },
    apply: () => {
      const radio = [...picked.querySelectorAll('input[name="reading"]')].find((r) => !r.checked);
      return radio ? () => radio.click() : null;
    },
  };
  (async () => {
    let run = steps[action];
    if (['pick', 'apply', 'idle', 'toggle', 'plainToggle'].includes(action)) {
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
    done({ layout: t1 - t0, frame: performance.now() - t0, sites: view.querySelectorAll('[data-i]').length, words: view.querySelectorAll('[data-w]').length, blocks: view.children.length });
  })();
`;

const world = await makeWorld();
try {
  world.service.grantToken(token, 'operator');
  world.keyring.store('SORUMIKA_API_TOKEN', token);
  const app = await world.open();
  const page = pageOf(app.driver);
  await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
  await page.closeWelcome();
  await app.driver.executeScript(
    "const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input')); document.getElementById('mode').value = 'standard';",
    text,
  );
  await page.click('check');
  let message = '';
  for (let waited = 0; waited < 300_000; waited += 500) {
    message = await page.text('message');
    if (message.startsWith('確かめました') || (message !== '' && !message.endsWith('…'))) break;
    await sleep(500);
  }
  if (!message.startsWith('確かめました')) throw new Error(`the check did not end: ${message}`);
  const programPid = app.pid();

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

  const memory = {};
  for (const action of ['plain', 'render']) {
    await inPage(app.driver, timedInPage, action, text);
    await sleep(3000);
    memory[action] = webProcessPss(programPid);
  }

  const idles = [];
  const toggles = [];
  const plainToggles = [];
  await inPage(app.driver, timedInPage, 'plain', text);
  for (let k = 0; k < 10; k++) plainToggles.push(await inPage(app.driver, timedInPage, 'plainToggle', (k + 0.5) / 10));
  await inPage(app.driver, timedInPage, 'render', text);
  for (let k = 0; k < 10; k++) {
    idles.push(await inPage(app.driver, timedInPage, 'idle', null));
    toggles.push(await inPage(app.driver, timedInPage, 'toggle', (k + 0.5) / 10));
  }
  const picks = [];
  const applies = [];
  for (let k = 0; k < 10; k++) {
    const where = (k + 0.5) / 10;
    picks.push(await inPage(app.driver, timedInPage, 'pick', where));
    const applied = await inPage(app.driver, timedInPage, 'apply', null);
    if (applied) applies.push(applied);
  }

  const row = (name, list, field) => {
    const values = list.map((x) => x[field]);
    return `${fixed(median(values))} (${fixed(Math.min(...values))})`;
  };
  const ratio = (field) => fixed(median(times.render.map((x) => x[field])) / median(times.plain.map((x) => x[field])), 2);
  console.log(`text: ${text.length} units, ${text.split('\n').length} lines; view: ${shape.blocks} blocks, ${shape.sites} decided words, ${shape.words} plain words`);
  console.log(`rounds: ${rounds}; medians with the least in brackets, ms`);
  console.log('');
  console.log('| step | reading view | plain paragraphs | view / plain |');
  console.log('|---|---|---|---|');
  console.log(`| render, to layout done | ${row('render', times.render, 'layout')} | ${row('plain', times.plain, 'layout')} | ${ratio('layout')} |`);
  console.log(`| render, to next frame | ${row('render', times.render, 'frame')} | ${row('plain', times.plain, 'frame')} | ${ratio('frame')} |`);
  console.log(`| web process PSS, MiB | ${fixed(memory.render)} | ${fixed(memory.plain)} | ${fixed(memory.render / memory.plain, 2)} |`);
  const plainFrame = median(times.plain.map((x) => x.frame));
  console.log(`| click → panel, to layout done | ${row('pick', picks, 'layout')} | | ${fixed(median(picks.map((x) => x.layout)) / plainFrame, 3)} |`);
  console.log(`| click → panel, to next frame | ${row('pick', picks, 'frame')} | | ${fixed(median(picks.map((x) => x.frame)) / plainFrame, 3)} |`);
  console.log(`| apply a candidate, to layout done | ${row('apply', applies, 'layout')} | | ${fixed(median(applies.map((x) => x.layout)) / plainFrame, 3)} |`);
  console.log(`| apply a candidate, to next frame | ${row('apply', applies, 'frame')} | | ${fixed(median(applies.map((x) => x.frame)) / plainFrame, 3)} |`);
  console.log(`| nothing changed, to next frame | ${row('idle', idles, 'frame')} | | |`);
  console.log(`| one class toggled, to layout done | ${row('toggle', toggles, 'layout')} | ${row('plainToggle', plainToggles, 'layout')} | |`);
  console.log(`| one class toggled, to next frame | ${row('toggle', toggles, 'frame')} | ${row('plainToggle', plainToggles, 'frame')} | |`);
  console.log('');
  console.log(`(click and apply against the plain paragraphs' render to the next frame; ${applies.length} applies)`);
} finally {
  await world.dispose();
}
