// The chapter folder commands through the headless host: choosing or creating the folder in the
// folder dialog, then writing, reading and joining files in it by name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { dialogAnswers, startHost, tempDir } from '../lib/host.mjs';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

function chunk(id, body) {
  const head = Buffer.alloc(8);
  head.write(id, 0, 'latin1');
  head.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, body, Buffer.alloc(body.length % 2)]);
}

function wav(samples, rate = 24000) {
  const format = Buffer.alloc(16);
  format.writeUInt16LE(1, 0);
  format.writeUInt16LE(1, 2);
  format.writeUInt32LE(rate, 4);
  format.writeUInt32LE(rate * 2, 8);
  format.writeUInt16LE(2, 12);
  format.writeUInt16LE(16, 14);
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(s, i * 2));
  const body = Buffer.concat([Buffer.from('WAVE'), chunk('fmt ', format), chunk('data', data)]);
  return Buffer.concat([chunk('RIFF', body)]);
}

// What Python's wave module reads: [rate, frames as hex].
function pythonReads(file) {
  const run = spawnSync('python3', ['-c',
    'import sys, wave; w = wave.open(sys.argv[1]); n = w.getnframes(); print(w.getframerate(), w.readframes(n).hex())', file]);
  assert.equal(run.status, 0, String(run.stderr));
  return String(run.stdout).trim().split(' ');
}

test('every file command needs a chosen folder first', async () => {
  const dir = await tempDir();
  const host = startHost({ configDir: path.join(dir, 'config'), dialogAnswers: await dialogAnswers(dir, []) });
  const none = { err: '書き出し先のフォルダを選んでください' };
  assert.deepEqual(await host.request('chapters_write', { name: '01_a.wav', bodyBase64: '' }), none);
  assert.deepEqual(await host.request('chapters_read', { name: '01_a.wav' }), none);
  assert.deepEqual(await host.request('chapters_concat', { names: ['01_a.wav'] }), none);
  assert.deepEqual(await host.request('chapters_concat', { names: 'x' }),
    { err: 'invalid args `names` for command `chapters_concat`: invalid type: string "x", expected a sequence' });
  await host.close();
});

test('a new folder, then writing, reading back and joining in the given order', async () => {
  const dir = await tempDir();
  const parent = path.join(dir, 'parent');
  await mkdir(parent);
  await mkdir(path.join(parent, '原稿_章'));
  const host = startHost({
    configDir: path.join(dir, 'config'),
    dialogAnswers: await dialogAnswers(dir, [null, { path: null, not_local: true }, parent]),
  });
  assert.deepEqual(await host.request('chapters_new_folder', { folder: '原稿_章' }), { ok: null });
  assert.deepEqual(await host.request('chapters_new_folder', { folder: '原稿_章' }), { err: 'このフォルダには書き出せません' });
  // The name is taken: the folder gets a number.
  assert.deepEqual(await host.request('chapters_new_folder', { folder: '原稿_章' }), { ok: '原稿_章 (2)' });
  const folder = path.join(parent, '原稿_章 (2)');

  const a = wav([1, 2]);
  const b = wav([3]);
  for (const [name, bytes] of [['01_a.wav', a], ['02_b.wav', b], ['chapters.csv', Buffer.from('番号\n')]])
    assert.deepEqual(await host.request('chapters_write', { name, bodyBase64: b64(bytes) }), { ok: null });
  assert.deepEqual(await host.request('chapters_write', { name: '../01_a.wav', bodyBase64: '' }), { err: 'この名前には書けません' });
  assert.deepEqual(await host.request('chapters_write', { name: '01_a.wav', bodyBase64: 'AQ' }), { err: '書き出すデータが壊れています' });
  assert.deepEqual(await host.request('chapters_read', { name: '01_a.wav' }), { ok: b64(a) });
  assert.deepEqual(await host.request('chapters_read', { name: 'chapters.csv' }), { err: 'この名前は読めません' });

  assert.deepEqual(await host.request('chapters_concat', { names: ['02_b.wav', '01_a.wav'] }), { ok: null });
  assert.deepEqual(pythonReads(path.join(folder, '全体.wav')), ['24000', '030001000200']);
  assert.deepEqual((await readdir(folder)).sort(), ['01_a.wav', '02_b.wav', 'chapters.csv', '全体.wav']);
  await host.close();
});

test('opening an existing folder answers its listing; a folder without chapters.csv keeps the old one', async () => {
  const dir = await tempDir();
  const good = path.join(dir, 'good');
  const bare = path.join(dir, 'bare');
  await mkdir(good);
  await mkdir(bare);
  await writeFile(path.join(good, 'chapters.csv'), '番号,見出し\n1,"a,b"\n');
  await writeFile(path.join(good, '01_a.wav'), wav([7]));
  await writeFile(path.join(good, '01_a.srt'), '1');
  await mkdir(path.join(good, '03_c.wav'));
  await writeFile(path.join(bare, '01_a.wav'), wav([9]));
  const host = startHost({
    configDir: path.join(dir, 'config'),
    dialogAnswers: await dialogAnswers(dir, [good, bare, { path: null, not_local: true }]),
  });
  assert.deepEqual(await host.request('chapters_open_folder'), {
    ok: { folder: 'good', csv: '番号,見出し\n1,"a,b"\n', files: [{ name: '01_a.wav', size: 46 }] },
  });
  assert.deepEqual(await host.request('chapters_open_folder'), {
    err: 'このフォルダには chapters.csv がありません（章を書き出したフォルダを選んでください）',
  });
  assert.deepEqual(await host.request('chapters_open_folder'), { err: 'このフォルダは使えません' });
  // Still the first folder.
  assert.deepEqual(await host.request('chapters_read', { name: '01_a.wav' }), { ok: b64(wav([7])) });
  assert.equal(existsSync(path.join(bare, 'chapters.csv')), false);
  assert.deepEqual(await readFile(path.join(bare, '01_a.wav')), wav([9]));
  await host.close();
});
