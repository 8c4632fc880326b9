// The command table through the headless host: exact names, argument reading, answers,
// concurrency of sync and async commands, and the three commands the table owns.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { dialogAnswers, hostPath, startHost, tempDir } from '../lib/host.mjs';
import { spawnSync } from 'node:child_process';

const DICRC_MISSING = '辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）';

test('names match exactly; anything else gets the not-found text', async () => {
  const host = startHost({ configDir: await tempDir() });
  const rows = [
    ['app_version', { ok: '0.2.0' }],
    ['App_version', { err: 'command App_version not found' }],
    ['APP_VERSION', { err: 'command APP_VERSION not found' }],
    ['app_version ', { err: 'command app_version  not found' }],
    [' app_version', { err: 'command  app_version not found' }],
    ['settings', { err: 'command settings not found' }],
    ['settings_ge', { err: 'command settings_ge not found' }],
    ['userdict', { err: 'command userdict not found' }],
    ['', { err: 'command  not found' }],
  ];
  for (const [cmd, expected] of rows) assert.deepEqual(await host.request(cmd), expected, JSON.stringify(cmd));
  assert.equal((await host.close()).code, 0);
});

test('arguments are read by key: missing, null, ill-typed and extra keys', async () => {
  const host = startHost({ configDir: await tempDir() });
  const invalid = (cmd, key, message) => ({ err: `invalid args \`${key}\` for command \`${cmd}\`: ${message}` });
  const mine = { id: 'mine', name: 'マイ辞書', entries: [] };
  const rows = [
    ['app_version', { anything: [1, 2] }, { ok: '0.2.0' }],
    ['open_page', {}, { err: 'command open_page missing required key page' }],
    ['open_page', { Page: 'voicevox' }, { err: 'command open_page missing required key page' }],
    ['open_page', { page: null }, invalid('open_page', 'page', 'invalid type: null, expected a string')],
    ['open_page', { page: 5 }, invalid('open_page', 'page', 'invalid type: integer `5`, expected a string')],
    ['open_page', { page: true }, invalid('open_page', 'page', 'invalid type: boolean `true`, expected a string')],
    ['open_page', { page: ['voicevox'] }, invalid('open_page', 'page', 'invalid type: sequence, expected a string')],
    ['open_page', { page: { k: 1 } }, invalid('open_page', 'page', 'invalid type: map, expected a string')],
    ['open_page', { page: 'nowhere' }, { err: 'unknown page' }],
    ['settings_set', {}, { err: 'command settings_set missing required key settings' }],
    ['userdict_set', {}, { err: 'command userdict_set missing required key dicts' }],
    ['userdict_set', { dicts: null }, invalid('userdict_set', 'dicts', 'invalid type: null, expected a sequence')],
    ['userdict_set', { dicts: {} }, invalid('userdict_set', 'dicts', 'invalid type: map, expected a sequence')],
    ['userdict_set', { dicts: [{ id: 'mine', name: 'x' }] }, invalid('userdict_set', 'dicts', 'missing field `entries`')],
    ['userdict_set', { dicts: [{ ...mine, entries: [{ surface: '東', fixed: 'ひがし', note: 'n' }] }] },
      invalid('userdict_set', 'dicts', 'unknown field `note`, expected one of `surface`, `candidates`, `fixed`')],
    ['userdict_set', { dicts: [['mine', 'マイ辞書']] },
      invalid('userdict_set', 'dicts', 'invalid length 2, expected struct WordDict with 3 elements')],
    ['userdict_set', { dicts: [mine], extra: 'ignored' }, { ok: [mine] }],
    ['misreads_set', { records: 'none' }, invalid('misreads_set', 'records', 'invalid type: string "none", expected a sequence')],
    ['misreads_set', { records: [{ ...misread(), depth: 256 }] }, invalid('misreads_set', 'records', 'invalid value: integer `256`, expected u8')],
    ['misreads_set', { records: [{ ...misread(), begin: -1 }] }, invalid('misreads_set', 'records', 'invalid value: integer `-1`, expected u64')],
    ['misreads_set', { records: [{ ...misread(), begin: 1.5 }] }, invalid('misreads_set', 'records', 'invalid type: floating point `1.5`, expected u64')],
    ['costs_set', { records: [{ ...cost(), kind: undefined }] }, invalid('costs_set', 'records', 'missing field `kind`')],
    ['costs_set', { records: [{ ...cost(), claude_calls: 4294967296 }] }, invalid('costs_set', 'records', 'invalid value: integer `4294967296`, expected u32')],
    ['costs_set', { records: [{ ...cost(), usd: '1' }] }, invalid('costs_set', 'records', 'invalid type: string "1", expected f64')],
  ];
  for (const [cmd, args, expected] of rows)
    assert.deepEqual(await host.request(cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
  await host.close();
});

test('the first missing key in table order is named', async () => {
  const host = startHost({ configDir: await tempDir() });
  const rows = [
    [{}, 'command account_login missing required key email'],
    [{ email: 'a@example.com' }, 'command account_login missing required key code'],
    [{ email: 'a@example.com', device: 'd' }, 'command account_login missing required key code'],
    [{ email: 'a@example.com', code: '123456' }, 'command account_login missing required key device'],
  ];
  for (const [args, err] of rows) assert.deepEqual(await host.request('account_login', args), { err });
  await host.close();
});

test('request lines that are not requests are answered, and the host goes on', async () => {
  const host = startHost({ configDir: await tempDir() });
  const bad = 'bad request line: expected {"id":…,"cmd":"…","args":{…}}';
  assert.deepEqual(await host.sendLine('not json', null), { err: bad });
  assert.deepEqual(await host.sendLine('{"id":7,"cmd":1}', 7), { err: bad });
  assert.deepEqual(await host.sendLine('{"id":8,"cmd":"app_version","args":[]}', 8), { err: bad });
  assert.deepEqual(await host.sendLine('{"id":"s","cmd":"app_version"}', 's'), { ok: '0.2.0' });
  await host.close();
});

test('a sync command is answered while async commands wait, and two async commands run side by side', async () => {
  const dir = await tempDir();
  const dic = await dicFolder(dir, 'dic');
  const gate = path.join(dir, 'gate');
  const answers = await dialogAnswers(dir, [{ wait_for: gate, path: dic }, dic]);
  const host = startHost({ configDir: path.join(dir, 'config'), dialogAnswers: answers });
  const picks = [host.request('pick_folder'), host.request('pick_folder')];
  let answered = 0;
  picks.forEach((p) => p.then(() => answered++));

  assert.deepEqual(await host.request('settings_get').then((r) => Object.keys(r)), ['ok']);
  assert.deepEqual(await Promise.race(picks), { ok: dic }); // the one not held by the gate
  // Replies come in the order they are written: one to a later command is the signal.
  assert.deepEqual(await host.request('app_version'), { ok: '0.2.0' });
  assert.equal(answered, 1, 'the gated dialog is still open');

  await writeFile(gate, '');
  assert.deepEqual(await Promise.all(picks), [{ ok: dic }, { ok: dic }]);
  await host.close();
});

test('a failure inside a command becomes its error answer; the host keeps serving', async () => {
  const dir = await tempDir();
  const host = startHost({ configDir: dir, dialogAnswers: await dialogAnswers(dir, []) });
  assert.deepEqual(await host.request('pick_folder'), {
    err: 'command pick_folder failed: the dialog answer file has no answer left',
  });
  assert.deepEqual(await host.request('app_version'), { ok: '0.2.0' });
  assert.equal((await host.close()).code, 0);
});

test('at end of input the host answers what is pending, then exits 0', async () => {
  const dir = await tempDir();
  const dic = await dicFolder(dir, 'dic');
  const gate = path.join(dir, 'gate');
  const host = startHost({ configDir: dir, dialogAnswers: await dialogAnswers(dir, [{ wait_for: gate, path: dic }]) });
  const pick = host.request('pick_folder');
  const exit = host.close();
  await writeFile(gate, '');
  assert.deepEqual(await pick, { ok: dic });
  assert.equal((await exit).code, 0);
});

test('pick_folder: a dictionary folder, one without dicrc, cancel and a choice that is not a path', async () => {
  const dir = await tempDir();
  const config = path.join(dir, 'config');
  const dic = await dicFolder(dir, '辞書 unidic');
  const plain = path.join(dir, 'plain');
  await mkdir(plain);
  const linked = path.join(dir, 'linked');
  await mkdir(linked);
  await symlink(path.join(dic, 'dicrc'), path.join(linked, 'dicrc'));
  const dangling = path.join(dir, 'dangling');
  await mkdir(dangling);
  await symlink(path.join(dir, 'nothing'), path.join(dangling, 'dicrc'));
  const folderNamed = path.join(dir, 'folder-named');
  await mkdir(path.join(folderNamed, 'dicrc'), { recursive: true });

  const rows = [
    [dic, { ok: dic }],
    [plain, { err: DICRC_MISSING }],
    [null, { ok: null }],
    [{ not_local: true }, { err: 'このフォルダは使えません' }],
    [linked, { ok: linked }],
    [dangling, { err: DICRC_MISSING }],
    [folderNamed, { err: DICRC_MISSING }],
    [path.join(dir, 'gone'), { err: DICRC_MISSING }],
  ];
  const host = startHost({ configDir: config, dialogAnswers: await dialogAnswers(dir, rows.map((r) => r[0])) });
  for (const [answer, expected] of rows)
    assert.deepEqual(await host.request('pick_folder', { ignored: 1 }), expected, JSON.stringify(answer));
  await host.close();
  assert.equal(existsSync(config), false, 'picking a folder stores nothing');
});

test('open_page starts the browser command with the page address as its one argument', async () => {
  const dir = await tempDir();
  const bin = path.join(dir, 'bin');
  const record = path.join(dir, 'opened.txt');
  await mkdir(bin);
  // It also talks on standard output and reads standard input, which must not reach the
  // host's replies or take its requests.
  await writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s|%s\\n' "$#" "$1" >> '${record}'\necho 'not a reply'\ncat >/dev/null\n`);
  await chmod(path.join(bin, 'xdg-open'), 0o755);
  const host = startHost({ configDir: dir, env: { PATH: `${bin}:${process.env.PATH}` } });
  const rows = [
    [{}, { err: 'command open_page missing required key page' }],
    [{ page: null }, { err: 'invalid args `page` for command `open_page`: invalid type: null, expected a string' }],
    [{ page: 'Voicevox' }, { err: 'unknown page' }],
    [{ page: 'download ' }, { err: 'unknown page' }],
    [{ page: '' }, { err: 'unknown page' }],
    [{ page: 'https://example.com' }, { err: 'unknown page' }],
    [{ page: 'voicevox' }, { ok: true }],
    [{ page: 'download' }, { ok: true }],
  ];
  for (const [args, expected] of rows)
    assert.deepEqual(await host.request('open_page', args), expected, JSON.stringify(args));
  const opened = async () => (existsSync(record) ? (await readFile(record, 'utf8')).trim().split('\n') : []);
  while ((await opened()).length < 2) await sleep(20);
  assert.deepEqual(await host.request('app_version'), { ok: '0.2.0' });
  await host.close();
  assert.deepEqual((await opened()).sort(), ['1|https://sorumika.app/download', '1|https://voicevox.hiroshiba.jp/']);
});

test('open_page answers false when the browser command cannot be started', async () => {
  const dir = await tempDir();
  const host = startHost({ configDir: dir, env: { PATH: path.join(dir, 'empty') } });
  assert.deepEqual(await host.request('open_page', { page: 'voicevox' }), { ok: false });
  await host.close();
});

test('bad options are refused with the usage text', () => {
  for (const args of [['--time-scale', 'fast'], ['--time-scale', '0'], ['--config-dir'], ['--unknown']]) {
    const bad = spawnSync(hostPath, ['--headless', ...args], { encoding: 'utf8' });
    assert.equal(bad.status, 2, args.join(' '));
    assert.match(bad.stderr, /^usage: sorumika_testhost/);
  }
});

test('the peer options are taken', async () => {
  const dir = await tempDir();
  const peers = ['--openai-origin', 'http://127.0.0.1:9', '--release-url', 'http://127.0.0.1:9/release.json', '--time-scale', '0.05'];
  const run = spawnSync(hostPath, ['--headless', '--config-dir', dir, ...peers], {
    input: '{"id":1,"cmd":"app_version"}\n',
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, '{"id":1,"ok":"0.2.0"}\n');
});

async function dicFolder(dir, name) {
  const folder = path.join(dir, name);
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, 'dicrc'), '; dictionary settings\n');
  return folder;
}

function misread() {
  return {
    at: '2024-05-01T10:00:00Z', sentence: '東へ行く', begin: 0, end: 1, surface: '東', wrong: 'あずま', right: 'ひがし',
    how: 'fix', mode: 'fast', depth: 0, dictionary: 'modern', source: 'zel',
  };
}

function cost() {
  return {
    at: '2024-05-01T10:00:00.000Z', kind: 'check', file: '', mode: 'fast', claude_calls: 0, input_tokens: 0,
    cache_read_tokens: 0, output_tokens: 0, usd: null, estimate_usd: null, estimate_max_usd: null, zel_questions: 0,
  };
}
