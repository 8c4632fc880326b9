// Benchmark: the reading view of a checked corpus text in the real window, redrawn with 2,000
// proofreading findings (marks and the findings list) against the same project without findings,
// in the same window and the same run.
//
//   node bench/proof_view.mjs [rounds=3] [length=100000]   (after a build; starts its own
//                                     display, session bus and keyring through the harness)
//
// The text is the novel of the corpus without its notation, cut at `length` units, checked once
// through the check button, the real relay and the stand-in reading service (mode "standard"),
// and saved as a project. A second project file is the same with 2,000 findings spread evenly
// over the decided and plain words (three in four accepted, the rest open, rejected or the
// user's). Each round opens one project and then the other through the open dialog, and times
// three redraws of each: a click on the tab "読み（確認）" (the whole view and the findings list
// drawn from the page state) until the layout is done (forced) and until the next frame, on the
// page's clock.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inPage } from '../tests/e2e/lib/harness.mjs';
import { fixed, median, novelText } from './lib/novel.mjs';
import { makeWorld, pageOf, waitFor } from '../tests/e2e/lib/world.mjs';

const rounds = Number(process.argv[2] ?? 3);
const length = Number(process.argv[3] ?? 100_000);
const findingCount = 2000;
const redraws = 3;
const token = 'operator-token-bench-proof';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const text = novelText(length);

const hiragana = /^[\u3041-\u3096ー]*$/u;
const kanji = /[\p{Script=Han}々]/u;

/** 2,000 findings over the decided words and the plain kanji words of the saved check. */
function spreadFindings(checked) {
  const decided = checked.decisions.map((d) => ({ begin: d.begin, end: d.end, reading: d.reading }));
  const taken = new Set(decided.map((d) => d.begin));
  const plain = checked.tokens
    .filter((t) => kanji.test(t.surface) && !taken.has(t.begin))
    .map((t) => ({ begin: t.begin, end: t.end, reading: t.reading }));
  const spans = [...decided, ...plain].filter((s) => hiragana.test(s.reading) && s.reading.length < 30).sort((a, b) => a.begin - b.begin);
  const statuses = ['accepted', 'accepted', 'accepted', 'open', 'accepted', 'accepted', 'rejected', 'yours'];
  const out = [];
  let last = -1;
  for (let k = 0; k < findingCount; k++) {
    const span = spans[Math.floor((k * spans.length) / findingCount)];
    if (!span || span.begin < last) continue;
    last = span.end;
    out.push({
      begin: span.begin,
      end: span.end,
      surface: text.slice(span.begin, span.end),
      current: span.reading,
      suggested: `${span.reading}か`,
      kind: '読み違い',
      note: '',
      zel: null,
      status: statuses[k % statuses.length],
    });
  }
  return out;
}

// In the page: a click on the view tab, timed until the layout is done and the next frame.
const timedRender = `
  const view = document.getElementById('view');
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  (async () => {
    await frame();
    const t0 = performance.now();
    document.getElementById('tab-view').click();
    void view.offsetHeight;
    void document.getElementById('proof').offsetHeight;
    const t1 = performance.now();
    await frame();
    done({ layout: t1 - t0, frame: performance.now() - t0, marks: view.querySelectorAll('.proof').length, items: document.querySelectorAll('#proof-list li').length });
  })();
`;

const world = await makeWorld({ dialogAnswers: [] });
try {
  const none = join(world.folders.root, 'none.sorumika.json');
  const withFindings = join(world.folders.root, 'findings.sorumika.json');
  const answers = [none];
  for (let round = 0; round < rounds; round++) answers.push(none, withFindings);
  writeFileSync(join(world.folders.root, 'dialog-answers.jsonl'), answers.map((a) => JSON.stringify(a)).join('\n') + '\n');
  world.service.grantToken(token, 'operator');
  world.keyring.store('SORUMIKA_API_TOKEN', token);
  const app = await world.open();
  const page = pageOf(app.driver);
  await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
  await page.closeWelcome();

  /** Clicks a button and waits for a message that starts with `ending`. */
  const press = async (id, ending) => {
    await app.driver.executeScript("document.getElementById('message').textContent = ''");
    await page.click(id);
    let message = '';
    for (let waited = 0; waited < 600_000; waited += 250) {
      message = await page.text('message');
      if (message !== '' && !message.endsWith('…')) break;
      await sleep(250);
    }
    if (!message.startsWith(ending)) throw new Error(`${id} ended with: ${message}`);
  };

  await app.driver.executeScript(
    "const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input')); document.getElementById('mode').value = 'standard';",
    text,
  );
  await press('check', '確かめました');
  await press('save', '保存しました');
  const project = JSON.parse(readFileSync(none, 'utf8'));
  const findings = spreadFindings(project.checked);
  writeFileSync(withFindings, JSON.stringify({ ...project, proofread: { records: findings, done: [] } }, null, 2) + '\n');

  const times = { none: [], findings: [] };
  let shape = null;
  for (let round = 0; round < rounds; round++) {
    for (const kind of ['none', 'findings']) {
      await press('open', '開きました');
      await sleep(500);
      for (let k = 0; k < redraws; k++) {
        const seen = await inPage(app.driver, timedRender);
        times[kind].push(seen);
        if (kind === 'findings') shape = seen;
        await sleep(200);
      }
    }
  }

  const row = (list, field) => `${fixed(median(list.map((x) => x[field])))} (${fixed(Math.min(...list.map((x) => x[field])))})`;
  const ratio = (field) => fixed(median(times.findings.map((x) => x[field])) / median(times.none.map((x) => x[field])), 2);
  console.log(`text: ${text.length} units; decided words ${project.checked.decisions.length}; findings ${findings.length} (${shape.marks} words marked, ${shape.items} list items)`);
  console.log(`rounds: ${rounds} × ${redraws} redraws; medians with the least in brackets, ms`);
  console.log('');
  console.log('| redraw of the view | with findings | without | with / without |');
  console.log('|---|---|---|---|');
  console.log(`| to layout done | ${row(times.findings, 'layout')} | ${row(times.none, 'layout')} | ${ratio('layout')} |`);
  console.log(`| to next frame | ${row(times.findings, 'frame')} | ${row(times.none, 'frame')} | ${ratio('frame')} |`);
} finally {
  await world.dispose();
}
