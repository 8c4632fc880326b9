// What outsiders can put in front of the native side: values nested without end, huge bad
// values, special files and unusable folders in place of the configuration folder's files,
// and list saves asked for faster than they can be written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startHost, tempDir } from '../lib/host.mjs';

const tooDeep = 'nesting deeper than 127 levels is not allowed';
const nestedArrays = (depth) => '['.repeat(depth) + ']'.repeat(depth);
const nestedObjects = (depth) => '{"a":'.repeat(depth) + '1' + '}'.repeat(depth);

const lists = {
  userdict: { name: 'user-dict.json', key: 'dicts', empty: [{ id: 'mine', name: 'マイ辞書', entries: [] }] },
  misreads: { name: 'misreadings.json', key: 'records', empty: [] },
  costs: { name: 'costs.json', key: 'records', empty: [] },
};

const misread = (i) => ({
  at: '2024-05-01T10:00:00Z', sentence: `東へ行く${i}`, begin: 0, end: 1, surface: '東', wrong: 'あずま', right: 'ひがし',
  how: 'fix', mode: 'fast', depth: 2, dictionary: 'modern', source: 'zel',
});

async function withHost(fn, prepare = async () => {}) {
  const config = path.join(await tempDir(), 'config');
  await prepare(config);
  const host = startHost({ configDir: config });
  try {
    await fn(host, config);
  } finally {
    await host.close();
  }
}

const deepRows = [
  ['settings_set, arrays 20,000 deep', 'settings_set', (deep) => `{"settings":${deep(nestedArrays)}}`],
  ['settings_set, objects 20,000 deep', 'settings_set', (deep) => `{"settings":${deep(nestedObjects)}}`],
  ['userdict_set', 'userdict_set', (deep) => `{"dicts":${deep(nestedArrays)}}`],
  ['an argument no command reads', 'app_version', (deep) => `{"extra":${deep(nestedObjects)}}`],
];

for (const [label, cmd, args] of deepRows) {
  test(`a request nested 20,000 deep is refused and the host goes on: ${label}`, async () => {
    await withHost(async (host) => {
      const line = `{"id":7,"cmd":"${cmd}","args":${args((make) => make(20_000))}}`;
      assert.deepEqual(await host.sendLine(line, 7), { err: `bad request line: ${tooDeep}` });
      assert.deepEqual(await host.request('app_version'), { ok: '0.2.0' });
    });
  });
}

test('nesting just under the limit still reaches the command and its own reader', async () => {
  await withHost(async (host) => {
    // 126 levels inside the request's two: the settings reader refuses the shape, not the depth.
    const line = `{"id":8,"cmd":"settings_set","args":{"settings":${nestedArrays(125)}}}`;
    const answer = await host.sendLine(line, 8);
    assert.match(answer.err, /^invalid args `settings` for command `settings_set`: /);
  });
});

test('files nested without end are refused by the file reader: defaults, the list file set aside', async () => {
  await withHost(
    async (host, config) => {
      assert.equal((await host.request('settings_get')).ok.dictionary, 'modern');
      const got = await host.request('costs_get');
      assert.deepEqual(got, { ok: { records: [], broken: true, broken_copy: 'costs.json.broken' } });
      assert.equal(existsSync(path.join(config, 'costs.json.broken')), true);
    },
    async (config) => {
      await mkdir(config, { recursive: true });
      await writeFile(path.join(config, 'settings.json'), `{"api_url":${nestedArrays(20_000)}}`);
      await writeFile(path.join(config, 'costs.json'), `{"version":1,"records":${nestedArrays(20_000)}}`);
    },
  );
});

test('an error quotes at most a short prefix of a huge bad value', async () => {
  const huge = 'x'.repeat(10_000_000);
  const rows = [
    ['costs_set', { records: huge }, 'invalid args `records` for command `costs_set`: invalid type: string "'],
    ['settings_set', { settings: { api_url: 'https://a.example', voicevox_url: 'http://127.0.0.1:1', dictionary: huge } },
      'invalid args `settings` for command `settings_set`: unknown variant `'],
    ['userdict_set', { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [], [huge]: 1 }] },
      'invalid args `dicts` for command `userdict_set`: unknown field `'],
    [huge, {}, 'command '],
  ];
  await withHost(async (host) => {
    for (const [cmd, args, start] of rows) {
      const { err } = await host.request(cmd, args);
      assert.ok(err.startsWith(start + 'x'.repeat(64) + '…'), err.slice(0, 200));
      assert.ok(err.length < 300, `${err.length} characters`);
    }
    const relayed = await host.request('http_request', { req: { target: 'sorumika', method: 'GET', path: `/${huge}` } });
    assert.deepEqual(relayed, { err: { kind: 'forbidden', message: `GET /${'x'.repeat(63)}… is not allowed` } });
  });
});

const specialFiles = [
  ['a FIFO', (file) => execFileSync('mkfifo', [file])],
  ['a link to /dev/zero', (file) => symlink('/dev/zero', file)],
  ['a folder', (file) => mkdir(file)],
];

for (const [label, make] of specialFiles) {
  test(`${label} under every file name of the folder: start-up answers, nothing waits, lists are set aside`, async () => {
    await withHost(
      async (host, config) => {
        assert.equal((await host.request('settings_get')).ok.api_url, 'https://api.sorumika.app');
        for (const [cmd, file] of Object.entries(lists)) {
          const got = await host.request(`${cmd}_get`);
          assert.deepEqual(got, { ok: { [file.key]: file.empty, broken: true, broken_copy: `${file.name}.broken` } }, cmd);
          assert.deepEqual(await host.request(`${cmd}_set`, { [file.key]: file.empty }), { ok: file.empty }, cmd);
        }
        const settings = (await host.request('settings_get')).ok;
        assert.deepEqual(await host.request('settings_set', { settings }), { ok: settings });
        assert.equal(existsSync(path.join(config, 'settings.json.broken')), true, 'the special settings file is kept aside');
      },
      async (config) => {
        await mkdir(config, { recursive: true });
        for (const name of ['settings.json', ...Object.values(lists).map((f) => f.name)]) await make(path.join(config, name));
      },
    );
  });
}

test('a configuration folder that is a file: said once per list, nothing named broken, saves give the reason', async () => {
  const parent = await tempDir();
  const config = path.join(parent, 'config');
  await writeFile(config, 'not a folder');
  const host = startHost({ configDir: config });
  try {
    for (const [cmd, file] of Object.entries(lists)) {
      assert.deepEqual(await host.request(`${cmd}_get`), { ok: { [file.key]: file.empty, broken: false, folder_unusable: true } }, cmd);
      assert.deepEqual(await host.request(`${cmd}_set`, { [file.key]: file.empty }), { err: 'Not a directory (os error 20)' });
    }
    assert.deepEqual(await readdir(parent), ['config']);
    assert.equal(await readFile(config, 'utf8'), 'not a folder');
  } finally {
    await host.close();
  }
});

test('a damaged list file that cannot be moved aside: the first save says why, the next one replaces it', async () => {
  await withHost(
    async (host, config) => {
      const target = path.join(config, 'misreadings.json');
      // Every name the damaged file could be moved to is taken, so it stays where it is.
      assert.deepEqual(await host.request('misreads_get'), { ok: { records: [], broken: false } });
      assert.equal(await readFile(target, 'utf8'), 'damaged');
      assert.deepEqual(await host.request('misreads_set', { records: [misread(1)] }), { err: 'File exists (os error 17)' });
      assert.equal(await readFile(target, 'utf8'), 'damaged');
      assert.deepEqual(await host.request('misreads_set', { records: [misread(2)] }), { ok: [misread(2)] });
      assert.deepEqual(await host.request('misreads_get'), { ok: { records: [misread(2)], broken: false } });
      // Once replaced, saves go through at once again.
      await writeFile(target, 'damaged again');
      await host.request('misreads_set', { records: [misread(3)] });
      assert.deepEqual(await host.request('misreads_set', { records: [misread(4)] }), { ok: [misread(4)] });
    },
    async (config) => {
      await mkdir(config, { recursive: true });
      await writeFile(path.join(config, 'misreadings.json'), 'damaged');
      await writeFile(path.join(config, 'misreadings.json.broken'), 'kept');
      for (let n = 1; n <= 9999; n++) await writeFile(path.join(config, `misreadings.json.broken.${n}`), '');
    },
  );
});

test('the broken message names the copy just made when earlier copies exist', async () => {
  await withHost(
    async (host, config) => {
      assert.deepEqual(await host.request('userdict_get'), {
        ok: { dicts: lists.userdict.empty, broken: true, broken_copy: 'user-dict.json.broken.2' },
      });
      assert.equal(await readFile(path.join(config, 'user-dict.json.broken.2'), 'utf8'), '{"version":2');
      assert.equal(await readFile(path.join(config, 'user-dict.json.broken'), 'utf8'), 'first');
    },
    async (config) => {
      await mkdir(config, { recursive: true });
      await writeFile(path.join(config, 'user-dict.json'), '{"version":2');
      await writeFile(path.join(config, 'user-dict.json.broken'), 'first');
      await writeFile(path.join(config, 'user-dict.json.broken.1'), 'second');
    },
  );
});

test('list saves asked for at once are applied in call order, each answered with its own list', async () => {
  await withHost(async (host) => {
    const saves = Array.from({ length: 40 }, (_, i) => Array.from({ length: (i % 7) + 1 }, (_, j) => misread(i * 10 + j)));
    const answers = await Promise.all([
      ...saves.map((records) => host.request('misreads_set', { records })),
      host.request('misreads_get'),
    ]);
    saves.forEach((records, i) => assert.deepEqual(answers[i], { ok: records }, `save ${i}`));
    assert.deepEqual(answers.at(-1), { ok: { records: saves.at(-1), broken: false } });
  });
});

test('a long list is saved off the request thread: a command asked after it is answered first', async () => {
  await withHost(async (host) => {
    const records = Array.from({ length: 5000 }, (_, i) => misread(i));
    const order = [];
    const save = host.request('misreads_set', { records }).then((a) => (order.push('save'), a));
    const version = host.request('app_version').then((a) => (order.push('version'), a));
    assert.deepEqual(await version, { ok: '0.2.0' });
    assert.deepEqual(await save, { ok: records });
    assert.deepEqual(order, ['version', 'save']);
  });
});
