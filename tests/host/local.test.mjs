// analyze_local through the headless host: argument reading, the settings it reads at each
// call, the answer's shape with Debian's MeCab and UniDic, and the scaled time-out of a
// stand-in MeCab that never ends, which stalls no other call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startHost, tempDir } from '../lib/host.mjs';

// A failed assertion must not leave the host waiting for input.
function withHost(options, body) {
  return async () => {
    const host = startHost(options);
    try {
      await body(host);
    } finally {
      assert.equal((await host.close()).code, 0);
    }
  };
}

const MECAB = '/usr/bin/mecab';
const UNIDIC = '/var/lib/mecab/dic/unidic';
const NO_FOLDER = '辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください）';

async function useAnalyzer(host, mecab_path, unidic_dir) {
  const { ok: settings } = await host.request('settings_get');
  const answer = await host.request('settings_set', { settings: { ...settings, mecab_path, unidic_dir } });
  assert.ok('ok' in answer, JSON.stringify(answer));
}

test('the text argument is read before the settings are looked at',
  withHost({ configDir: await tempDir() }, async (host) => {
  const invalid = (message) => ({ err: `invalid args \`text\` for command \`analyze_local\`: ${message}` });
  const rows = [
    [{}, { err: 'command analyze_local missing required key text' }],
    [{ Text: '東京' }, { err: 'command analyze_local missing required key text' }],
    [{ text: null }, invalid('invalid type: null, expected a string')],
    [{ text: 5 }, invalid('invalid type: integer `5`, expected a string')],
    [{ text: ['東京'] }, invalid('invalid type: sequence, expected a string')],
    [{ text: { t: '東京' } }, invalid('invalid type: map, expected a string')],
    [{ text: '東京' }, { err: NO_FOLDER }],
  ];
  for (const [args, expected] of rows)
    assert.deepEqual(await host.request('analyze_local', args), expected, JSON.stringify(args));
}));

test('the answer is the token list with UTF-16 offsets into the text as the page holds it',
  withHost({ configDir: await tempDir() }, async (host) => {
  await useAnalyzer(host, MECAB, UNIDIC);
  const text = '吾輩は猫である。\n𠮷野家で\u3000食べた 😀';
  const { ok: tokens } = await host.request('analyze_local', { text, extra: 'ignored' });
  assert.ok(Array.isArray(tokens) && tokens.length > 5);
  assert.deepEqual(tokens[0], { surface: '吾輩', pron: 'ワガハイ', form: 'ワガハイ', pos: '代名詞', begin: 0, end: 2 });
  let at = 0;
  for (const token of tokens) {
    assert.deepEqual(Object.keys(token), ['surface', 'pron', 'form', 'pos', 'begin', 'end']);
    assert.equal(text.slice(token.begin, token.end), token.surface);
    assert.match(text.slice(at, token.begin), /^\s*$/u);
    at = token.end;
  }
  assert.equal(at, text.length);
  assert.deepEqual(tokens.find((t) => t.surface === '😀'), {
    surface: '😀', pron: null, form: null, pos: 'UNK', begin: text.length - 2, end: text.length,
  });

  const tooLong = 'あ'.repeat(199999) + '𠮷𠮷';
  assert.deepEqual(await host.request('analyze_local', { text: tooLong }), {
    err: '原稿が長すぎます（200001 字。上限 200000 字）',
  });
}));

const dir = await tempDir();
const fake = path.join(dir, 'bin', 'mecab');
await mkdir(path.dirname(fake));
const started = path.join(dir, 'started');
// It notes each start, so the test knows every stalled call has read its paths.
await writeFile(fake, `#!/bin/sh\necho started >> '${started}'\nexec sleep 60\n`);
await chmod(fake, 0o755);

test('a MeCab that never ends is killed at the scaled time-out while other calls answer',
  withHost({ configDir: path.join(dir, 'config'), args: ['--time-scale', '0.2'] }, async (host) => {
  const order = [];
  const settle = (name, promise) => promise.then((answer) => (order.push(name), answer));

  // 6 s: long enough for Debian's MeCab on a busy machine, short enough to wait for.
  await useAnalyzer(host, fake, UNIDIC);
  const stalled = [1, 2, 3].map((i) => settle(`stalled ${i}`, host.request('analyze_local', { text: '東京' })));
  const startsOf = () => readFile(started, 'utf8').then((t) => t.split('\n').length - 1, () => 0);
  while ((await startsOf()) < 3) await new Promise((resolve) => setTimeout(resolve, 20));
  // The paths are read at the start of each call: this one uses Debian's MeCab.
  await useAnalyzer(host, MECAB, UNIDIC);
  const real = settle('real', host.request('analyze_local', { text: '東京' }));
  const version = settle('version', host.request('app_version'));

  assert.deepEqual((await real).ok.map((t) => t.surface), ['東京']);
  assert.ok('ok' in (await version));
  for (const answer of await Promise.all(stalled))
    assert.deepEqual(answer, { err: 'MeCab が 6 秒で終わりませんでした' });
  assert.deepEqual(order.slice(0, 2).sort(), ['real', 'version']);
}));
