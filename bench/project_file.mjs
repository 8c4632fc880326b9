// Benchmark: a checked 吾輩は猫である saved as a project and opened again in the real window of
// the test host (the save button: the record, its limit check, writeProject and saveText; the open
// button: openText, readProject and applyProject), each process sampled for its resident memory.
// The baseline, in the same run: JSON.parse and JSON.stringify (two-space layout) of the same file
// text inside the page.
//
//   node bench/project_file.mjs   (after a build; SORUMIKA_BUILD = build folder; needs a display
//                                  and a session bus, e.g. xvfb-run -a dbus-run-session -- ...)

import { mkdir, stat, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { inPage } from '../tests/e2e/lib/harness.mjs';
import { processName, processTree, rssBytes } from '../tests/lib/processes.mjs';
import { makeWorld, pageOf } from '../tests/e2e/lib/world.mjs';

const MB = 1_000_000;
const corpus = resolve('..', 'shared', 'corpus');

/** Runs `work` while sampling every process under `root`; its time and each process's peak over idle. */
async function sampled(root, work) {
  const idle = new Map(processTree(root).map((pid) => [pid, rssBytes(pid)]));
  const peak = new Map(idle);
  const timer = setInterval(() => {
    for (const pid of processTree(root)) peak.set(pid, Math.max(peak.get(pid) ?? 0, rssBytes(pid)));
  }, 10);
  const started = performance.now();
  let value;
  try {
    value = await work();
  } finally {
    clearInterval(timer);
  }
  const ms = performance.now() - started;
  const memory = [...peak].map(([pid, bytes]) => ({ name: processName(pid), peakMB: bytes / MB, growthMB: (bytes - (idle.get(pid) ?? 0)) / MB }));
  return { ms, value, memory };
}

async function messageAfter(page, click, accept, limitMs = 1_800_000) {
  await page.run("document.getElementById('message').textContent = ''");
  await click();
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    const text = await page.text('message');
    if (accept(text)) return text;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error('no end message');
}

const world = await makeWorld({ dialogLog: false, dialogAnswers: [] });
const out = join(world.folders.root, 'out');
await mkdir(out);
const project = join(out, 'neko.sorumika.json');
await writeFile(
  join(world.folders.root, 'dialog-answers.jsonl'),
  [join(corpus, 'wagahaiwa_nekodearu.txt'), project, project, project].map((a) => JSON.stringify(a)).join('\n') + '\n',
);
world.service.grantToken('operator-token-bench-0001', 'operator');
world.keyring.store('SORUMIKA_API_TOKEN', 'operator-token-bench-0001');
const app = await world.open();
try {
  const base = pageOf(app.driver);
  const page = { ...base, run: (body, ...args) => app.driver.executeScript(body, ...args) };
  for (let i = 0; i < 200 && (await page.text('status')) === ''; i++) await new Promise((r) => setTimeout(r, 50));
  await page.closeWelcome();
  const root = app.pid();

  const opened = await messageAfter(
    page,
    async () => {
      await page.click('open');
      for (let i = 0; i < 600 && !(await page.isOpen('confirm')); i++) await new Promise((r) => setTimeout(r, 50));
      await page.click('confirm-ok');
    },
    (t) => t.startsWith('開きました'),
  );
  await page.run("document.getElementById('mode').value = 'fast'");
  const checked = await messageAfter(page, () => page.click('check'), (t) => t.startsWith('確かめました') || t.includes('できません'));
  console.log(`manuscript: ${opened}\ncheck: ${checked.slice(0, 80)}`);

  const save = await sampled(root, () => messageAfter(page, () => page.click('save'), (t) => t !== '' && t !== '保存しています…'));
  const bytes = (await stat(project)).size;
  const reopen = await sampled(root, () => messageAfter(page, () => page.click('open'), (t) => t !== '' && t !== '開いています…'));
  // Baseline: the same file text parsed and written again by the page's own JSON.
  const json = await sampled(root, () =>
    inPage(
      app.driver,
      `window.__e2e.call('openText', []).then((answer) => {
         const text = answer.ok.text;
         const t0 = performance.now();
         const value = JSON.parse(text);
         const t1 = performance.now();
         const again = JSON.stringify(value, null, 2) + '\\n';
         const t2 = performance.now();
         done({ parseMs: t1 - t0, stringifyMs: t2 - t1, same: again === text });
       });`,
    ),
  );

  console.log(`\nproject file: ${(bytes / MB).toFixed(1)} MB; save: ${save.value}; open: ${reopen.value.slice(0, 60)}…`);
  console.log(`same bytes from JSON.stringify: ${json.value.same}`);
  const table = [
    ['save (button → 保存しました)', save.ms, json.value.stringifyMs],
    ['reopen (button → 開きました)', reopen.ms, json.value.parseMs],
  ];
  console.log('\n| step | ms | page JSON baseline ms | ratio |\n|---|---|---|---|');
  for (const [name, ms, baseline] of table) console.log(`| ${name} | ${ms.toFixed(0)} | ${baseline.toFixed(0)} | ${(ms / baseline).toFixed(1)} |`);
  console.log('\n| step | process | peak RSS MB | growth MB |\n|---|---|---|---|');
  for (const [name, run] of [['save', save], ['reopen', reopen], ['openText + JSON baseline', json]]) {
    for (const m of run.memory.filter((m) => m.peakMB > 1)) console.log(`| ${name} | ${m.name} | ${m.peakMB.toFixed(0)} | ${m.growthMB.toFixed(0)} |`);
  }
} finally {
  await world.dispose();
}
