// settings_get / settings_set through the headless host: the stored record is the validated,
// normalized one; a refused record changes nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { startHost, tempDir } from '../lib/host.mjs';

const sent = {
  api_url: 'HTTPS://Reading.Example.COM/',
  voicevox_url: 'http://127.0.0.1:50021/',
  dictionary: 'modern',
  mecab_path: '  /usr/bin/mecab ',
  unidic_dir: '   ',
  script: null,
  unknown_key: 'dropped',
};
const stored = {
  api_url: 'https://reading.example.com',
  voicevox_url: 'http://127.0.0.1:50021',
  dictionary: 'modern',
  mecab_path: '/usr/bin/mecab',
  unidic_dir: null,
  script: null,
};

test('settings_set stores the normalized record, answers it, and a new run reads it back', async () => {
  const config = path.join(await tempDir(), 'config');
  const host = startHost({ configDir: config });
  assert.deepEqual(await host.request('settings_set', { settings: sent }), { ok: stored });
  assert.deepEqual(await host.request('settings_get'), { ok: stored });
  await host.close();

  const text = await readFile(path.join(config, 'settings.json'), 'utf8');
  assert.equal(text, JSON.stringify(stored, null, 2));
  assert.deepEqual(await readdir(config), ['settings.json'], 'no temporary file is left');

  const again = startHost({ configDir: config });
  assert.deepEqual(await again.request('settings_get'), { ok: stored });
  await again.close();
});

test('a refused record answers its message and changes neither the record nor the file', async () => {
  const config = path.join(await tempDir(), 'config');
  const host = startHost({ configDir: config });
  await host.request('settings_set', { settings: sent });
  const before = await readFile(path.join(config, 'settings.json'), 'utf8');
  const rows = [
    [{ ...stored, api_url: 'http://reading.example.com' }, { err: 'api_url: the scheme must be https' }],
    [{ ...stored, voicevox_url: 'http://127.0.0.1:50021/engine' },
      { err: 'voicevox_url: give only scheme, host and port (no path or query)' }],
    [{ ...stored, mecab_path: '/usr/bin/MeCab' },
      { err: 'mecab_path: give the absolute path of the mecab program (its name must be mecab)' }],
    [{ ...stored, unidic_dir: 'unidic' }, { err: 'unidic_dir: give an absolute path' }],
  ];
  for (const [settings, expected] of rows)
    assert.deepEqual(await host.request('settings_set', { settings }), expected, JSON.stringify(settings));

  const unreadable = await host.request('settings_set', { settings: { voicevox_url: stored.voicevox_url } });
  assert.match(unreadable.err, /^invalid args `settings` for command `settings_set`: .*api_url/);

  assert.deepEqual(await host.request('settings_get'), { ok: stored });
  await host.close();
  assert.equal(await readFile(path.join(config, 'settings.json'), 'utf8'), before);
});
