// The three list files (user-dict.json, misreadings.json, costs.json) through the headless
// host: round trips, every validation message, damaged files set aside, durable layout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startHost, tempDir } from '../lib/host.mjs';

const files = {
  userdict: { name: 'user-dict.json', key: 'dicts', version: 2, empty: [{ id: 'mine', name: 'マイ辞書', entries: [] }] },
  misreads: { name: 'misreadings.json', key: 'records', version: 1, empty: [] },
  costs: { name: 'costs.json', key: 'records', version: 1, empty: [] },
};

const dict = (id, name, entries = []) => ({ id, name, entries });
const mineWith = (...entries) => [dict('mine', 'マイ辞書', entries)];
const fixed = (surface, reading) => ({ surface, fixed: reading });
const cands = (surface, ...readings) => ({ surface, candidates: readings });
const misread = (changes = {}) => ({
  at: '2024-05-01T10:00:00Z', sentence: '東へ行く', begin: 0, end: 1, surface: '東', wrong: 'あずま', right: 'ひがし',
  how: 'fix', mode: 'fast', depth: 2, dictionary: 'modern', source: 'zel', ...changes,
});
const cost = (changes = {}) => ({
  at: '2024-05-01T10:00:00.000Z', kind: 'check', file: '草枕.txt', mode: 'careful/openai', claude_calls: 3,
  input_tokens: 1200, cache_read_tokens: 200, output_tokens: 300, usd: 0.25, estimate_usd: 0.5,
  estimate_max_usd: 1.75, zel_questions: 4, ...changes,
});
const times = (n, make) => Array.from({ length: n }, (_, i) => make(i));
const kanji = (n) => '漢'.repeat(n);
const hira = (n) => 'あ'.repeat(n);
const pretty = (file, list) => JSON.stringify({ version: file.version, [file.key]: list }, null, 2);

async function withHost(fn) {
  const config = path.join(await tempDir(), 'config');
  const host = startHost({ configDir: config });
  try {
    await fn(host, config);
  } finally {
    await host.close();
  }
}

test('a missing file gives the default list, not broken, and creates nothing', async () => {
  await withHost(async (host, config) => {
    for (const [cmd, file] of Object.entries(files))
      assert.deepEqual(await host.request(`${cmd}_get`), { ok: { [file.key]: file.empty, broken: false } });
    assert.equal(existsSync(config), false);
  });
});

test('round trip: set answers the list, get reads it back, the file holds the pretty form', async () => {
  const lists = {
    userdict: [
      dict('news', 'ニュース 用', [fixed('𠮷野家', 'よしのや'), cands('東', 'ひがし', 'あずま', 'とう')]),
      dict('mine', '私の辞書', [fixed('"引用" \\ 記号', 'いんよう')]),
      dict('empty_1', 'Empty'),
    ],
    misreads: [misread(), misread({ sentence: '𠮷野家で食べた', surface: '𠮷野家', begin: 0, end: 4, wrong: '', how: 'proofread', mode: 'max' })],
    costs: [cost(), cost({ kind: 'carried', mode: '', at: '2024-04-01T00:00:00', usd: 999999.99, estimate_usd: null, estimate_max_usd: null })],
  };
  await withHost(async (host, config) => {
    for (const [cmd, list] of Object.entries(lists)) {
      const file = files[cmd];
      assert.deepEqual(await host.request(`${cmd}_set`, { [file.key]: list }), { ok: list });
      assert.deepEqual(await host.request(`${cmd}_get`), { ok: { [file.key]: list, broken: false } });
      const text = await readFile(path.join(config, file.name), 'utf8');
      assert.equal(text, pretty(file, list), `${file.name} layout`);
      assert.deepEqual((await readdir(config)).filter((name) => name.includes('.tmp')), [], 'no temporary file is left');
    }
    await host.request('misreads_set', { records: [] });
    assert.equal(await readFile(path.join(config, 'misreadings.json'), 'utf8'), '{\n  "version": 1,\n  "records": []\n}');
  });
});

test('records are written in their own form whatever form they came in', async () => {
  await withHost(async (host) => {
    const rows = [
      ['userdict', [['mine', 'マイ辞書', [['東', null, 'ひがし'], ['西', ['にし', 'さい'], null]]]],
        mineWith(fixed('東', 'ひがし'), cands('西', 'にし', 'さい'))],
      ['userdict', mineWith({ fixed: 'ひがし', candidates: null, surface: '東' }), mineWith(fixed('東', 'ひがし'))],
      ['costs', [{ ...cost(), usd: undefined, estimate_usd: null, estimate_max_usd: 2 }],
        [{ ...cost(), usd: null, estimate_usd: null, estimate_max_usd: 2 }]],
    ];
    for (const [cmd, sent, stored] of rows) {
      const key = files[cmd].key;
      assert.deepEqual(await host.request(`${cmd}_set`, { [key]: sent }), { ok: stored });
      assert.deepEqual(await host.request(`${cmd}_get`), { ok: { [key]: stored, broken: false } });
    }
  });
});

// [list, message] — message null: the list passes.
const userdictRows = [
  [times(51, (i) => dict(`d${i}`, `辞書${i}`)), 'up to 50 dictionaries (51 given)'],
  [[dict('mine', 'マイ辞書'), ...times(49, (i) => dict(`d${i}`, `辞書${i}`))], null],
  [[], 'the dictionary "mine" (your dictionary) cannot be removed'],
  [[dict('Mine', 'マイ辞書')], 'the dictionary "mine" (your dictionary) cannot be removed'],
  [[dict('mine', 'a'), dict('mine', 'b')], 'dictionary 1: the id must be unique letters, digits or _'],
  [[dict('mine', 'a'), dict('', 'b')], 'dictionary 1: the id must be unique letters, digits or _'],
  [[dict('mine', 'a'), dict('a-b', 'b')], 'dictionary 1: the id must be unique letters, digits or _'],
  [[dict('mine', 'a'), dict('日本', 'b')], 'dictionary 1: the id must be unique letters, digits or _'],
  [[dict('mine', 'a'), dict('x'.repeat(33), 'b')], 'dictionary 1: the id must be unique letters, digits or _'],
  [[dict('mine', 'a'), dict('X_9'.repeat(10) + 'ab', 'b'), dict('MINE', 'c')], null],
  [[dict('mine', 'マイ辞書'), dict('b', ' マイ辞書\u3000')], 'dictionary 1: the name must be 1 to 32 characters and unique'],
  [[dict('mine', '   ')], 'dictionary 0: the name must be 1 to 32 characters and unique'],
  [[dict('mine', kanji(33))], 'dictionary 0: the name must be 1 to 32 characters and unique'],
  [[dict('mine', ` ${kanji(31)}𠮷 `)], null],
  [[dict('mine', 'a', [fixed('', 'あ')])], 'dictionary 0: entry 0: the word must be 1 to 16 characters'],
  [mineWith(fixed(kanji(17), 'あ')), 'dictionary 0: entry 0: the word must be 1 to 16 characters'],
  [mineWith(fixed(kanji(15) + '𠮷', 'あ')), null],
  [mineWith({ surface: '東', candidates: ['ひがし', 'あずま'], fixed: 'ひがし' }), 'dictionary 0: entry 0: give either candidates or a fixed reading'],
  [mineWith({ surface: '東' }), 'dictionary 0: entry 0: give either candidates or a fixed reading'],
  [mineWith(fixed('東', 'ヒガシ')), 'dictionary 0: entry 0: the reading must be hiragana (up to 32)'],
  [mineWith(fixed('東', 'ゝ')), 'dictionary 0: entry 0: the reading must be hiragana (up to 32)'],
  [mineWith(fixed('東', 'ひ がし')), 'dictionary 0: entry 0: the reading must be hiragana (up to 32)'],
  [mineWith(fixed('東', '')), 'dictionary 0: entry 0: the reading must be hiragana (up to 32)'],
  [mineWith(fixed('東', hira(33))), 'dictionary 0: entry 0: the reading must be hiragana (up to 32)'],
  [mineWith(fixed('東', hira(30) + 'ゔー'), fixed('西', 'ゕゖ')), null],
  [mineWith(cands('東', 'ひがし')), 'dictionary 0: entry 0: give 2 to 8 candidate readings'],
  [mineWith(cands('東', ...times(9, (i) => hira(i + 1)))), 'dictionary 0: entry 0: give 2 to 8 candidate readings'],
  [mineWith(cands('東', ...times(8, (i) => hira(i + 1)))), null],
  [mineWith(cands('東', 'ひがし', 'トウ')), 'dictionary 0: entry 0: readings must be hiragana (up to 32)'],
  [mineWith(cands('東', 'とう', 'ひがし', 'とう')), 'dictionary 0: entry 0: the same reading is given twice'],
  [mineWith(fixed('東', 'ひがし'), fixed('東', 'あずま')), 'dictionary 0: entry 1: the same word is already in the dictionary'],
  [[...mineWith(fixed('東', 'ひがし')), dict('b', 'b', [fixed('東', 'あずま')])], null],
  [[dict('mine', 'a', [fixed('東', 'カ')]), dict('mine', 'b')], 'dictionary 0: entry 0: the reading must be hiragana (up to 32)'],
  [[dict('mine', 'a'), dict('b', 'b', [fixed('東', 'あ'), fixed('西', '')])], 'dictionary 1: entry 1: the reading must be hiragana (up to 32)'],
  [mineWith(...times(5001, (i) => fixed(`語${i}`, 'ご'))), 'dictionary 0: up to 5000 words in a dictionary (5001 given)'],
  [mineWith(...times(5000, (i) => fixed(`語${i}`, 'ご'))), null],
];

const misreadRows = [
  [times(5001, () => misread()), 'up to 5000 records (5001 given)'],
  [times(5000, () => misread()), null],
  [[misread({ sentence: '', begin: 5, end: 1 })], 'record 0: the sentence must be 1 to 200 characters'],
  [[misread({ sentence: '東' + hira(200) })], 'record 0: the sentence must be 1 to 200 characters'],
  [[misread({ sentence: '東' + hira(199) })], null],
  [[misread({ begin: 1, end: 1, surface: '' })], 'record 0: the word must be inside the sentence'],
  [[misread({ begin: 2, end: 1 })], 'record 0: the word must be inside the sentence'],
  [[misread({ begin: 3, end: 5, surface: '行く' })], 'record 0: the word must be inside the sentence'],
  [[misread({ begin: 2, end: 4, surface: '行く' })], null],
  [[misread({ surface: '西' })], 'record 0: the word does not match the sentence'],
  [[misread({ sentence: '𠮷野家', surface: '𠮷', begin: 0, end: 2 })], null],
  [[misread({ sentence: '𠮷野家', surface: '𠮷', begin: 0, end: 1 })], 'record 0: the word does not match the sentence'],
  [[misread({ sentence: '𠮷野家', surface: '野', begin: 2, end: 3 })], null],
  [[misread({ right: '' })], 'record 0: readings must be hiragana (up to 32)'],
  [[misread({ right: 'ヒガシ' })], 'record 0: readings must be hiragana (up to 32)'],
  [[misread({ right: hira(33) })], 'record 0: readings must be hiragana (up to 32)'],
  [[misread({ right: hira(32), wrong: '' })], null],
  [[misread({ wrong: 'アズマ' })], 'record 0: readings must be hiragana (up to 32)'],
  [[misread({ wrong: hira(33) })], 'record 0: readings must be hiragana (up to 32)'],
  ...['at', 'how', 'mode', 'dictionary', 'source'].map((k) => [[misread({ [k]: 'x'.repeat(33) })], 'record 0: a short field is too long']),
  [[misread({ at: kanji(32), how: 'proofread', mode: 'max', depth: 255 })], null],
  [[misread(), misread({ surface: '西' })], 'record 1: the word does not match the sentence'],
];

const costRows = [
  [times(5001, () => cost()), 'up to 5000 records (5001 given)'],
  [times(5000, () => cost()), null],
  [[cost({ file: kanji(128) })], null],
  [[cost({ file: kanji(129), kind: 'estimate' })], 'record 0: the file name is too long'],
  ...['at', 'kind', 'mode'].map((k) => [[cost({ [k]: 'x'.repeat(33) })], 'record 0: a short field is too long']),
  [[cost({ kind: 'estimate' })], 'record 0: unknown kind'],
  [[cost({ kind: 'Check' })], 'record 0: unknown kind'],
  [['check', 'synth', 'range', 'proofread', 'carried'].map((kind) => cost({ kind })), null],
  [[cost({ usd: 999999.99, estimate_usd: 0, estimate_max_usd: null })], null],
  [[cost({ usd: 1000000 })], 'record 0: a cost must be a number of dollars'],
  [[cost({ usd: -0.01 })], 'record 0: a cost must be a number of dollars'],
  [[cost({ estimate_usd: -1 })], 'record 0: a cost must be a number of dollars'],
  [[cost({ estimate_max_usd: 1e6 })], 'record 0: a cost must be a number of dollars'],
  [[cost({ cache_read_tokens: 1200 })], null],
  [[cost({ cache_read_tokens: 1201 })], 'record 0: cache reads are part of the input tokens'],
  [[cost({ claude_calls: 4294967295, zel_questions: 4294967295, output_tokens: 2 ** 53 })], null],
  [[cost(), cost({ usd: 1e7 })], 'record 1: a cost must be a number of dollars'],
];

for (const [cmd, rows] of [['userdict', userdictRows], ['misreads', misreadRows], ['costs', costRows]]) {
  test(`${cmd}_set: every rule and its message; a refused list leaves the file and any tmp file alone`, async () => {
    await withHost(async (host, config) => {
      const file = files[cmd];
      const target = path.join(config, file.name);
      const tmp = `${target}.tmp`;
      await mkdir(config, { recursive: true });
      for (const [list, message] of rows) {
        const label = `${cmd} row: ${JSON.stringify(list).slice(0, 160)}`;
        if (message === null) {
          assert.deepEqual(await host.request(`${cmd}_set`, { [file.key]: list }), { ok: list }, label);
          continue;
        }
        await writeFile(tmp, 'left behind');
        const before = existsSync(target) ? await readFile(target, 'utf8') : null;
        assert.deepEqual(await host.request(`${cmd}_set`, { [file.key]: list }), { err: message }, label);
        assert.equal(existsSync(target) ? await readFile(target, 'utf8') : null, before, label);
        assert.equal(await readFile(tmp, 'utf8'), 'left behind', label);
      }
    });
  });
}

// Contents that make each file unusable as a whole.
const mineFile = '{"version":2,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}';
const brokenContents = {
  userdict: [
    '',
    'not json',
    '\ufeff' + mineFile,
    mineFile + ' x',
    mineFile + mineFile,
    '{"version":2,"version":2,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
    '{"version":2,"dicts":[{"id":"mine","name":"a","name":"b","entries":[]}]}',
    '{"version":2,"dicts":[]}',
    '{"version":3,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
    '{"version":2.0,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
    '{"version":"2","dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
    '{"version":-1,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
    '{"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
    '{"version":2,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}],"more":1}',
    '[2,[{"id":"mine","name":"マイ辞書","entries":[]}]]',
    '{"version":2,"dicts":[{"id":"mine","name":"マイ辞書","entries":[{"surface":"東","fixed":"ひがし","note":"x"}]}]}',
    '{"version":2,"dicts":[{"id":"mine","name":"マイ辞書","entries":[{"surface":"東","fixed":"ひがし"},{"surface":"西","fixed":"ニシ"}]}]}',
    '{"version":1,"entries":[{"surface":"東","fixed":"ひがし"},{"surface":"西","fixed":"ニシ"}]}',
    '{"version":1,"dicts":[{"id":"mine","name":"マイ辞書","entries":[]}]}',
  ],
  misreads: [
    '{"version":2,"records":[]}',
    `{"version":1,"records":[${JSON.stringify({ ...misread(), extra: 1 })}]}`,
    `{"version":1,"records":[${JSON.stringify(misread({ right: 'ヒガシ' }))}]}`,
    '{"version":1}',
  ],
  costs: [
    '{"version":2,"records":[]}',
    `{"version":1,"records":[${JSON.stringify({ ...cost(), extra: 1 })}]}`,
    `{"version":1,"records":[${JSON.stringify(cost({ usd: -1 }))}]}`,
    '{"version":1,"records":{}}',
  ],
};

test('an unusable file is set aside whole as .broken and the default list comes with broken true', async () => {
  await withHost(async (host, config) => {
    await mkdir(config, { recursive: true });
    for (const [cmd, contents] of Object.entries(brokenContents)) {
      const file = files[cmd];
      const target = path.join(config, file.name);
      for (const content of contents) {
        await writeFile(target, content);
        assert.deepEqual(await host.request(`${cmd}_get`), { ok: { [file.key]: file.empty, broken: true, broken_copy: `${file.name}.broken` } }, content);
        assert.equal(existsSync(target), false, content);
        assert.equal(await readFile(`${target}.broken`, 'utf8'), content);
        assert.deepEqual(await host.request(`${cmd}_get`), { ok: { [file.key]: file.empty, broken: false } }, content);
        await rm(`${target}.broken`);
      }
    }
  });
});

test('bytes that are not UTF-8 and a file that cannot be read count as broken too', async () => {
  await withHost(async (host, config) => {
    await mkdir(config, { recursive: true });
    const target = path.join(config, 'user-dict.json');
    const bytes = Buffer.concat([Buffer.from('{"version":2,"dicts":[{"id":"mine","name":"'), Buffer.from([0xff, 0xfe]), Buffer.from('","entries":[]}]}')]);
    await writeFile(target, bytes);
    assert.deepEqual(await host.request('userdict_get'), { ok: { dicts: files.userdict.empty, broken: true, broken_copy: 'user-dict.json.broken' } });
    assert.deepEqual(await readFile(`${target}.broken`), bytes);

    const costs = path.join(config, 'costs.json');
    await mkdir(path.join(costs, 'inside'), { recursive: true });
    assert.deepEqual(await host.request('costs_get'), { ok: { records: [], broken: true, broken_copy: 'costs.json.broken' } });
    assert.ok((await stat(`${costs}.broken`)).isDirectory());
    assert.ok(existsSync(path.join(`${costs}.broken`, 'inside')));
  });
});

test('a second damaged file gets its own copy; the first copy is kept', async () => {
  await withHost(async (host, config) => {
    await mkdir(config, { recursive: true });
    const target = path.join(config, 'misreadings.json');
    const contents = [
      ['first damage', 'misreadings.json.broken'],
      ['second damage', 'misreadings.json.broken.1'],
      ['third damage', 'misreadings.json.broken.2'],
    ];
    for (const [content, copy] of contents) {
      await writeFile(target, content);
      assert.deepEqual(await host.request('misreads_get'), { ok: { records: [], broken: true, broken_copy: copy } });
    }
    assert.equal(await readFile(`${target}.broken`, 'utf8'), 'first damage');
    assert.equal(await readFile(`${target}.broken.1`, 'utf8'), 'second damage');
    assert.equal(await readFile(`${target}.broken.2`, 'utf8'), 'third damage');
  });
});

test('a save over a file damaged after it was read keeps the damaged file aside', async () => {
  await withHost(async (host, config) => {
    await mkdir(config, { recursive: true });
    for (const [cmd, file] of Object.entries(files)) {
      const target = path.join(config, file.name);
      await writeFile(target, 'edited by hand, half written');
      assert.deepEqual(await host.request(`${cmd}_set`, { [file.key]: file.empty }), { ok: file.empty });
      assert.equal(await readFile(`${target}.broken`, 'utf8'), 'edited by hand, half written');
      assert.equal(await readFile(target, 'utf8'), pretty(file, file.empty));
    }
  });
});

test('an older dictionary file is read as "mine" and stays as it is until the next save', async () => {
  await withHost(async (host, config) => {
    await mkdir(config, { recursive: true });
    const target = path.join(config, 'user-dict.json');
    const v1 = '{"version":1,"entries":[{"surface":"東","fixed":"ひがし"},["西",["にし","さい"],null]]}';
    await writeFile(target, v1);
    const upgraded = mineWith(fixed('東', 'ひがし'), cands('西', 'にし', 'さい'));
    assert.deepEqual(await host.request('userdict_get'), { ok: { dicts: upgraded, broken: false } });
    assert.equal(await readFile(target, 'utf8'), v1);
    assert.deepEqual(await host.request('userdict_set', { dicts: upgraded }), { ok: upgraded });
    assert.equal(await readFile(target, 'utf8'), pretty(files.userdict, upgraded));
  });
});

test('a tmp file left behind is ignored by get and left alone by the next save', async () => {
  await withHost(async (host, config) => {
    await mkdir(config, { recursive: true });
    const target = path.join(config, 'costs.json');
    await writeFile(`${target}.tmp`, '{"version":1,"records":[');
    assert.deepEqual(await host.request('costs_get'), { ok: { records: [], broken: false } });
    await writeFile(target, `{"version":1,"records":[${JSON.stringify({ ...cost(), usd: undefined })}]}`);
    assert.deepEqual(await host.request('costs_get'), { ok: { records: [{ ...cost(), usd: null }], broken: false } });
    assert.deepEqual(await host.request('costs_set', { records: [cost()] }), { ok: [cost()] });
    assert.equal(await readFile(target, 'utf8'), pretty(files.costs, [cost()]));
    // Every save writes through a name of its own, so someone else's half-written file is never taken over.
    assert.equal(await readFile(`${target}.tmp`, 'utf8'), '{"version":1,"records":[');
    assert.deepEqual((await readdir(config)).sort(), ['costs.json', 'costs.json.tmp']);
  });
});
