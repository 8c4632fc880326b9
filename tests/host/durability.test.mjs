// Kills the host with SIGKILL at random moments while it saves the list files over and over:
// afterwards every file holds one of the complete lists that were saved, never a short or
// mixed one, and reads back as not broken.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startHost, tempDir } from '../lib/host.mjs';

const times = (n, make) => Array.from({ length: n }, (_, i) => make(i));
const entry = (i) => ({ surface: `言葉${i}`, fixed: 'ことば' });
const misread = (i) => ({
  at: `2024-05-01T10:00:${String(i % 60).padStart(2, '0')}Z`, sentence: `${i}番目の東へ行く`, begin: String(i).length + 3,
  end: String(i).length + 4, surface: '東', wrong: 'あずま', right: 'ひがし', how: 'fix', mode: 'fast', depth: 1,
  dictionary: 'modern', source: 'zel',
});
const cost = (i) => ({
  at: '2024-05-01T10:00:00.000Z', kind: 'check', file: `原稿${i}.txt`, mode: 'fast', claude_calls: i, input_tokens: i,
  cache_read_tokens: 0, output_tokens: i, usd: 0.5, estimate_usd: null, estimate_max_usd: null, zel_questions: 0,
});

// Two very different versions of each list: a mix or a cut of them cannot pass for either.
const lists = [
  {
    cmd: 'userdict', name: 'user-dict.json', key: 'dicts', version: 2,
    a: [{ id: 'mine', name: 'マイ辞書', entries: times(3000, entry) }],
    b: [{ id: 'news', name: 'ニュース', entries: times(10, entry) }, { id: 'mine', name: 'マイ辞書', entries: times(1500, (i) => entry(i + 5000)) }],
  },
  { cmd: 'misreads', name: 'misreadings.json', key: 'records', version: 1, a: times(2000, misread), b: times(700, (i) => misread(i + 3000)) },
  { cmd: 'costs', name: 'costs.json', key: 'records', version: 1, a: times(3000, cost), b: times(5, cost) },
];

test('a killed save leaves the old or the new complete list, never a short or mixed one', async () => {
  const config = path.join(await tempDir(), 'config');
  const first = startHost({ configDir: config });
  try {
    for (const l of lists) assert.deepEqual(Object.keys(await first.request(`${l.cmd}_set`, { [l.key]: l.a })), ['ok']);
  } finally {
    await first.close();
  }

  let killedWhileSaving = 0;
  for (let round = 0; round < 20; round++) {
    const host = startHost({ configDir: config });
    const pending = [];
    for (let n = 0; n < 4; n++)
      for (const l of lists) pending.push(host.request(`${l.cmd}_set`, { [l.key]: (n + round) % 2 ? l.b : l.a }).catch(() => null));
    // Kill after a random number of answers (never all of them), at a random moment after it.
    const answersBeforeKill = 1 + Math.floor(Math.random() * (pending.length - 1));
    while (host.replies.length < answersBeforeKill && host.child.exitCode === null) await sleep(1);
    await sleep(Math.random() * 5);
    const answered = host.replies.length;
    await host.kill('SIGKILL');
    if (answered < pending.length) killedWhileSaving++;

    for (const l of lists) {
      const text = await readFile(path.join(config, l.name), 'utf8');
      const stored = JSON.parse(text);
      const isA = JSON.stringify(stored) === JSON.stringify({ version: l.version, [l.key]: l.a });
      const isB = JSON.stringify(stored) === JSON.stringify({ version: l.version, [l.key]: l.b });
      assert.ok(isA || isB, `${l.name} after round ${round} holds neither list`);
    }
  }
  assert.ok(killedWhileSaving > 0, 'at least one kill landed while saves were pending');

  const check = startHost({ configDir: config });
  for (const l of lists) assert.equal((await check.request(`${l.cmd}_get`)).ok.broken, false);
  await check.close();
  assert.deepEqual((await readdir(config)).filter((f) => f.includes('broken')), []);
});
