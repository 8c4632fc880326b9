// The file commands through the headless host: what each dialog is asked (names and filters),
// the limits and messages of opening, saving one file and saving many, and what a failed save
// leaves behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, lstat, mkdir, readFile, readdir, readlink, stat, symlink, truncate, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { gunzipSync } from 'node:zlib';
import { dialogAnswers, startHost, tempDir } from '../lib/host.mjs';

const corpus = path.resolve('..', 'shared', 'corpus');
const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const newFileMode = 0o666 & ~process.umask();
const modeOf = async (file) => (await stat(file)).mode & 0o777;

// A host whose dialogs take `answers` in turn and log what they were asked.
async function filesHost(dir, answers) {
  const logFile = path.join(dir, `dialogs-${Math.random().toString(36).slice(2)}.jsonl`);
  const host = startHost({
    configDir: path.join(dir, 'config'),
    dialogAnswers: await dialogAnswers(dir, answers),
    args: ['--dialog-log', logFile],
  });
  host.asked = async () => {
    const text = existsSync(logFile) ? await readFile(logFile, 'utf8') : '';
    return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  };
  return host;
}

const OPEN_FILTER = { name: '原稿・保存ファイル・辞書', extensions: ['txt', 'text', 'md', 'json', 'csv', 'rtf'] };
const saveAsked = (name, extension) => ({ dialog: 'save', title: '', name, filters: [{ name: extension, extensions: [extension] }] });

test('the save dialog proposes the safe name and a filter chosen by the name as the page gave it', async () => {
  const rows = [
    ['a/b:c\\d.txt', 'a_b_c_d.txt', 'txt'],
    ['  ..原稿.json  ', '原稿.json', 'txt'], // the filter looks at the name before it is trimmed
    ['..原稿.json', '原稿.json', 'json'],
    ['. x.txt', ' x.txt', 'txt'],
    ['...', 'sorumika', 'txt'],
    ['', 'sorumika', 'txt'],
    ['\u3000原稿.txt\u3000', '原稿.txt', 'txt'],
    ['a\u0000b.srt', 'a_b.srt', 'srt'],
    ['字幕.vtt', '字幕.vtt', 'txt'],
    ['辞書.JSON', '辞書.JSON', 'txt'],
    ['本.html', '本.html', 'html'],
    ['費用.csv', '費用.csv', 'csv'],
    ['../../etc/passwd', '_.._etc_passwd', 'txt'],
  ];
  const dir = await tempDir();
  const host = await filesHost(dir, rows.map(() => null));
  for (const [name] of rows) assert.deepEqual(await host.request('file_save_text', { suggestedName: name, text: 'x' }), { ok: false });
  assert.deepEqual(await host.asked(), rows.map(([, proposed, extension]) => saveAsked(proposed, extension)));
  await host.close();
});

test('the other dialogs: wav for bytes unless a project file, the one open filter, the folder dialog', async () => {
  const dir = await tempDir();
  const host = await filesHost(dir, [null, null, null, null]);
  assert.deepEqual(await host.request('file_save_bytes', { suggestedName: '声.txt', bodyBase64: b64([1, 2]) }), { ok: false });
  assert.deepEqual(await host.request('file_save_bytes', { suggestedName: '原稿.sorumika.json', bodyBase64: b64([1, 2]) }), { ok: false });
  assert.deepEqual(await host.request('file_open_text'), { ok: null });
  assert.deepEqual(await host.request('file_save_many', { folder: 'f', files: [{ name: 'a', body_base64: '' }] }), { ok: null });
  assert.deepEqual(await host.asked(), [
    saveAsked('声.txt', 'wav'),
    saveAsked('原稿.sorumika.json', 'json'),
    { dialog: 'open', title: '', name: null, filters: [OPEN_FILTER] },
    { dialog: 'folder', title: '', name: null, filters: [] },
  ]);
  await host.close();
});

test('arguments are read before anything else happens', async () => {
  const dir = await tempDir();
  const host = await filesHost(dir, []);
  const invalid = (cmd, key, message) => ({ err: `invalid args \`${key}\` for command \`${cmd}\`: ${message}` });
  const rows = [
    ['file_save_text', { text: 'x' }, { err: 'command file_save_text missing required key suggestedName' }],
    ['file_save_text', { suggestedName: 'a.txt' }, { err: 'command file_save_text missing required key text' }],
    ['file_save_text', { suggested_name: 'a.txt', text: 'x' }, { err: 'command file_save_text missing required key suggestedName' }],
    ['file_save_bytes', { suggestedName: 'a.wav', body_base64: '' }, { err: 'command file_save_bytes missing required key bodyBase64' }],
    ['file_save_bytes', { suggestedName: 'a.wav', bodyBase64: [1] }, invalid('file_save_bytes', 'bodyBase64', 'invalid type: sequence, expected a string')],
    ['file_save_many', { files: [] }, { err: 'command file_save_many missing required key folder' }],
    ['file_save_many', { folder: 'f', files: 'x' }, invalid('file_save_many', 'files', 'invalid type: string "x", expected a sequence')],
    ['file_save_many', { folder: 'f', files: [{ name: 'a' }] }, invalid('file_save_many', 'files', 'missing field `body_base64`')],
    ['file_save_many', { folder: 'f', files: [{ bodyBase64: '' , name: 'a' }] }, invalid('file_save_many', 'files', 'missing field `body_base64`')],
    ['file_save_many', { folder: 'f', files: [{ body_base64: '' }] }, invalid('file_save_many', 'files', 'missing field `name`')],
    ['file_save_many', { folder: 'f', files: [{ name: 1, body_base64: '' }] }, invalid('file_save_many', 'files', 'invalid type: integer `1`, expected a string')],
    ['file_save_many', { folder: 'f', files: [5] }, invalid('file_save_many', 'files', 'invalid type: integer `5`, expected struct NamedBytes')],
  ];
  for (const [cmd, args, expected] of rows) assert.deepEqual(await host.request(cmd, args), expected, JSON.stringify(args));
  assert.deepEqual(await host.asked(), [], 'no dialog was shown');
  await host.close();
});

// ---- opening ----

async function mkfifo(file) {
  const made = spawnSync('mkfifo', [file]);
  assert.equal(made.status, 0, String(made.stderr));
}

test('file_open_text: sizes, encodings, rich text and files that are not files', async () => {
  const dir = await tempDir();
  const at = (name) => path.join(dir, name);
  const shiftJis = await readFile(path.join(corpus, 'oto.txt'));
  const utf8 = await readFile(path.join(corpus, 'oto.utf8.txt'), 'utf8');
  await writeFile(at('five-million.txt'), 'a'.repeat(5_000_000));
  await writeFile(at('one-more.txt'), 'a'.repeat(5_000_001));
  await writeFile(at('bom.txt'), '\uFEFF原稿\r\n二行目');
  await writeFile(at('rtf-start.txt'), '{\\rt');
  await writeFile(at('capitals.rtf'), '{\\RTF1 text}');
  await writeFile(at('rich.rtf'), '{\\rtf1\\ansi 本文}');
  await writeFile(at('rich-sjis.rtf'), Buffer.concat([Buffer.from('{\\rtf1 '), shiftJis.subarray(0, 10)]));
  await writeFile(at('empty.txt'), '');
  await writeFile(at('oto.txt'), shiftJis);
  await writeFile(at('oto.utf8.txt'), utf8);
  await mkdir(at('folder.txt'));
  await mkfifo(at('pipe.txt'));
  await symlink(at('oto.utf8.txt'), at('link.txt'));
  await symlink('/dev/zero', at('zero.txt'));
  const RTF = 'リッチテキスト（RTF）のファイルです。LibreOffice Writer などで開き、「名前を付けて保存」でファイルの種類を「テキスト（.txt）」、文字コードを UTF-8 にして保存し直してください';
  const opened = (name, text, legacy = null) => ({ ok: { name, text, legacy_base64: legacy } });

  const rows = [
    [null, { ok: null }],
    [{ not_local: true }, { err: 'このファイルは開けません' }],
    [at('missing.txt'), { err: 'ファイルを開けません' }],
    [at('five-million.txt'), opened('five-million.txt', 'a'.repeat(5_000_000))],
    [at('one-more.txt'), { err: 'ファイルが大きすぎます（5000001 バイト。上限 5000000）' }],
    [at('bom.txt'), opened('bom.txt', '\uFEFF原稿\r\n二行目')],
    [at('rtf-start.txt'), opened('rtf-start.txt', '{\\rt')],
    [at('capitals.rtf'), opened('capitals.rtf', '{\\RTF1 text}')],
    [at('rich.rtf'), { err: RTF }],
    [at('rich-sjis.rtf'), { err: RTF }],
    [at('empty.txt'), opened('empty.txt', '')],
    [at('oto.txt'), opened('oto.txt', null, shiftJis.toString('base64'))],
    [at('oto.utf8.txt'), opened('oto.utf8.txt', utf8)],
    [at('link.txt'), opened('link.txt', utf8)],
    [at('folder.txt'), { err: 'ファイルを読めません' }],
    [at('pipe.txt'), { err: 'ファイルを読めません' }],
    [at('zero.txt'), { err: 'ファイルを読めません' }],
    [`${dir}/`, { err: 'ファイルを読めません' }],
  ];
  const host = await filesHost(dir, rows.map(([answer]) => answer));
  for (const [answer, expected] of rows)
    assert.deepEqual(await host.request('file_open_text'), expected, JSON.stringify(answer));
  await host.close();
});

test('file_open_text: a project file may be far larger than a manuscript', async () => {
  const dir = await tempDir();
  const at = (name) => path.join(dir, name);
  const big = `{"version":2,"text":"${'あ'.repeat(1_666_660)}"}`; // over 5,000,000 bytes
  assert.ok(Buffer.byteLength(big) > 5_000_000);
  await writeFile(at('big.sorumika.json'), big);
  await writeFile(at('big.json'), big);
  await writeFile(at('big.SORUMIKA.JSON'), big);
  await writeFile(at('huge.sorumika.json'), '');
  await truncate(at('huge.sorumika.json'), 536_870_913); // sparse: refused by its size before any read
  const tooLarge = (size, limit) => ({ err: `ファイルが大きすぎます（${size} バイト。上限 ${limit}）` });
  const size = Buffer.byteLength(big);

  const rows = [
    [at('big.sorumika.json'), { ok: { name: 'big.sorumika.json', text: big, legacy_base64: null } }],
    [at('big.json'), tooLarge(size, 5_000_000)],
    [at('big.SORUMIKA.JSON'), tooLarge(size, 5_000_000)],
    [at('huge.sorumika.json'), tooLarge(536_870_913, 536_870_912)],
  ];
  const host = await filesHost(dir, rows.map(([answer]) => answer));
  for (const [answer, expected] of rows)
    assert.deepEqual(await host.request('file_open_text'), expected, answer);
  await host.close();
});

test('file_open_document: a manuscript comes whole, a project is left open and handed out in gzip parts', async () => {
  const dir = await tempDir();
  const at = (name) => path.join(dir, name);
  const PART = 8 * 1024 * 1024;
  // Two whole parts and a tail, with characters cut by the part edges.
  const project = Buffer.from(`{"version":2,"text":"${'吾輩は猫である。'.repeat(Math.ceil((2 * PART + 12345) / 24))}"}\n`);
  await writeFile(at('novel.sorumika.json'), project);
  await writeFile(at('second.json'), '{}');
  await writeFile(at('big.json'), Buffer.alloc(5_000_001, 0x20));
  await writeFile(at('rich.json'), '{\\rtf1 x}');
  await writeFile(at('oto.utf8.txt'), 'きょう\r\n');
  await writeFile(at('shrinks.sorumika.json'), Buffer.alloc(PART + 10, 0x20));
  await mkdir(at('folder.json'));
  const host = await filesHost(dir, [
    at('oto.utf8.txt'), at('novel.sorumika.json'), at('second.json'), at('big.json'), at('rich.json'), at('folder.json'), at('shrinks.sorumika.json'),
  ]);
  // Each part crosses as one gzip stream, inflated here by Node's own zlib (its checksum and
  // length checked); the read from the end is empty.
  const sent = [];
  const read = async (id, offset) => {
    const answer = await host.request('file_read_part', { id, at: offset });
    if (!('ok' in answer)) return answer;
    const compressed = Buffer.from(answer.ok, 'base64');
    sent.push(compressed.length);
    return compressed.length === 0 ? compressed : gunzipSync(compressed);
  };

  assert.deepEqual(await host.request('file_open_document'), { ok: { name: 'oto.utf8.txt', text: 'きょう\r\n', legacy_base64: null } });
  const opened = await host.request('file_open_document');
  const { id, size } = opened.ok.parts;
  assert.deepEqual(opened, {
    ok: { name: 'novel.sorumika.json', text: null, legacy_base64: null, parts: { id, size: project.length, part_size: PART } },
  });
  // Parts in any order, each at most a part long; together the file.
  const offsets = [2 * PART, 0, PART];
  const parts = await Promise.all(offsets.map((offset) => read(id, offset)));
  assert.deepEqual(parts.map((part) => part.length), [project.length - 2 * PART, PART, PART]);
  assert.ok(Buffer.concat([parts[1], parts[2], parts[0]]).equals(project));
  // A repeated text crosses far smaller than it is.
  assert.ok(sent.every((length) => length < PART / 100), String(sent));
  assert.ok((await read(id, 5)).equals(project.subarray(5, 5 + PART)));
  assert.deepEqual(await read('parts-0', 0), { err: 'このファイルはもう開いていません。もう一度開いてください' });
  assert.deepEqual(await host.request('file_read_part', { id, at: -1 }), {
    err: 'invalid args `at` for command `file_read_part`: invalid value: integer `-1`, expected u64',
  });
  // A read from the end lets the file go.
  assert.equal((await read(id, size)).length, 0);
  assert.deepEqual(await read(id, 0), { err: 'このファイルはもう開いていません。もう一度開いてください' });

  // The next open replaces the file left open; refusals are those of a whole read.
  const second = (await host.request('file_open_document')).ok.parts;
  assert.deepEqual(second.size, 2);
  assert.ok((await read(second.id, 0)).equals(Buffer.from('{}')));
  assert.deepEqual(await host.request('file_open_document'), { err: 'ファイルが大きすぎます（5000001 バイト。上限 5000000）' });
  assert.match((await host.request('file_open_document')).err, /^リッチテキスト（RTF）のファイルです/);
  assert.deepEqual(await host.request('file_open_document'), { err: 'ファイルを読めません' });
  assert.ok((await read(second.id, 0)).equals(Buffer.from('{}')), 'a refused open leaves the earlier file as it was');

  // A file cut short while it is read is not taken as a shorter one.
  const shrinking = (await host.request('file_open_document')).ok.parts;
  await truncate(at('shrinks.sorumika.json'), PART + 2);
  assert.deepEqual(await read(shrinking.id, PART), { err: 'ファイルが読んでいるあいだに変わりました。もう一度開いてください' });
  await host.close();
});

test('file_open_text: a file the user may not read', { skip: process.getuid?.() === 0 && 'root reads every file' }, async () => {
  const dir = await tempDir();
  const file = path.join(dir, 'closed.txt');
  await writeFile(file, 'x');
  await chmod(file, 0o000);
  const host = await filesHost(dir, [file]);
  assert.deepEqual(await host.request('file_open_text'), { err: 'ファイルを読めません' });
  await host.close();
});

// ---- saving one file ----

// The folder's names, temporary files included.
const namesIn = async (dir) => (await readdir(dir)).sort();

test('file_save_text and file_save_bytes write exactly the bytes, a new file with the usual mode', async () => {
  const dir = await tempDir();
  const out = path.join(dir, 'out');
  await mkdir(out);
  const text = '\uFEFF一行目\r\n二行目\n';
  const bytes = Uint8Array.from({ length: 256 * 3 }, (_, i) => i % 256);
  const host = await filesHost(dir, [path.join(out, '原稿.txt'), path.join(out, '声.wav')]);
  assert.deepEqual(await host.request('file_save_text', { suggestedName: '原稿.txt', text }), { ok: true });
  assert.deepEqual(await host.request('file_save_bytes', { suggestedName: '声.wav', bodyBase64: b64(bytes) }), { ok: true });
  assert.equal(await readFile(path.join(out, '原稿.txt'), 'utf8'), text);
  assert.deepEqual(new Uint8Array(await readFile(path.join(out, '声.wav'))), bytes);
  for (const name of ['原稿.txt', '声.wav']) assert.equal(await modeOf(path.join(out, name)), newFileMode);
  assert.deepEqual(await namesIn(out), ['原稿.txt', '声.wav']);
  await host.close();
});

test('a save onto an existing file replaces it whole and keeps its mode; onto a link, the file it names', async () => {
  const dir = await tempDir();
  const kept = path.join(dir, 'private.txt');
  await writeFile(kept, 'old '.repeat(10_000));
  await chmod(kept, 0o600);
  const real = path.join(dir, 'real.txt');
  await writeFile(real, 'old');
  const link = path.join(dir, 'link.txt');
  await symlink('real.txt', link);
  const dangling = path.join(dir, 'dangling.txt');
  await symlink('made-by-save.txt', dangling);

  const host = await filesHost(dir, [kept, link, dangling]);
  for (let i = 0; i < 3; i++) assert.deepEqual(await host.request('file_save_text', { suggestedName: 'a.txt', text: `new ${i}` }), { ok: true });
  assert.equal(await readFile(kept, 'utf8'), 'new 0');
  assert.equal(await modeOf(kept), 0o600);
  assert.ok((await lstat(link)).isSymbolicLink(), 'the link stays a link');
  assert.equal(await readlink(link), 'real.txt');
  assert.equal(await readFile(real, 'utf8'), 'new 1');
  assert.equal(await readFile(path.join(dir, 'made-by-save.txt'), 'utf8'), 'new 2');
  assert.ok(!(await namesIn(dir)).some((n) => n.endsWith('.part')), 'no temporary file is left');
  await host.close();
});

test('a save that cannot be made answers its message and leaves what was there', async () => {
  const dir = await tempDir();
  const pipe = path.join(dir, 'pipe.txt');
  await mkfifo(pipe);
  const folder = path.join(dir, 'folder.txt');
  await mkdir(folder);
  const toPipe = path.join(dir, 'to-pipe.txt');
  await symlink('pipe.txt', toPipe);
  await symlink('loop-b', path.join(dir, 'loop-a'));
  await symlink('loop-a', path.join(dir, 'loop-b'));
  const rows = [
    [pipe, { err: '保存できませんでした' }],
    [path.join(dir, 'loop-a'), { err: '保存できませんでした' }],
    [toPipe, { err: '保存できませんでした' }],
    [folder, { err: '保存できませんでした' }],
    ['/dev/null', { err: '保存できませんでした' }],
    [path.join(dir, 'no-such-folder', 'a.txt'), { err: '保存できませんでした' }],
    [{ not_local: true }, { err: 'この場所には保存できません' }],
    [null, { ok: false }],
  ];
  const host = await filesHost(dir, rows.map(([answer]) => answer));
  for (const [answer, expected] of rows)
    assert.deepEqual(await host.request('file_save_text', { suggestedName: 'a.txt', text: 'x' }), expected, JSON.stringify(answer));
  assert.ok((await lstat(pipe)).isFIFO());
  assert.ok((await lstat(folder)).isDirectory());
  assert.ok((await lstat('/dev/null')).isCharacterDevice());
  assert.equal(await readlink(path.join(dir, 'loop-a')), 'loop-b');
  assert.ok(!(await namesIn(dir)).some((n) => n.endsWith('.part')), 'no temporary file is left');
  await host.close();
});

test('a broken Base64 body is refused before any dialog', async () => {
  const dir = await tempDir();
  const target = path.join(dir, 'a.wav');
  const broken = ['A', 'AAA', 'AA=A', 'AAA=A===', '====', 'AB==', 'AAB=', 'AA AA', 'AA\nA=', '****', 'QQ==QQ=='];
  const host = await filesHost(dir, [target]);
  for (const body of broken)
    assert.deepEqual(await host.request('file_save_bytes', { suggestedName: 'a.wav', bodyBase64: body }), { err: '保存するデータが壊れています' }, body);
  assert.deepEqual(await host.asked(), []);
  // The one answer is still there for the first body that decodes.
  assert.deepEqual(await host.request('file_save_bytes', { suggestedName: 'a.wav', bodyBase64: 'QQ==' }), { ok: true });
  assert.equal(await readFile(target, 'utf8'), 'A');
  await host.close();
});

// A small file system that fills up; null when this machine cannot mount one.
function smallDisk(dir, size) {
  const made = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', dir]);
  if (made.status !== 0) return null;
  return { unmount: () => spawnSync('umount', [dir]) };
}

test('a full disk: the old file stays whole, no temporary file is left, and a cut save of many files leaves no folder', async (t) => {
  const dir = await tempDir();
  const disk = path.join(dir, 'disk');
  await mkdir(disk);
  const mounted = smallDisk(disk, '256k');
  if (!mounted) return t.skip('cannot mount a tmpfs here');
  try {
    const old = path.join(disk, 'old.txt');
    const oldText = '古い原稿\n'.repeat(5_000);
    await writeFile(old, oldText);
    const big = 'あ'.repeat(200_000);
    const host = await filesHost(dir, [old, path.join(disk, 'new.wav'), disk]);
    assert.deepEqual(await host.request('file_save_text', { suggestedName: 'old.txt', text: big }), { err: '保存できませんでした' });
    assert.equal(await readFile(old, 'utf8'), oldText);
    assert.deepEqual(await host.request('file_save_bytes', { suggestedName: 'new.wav', bodyBase64: b64(Buffer.alloc(400_000, 7)) }), { err: '保存できませんでした' });
    assert.deepEqual(await namesIn(disk), ['old.txt']);

    const files = [
      { name: 'small.txt', body_base64: b64(Buffer.from('ok')) },
      { name: 'big.wav', body_base64: b64(Buffer.alloc(400_000, 1)) },
      { name: 'after.txt', body_base64: b64(Buffer.from('never')) },
    ];
    assert.deepEqual(await host.request('file_save_many', { folder: '出力', files }), { err: '保存できませんでした' });
    assert.deepEqual(await namesIn(disk), ['old.txt'], 'the cut file, the one before it and the new folder are removed');
    assert.equal(await readFile(old, 'utf8'), oldText);
    await host.close();
  } finally {
    mounted.unmount();
  }
});

// ---- saving many files ----

const named = (name, text) => ({ name, body_base64: b64(Buffer.from(text)) });

test('file_save_many writes every file new into a new folder and answers its name', async () => {
  const dir = await tempDir();
  const files = [named('01_一章.wav', 'one'), named('  script.csv  ', 'two'), named('../escape.txt', 'three'), named('a/b', 'four')];
  const host = await filesHost(dir, [dir, dir, dir]);
  assert.deepEqual(await host.request('file_save_many', { folder: '原稿_台詞', files }), { ok: '原稿_台詞' });
  const made = path.join(dir, '原稿_台詞');
  assert.deepEqual(await namesIn(made), ['01_一章.wav', '_escape.txt', 'a_b', 'script.csv']);
  assert.equal(await readFile(path.join(made, '_escape.txt'), 'utf8'), 'three');
  assert.equal(await modeOf(path.join(made, 'script.csv')), newFileMode);
  assert.equal(await modeOf(made), 0o777 & ~process.umask());
  // The same name again, twice: the numbered forms.
  assert.deepEqual(await host.request('file_save_many', { folder: '原稿_台詞', files }), { ok: '原稿_台詞 (2)' });
  assert.deepEqual(await host.request('file_save_many', { folder: '../up', files }), { ok: '_up' });
  assert.ok(existsSync(path.join(dir, '_up', 'script.csv')));
  await host.close();
});

test('file_save_many: numbering, limits, duplicates, cancel and choices that are not folders', async () => {
  const dir = await tempDir();
  for (const name of ['out', 'out (2)', 'full', ...Array.from({ length: 99 }, (_, i) => `full (${i + 2})`)]) await mkdir(path.join(dir, name));
  const one = [named('a.txt', 'a')];
  const many = (n) => Array.from({ length: n }, (_, i) => named(`${i}.txt`, `${i}`));
  const rows = [
    ['out', one, dir, { ok: 'out (3)' }],
    ['full', one, dir, { err: 'フォルダを作れませんでした（同じ名前が多すぎます）' }],
    ['dup', [named('a.wav', '1'), named('a.wav ', '2')], dir, { err: '同じ名前のファイルが 2 つあります' }],
    ['dots', [named('', '1'), named('...', '2')], dir, { err: '同じ名前のファイルが 2 つあります' }],
    ['none', [], dir, { err: '保存するファイルは 1〜500 個です' }],
    ['too-many', many(501), dir, { err: '保存するファイルは 1〜500 個です' }],
    ['five-hundred', many(500), dir, { ok: 'five-hundred' }],
    ['nowhere', one, path.join(dir, 'missing'), { err: 'フォルダを作れませんでした' }],
    ['x', one, { not_local: true }, { err: 'このフォルダには保存できません' }],
    ['x', one, null, { ok: null }],
  ];
  const host = await filesHost(dir, rows.map(([, , answer]) => answer));
  for (const [folder, files, answer, expected] of rows)
    assert.deepEqual(await host.request('file_save_many', { folder, files }), expected, `${folder} ${JSON.stringify(answer)}`);
  const names = await namesIn(dir);
  for (const refused of ['dup', 'dots', 'none', 'too-many', 'full (101)', 'x']) assert.ok(!names.includes(refused), refused);
  assert.equal((await namesIn(path.join(dir, 'five-hundred'))).length, 500);
  assert.equal(await readFile(path.join(dir, 'five-hundred', '499.txt'), 'utf8'), '499');
  assert.equal((await host.asked()).length, rows.length, 'every check but the Base64 comes after the dialog');
  await host.close();
});

test('file_save_many: a broken body is refused before the dialog; nothing is written through a link', async () => {
  const dir = await tempDir();
  const outside = path.join(dir, 'outside');
  await mkdir(outside);
  await symlink(outside, path.join(dir, 'linked'));
  const host = await filesHost(dir, [dir]);
  assert.deepEqual(await host.request('file_save_many', { folder: 'f', files: [named('a', 'a'), { name: 'b', body_base64: 'Y' }] }), { err: '保存するデータが壊れています' });
  assert.deepEqual(await host.asked(), []);
  // A link with the wished name counts as taken: the folder is made beside it, never through it.
  assert.deepEqual(await host.request('file_save_many', { folder: 'linked', files: [named('a', 'a')] }), { ok: 'linked (2)' });
  assert.deepEqual(await namesIn(outside), []);
  await host.close();
});

// ---- dialogs and other calls ----

test('an open dialog holds no other call: saves and reads answer while dialogs wait', async () => {
  const dir = await tempDir();
  const gate = path.join(dir, 'gate');
  const file = path.join(dir, 'a.txt');
  await writeFile(file, 'a');
  const held = 3;
  const host = await filesHost(dir, [
    ...Array.from({ length: held }, () => ({ wait_for: gate, path: null })),
    path.join(dir, 'saved.txt'),
    file,
  ]);
  const waiting = [];
  for (let i = 0; i < held; i++) {
    waiting.push(host.request(['file_open_text', 'file_save_text', 'file_save_many'][i % 3], [{}, { suggestedName: 'x.txt', text: 'x' }, { folder: 'f', files: [named('a', 'a')] }][i % 3]));
    // Each dialog takes its answer in turn: wait until this one has asked.
    while ((await host.asked()).length <= i && host.child.exitCode === null) await sleep(5);
  }
  assert.deepEqual(await host.request('app_version'), { ok: '0.2.0' });
  assert.deepEqual(await host.request('file_save_text', { suggestedName: 'saved.txt', text: 'saved' }), { ok: true });
  assert.deepEqual(await host.request('file_open_text'), { ok: { name: 'a.txt', text: 'a', legacy_base64: null } });
  assert.equal(host.replies.length, 3, 'the held dialogs have not answered');
  await writeFile(gate, '');
  assert.deepEqual(await Promise.all(waiting), [{ ok: null }, { ok: false }, { ok: null }]);
  await host.close();
});
