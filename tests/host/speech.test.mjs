// The page's engine client and synthesis run through the real relay of the headless host
// against the stand-in engine: the engine's answers checked against its published API
// description, the requests of a three-line text, the texts the page shows for an engine
// error and an engine that is down, and an audible WAV kept for a person to listen to.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { start as startEngine } from '../peers/voicevox.mjs';
import { closedPort } from '../peers/peer.mjs';
import { bodyText, hostWithPeers, relay } from '../peers/host_setup.mjs';
import { hostBridge, pageModules } from '../lib/page-code.mjs';
import { schemaProblems } from '../lib/schema-check.mjs';

const openapi = JSON.parse(readFileSync(path.resolve('..', 'shared', 'peers', 'voicevox', 'openapi.json'), 'utf8'));
const corpus = readFileSync(path.resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
const opening = corpus.split('\n').filter((line) => line.startsWith('　吾輩') || line.startsWith('　どこで')).slice(0, 2);
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const artifacts = path.join(process.env.SORUMIKA_BUILD ?? 'build', 'test-artifacts');

let engine;
let host;
let page;

before(async () => {
  engine = await startEngine({ audio: 'tone' });
  host = await hostWithPeers({ engine });
  page = await pageModules(['core/speech/synthesize', 'core/speech/voicevox-client', 'core/speech/wav', 'core/check/relay-fetch', 'core/base/error-message']);
});
after(async () => {
  await host.close();
  await engine.close();
});
beforeEach(() => engine.clear());

const client = () => new page.VoicevoxClient({ baseUrl: 'https://voicevox.invalid', fetch: page.relayFetch(hostBridge(host), 'voicevox') });
// Trimmed lines cut every 150 code units: the units the orchestration needs here.
const splitForSpeech = (text, max) => {
  const line = text.trim();
  const units = [];
  for (let at = 0; at < line.length; at += max) units.push(line.slice(at, at + max));
  return units;
};
const responseSchema = (route, method = 'post') => openapi.paths[route][method].responses['200'].content['application/json'].schema;

// Python's wave module reads the file: [channels, rate, sample width, frames, peak sample].
function readWithPython(bytes) {
  const script = `
import sys, wave, array
w = wave.open(sys.stdin.buffer)
frames = w.readframes(w.getnframes())
samples = array.array('h', frames)
print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes(), max([abs(s) for s in samples] or [0]))
`;
  return execFileSync(python, ['-c', script], { input: bytes }).toString().trim().split(' ').map(Number);
}

test("the engine's answers through the relay fit the published API description", async () => {
  const speakers = await relay(host, 'voicevox', 'GET', '/speakers');
  const list = JSON.parse(bodyText(speakers.ok));
  assert.deepEqual(schemaProblems(openapi, responseSchema('/speakers', 'get'), list), []);
  assert.ok(list.length >= 3);
  assert.ok(list.some((s) => s.name.includes(' ')) && list.some((s) => !s.name.includes(' ')));
  assert.ok(list.some((s) => s.styles.length > 1));

  for (const [speaker, rate] of [['3', 24000], ['51', 44100]]) {
    const query = await relay(host, 'voicevox', 'POST', '/audio_query', { query: [['speaker', speaker], ['text', opening[0]]] });
    const body = JSON.parse(bodyText(query.ok));
    assert.deepEqual(schemaProblems(openapi, responseSchema('/audio_query'), body), []);
    assert.equal(body.outputSamplingRate, rate);
    const phrases = await relay(host, 'voicevox', 'POST', '/accent_phrases', { query: [['speaker', speaker], ['text', opening[0]]] });
    assert.deepEqual(schemaProblems(openapi, responseSchema('/accent_phrases'), JSON.parse(bodyText(phrases.ok))), []);
    assert.deepEqual(JSON.parse(bodyText(phrases.ok)), body.accent_phrases);
  }
});

test('a synthesized WAV is as long as its moras say, at the asked rate and channels, exactly scaled by speed', async () => {
  const asked = await relay(host, 'voicevox', 'POST', '/audio_query', { query: [['speaker', '3'], ['text', opening[0]]] });
  const base = JSON.parse(bodyText(asked.ok));
  for (const change of [{}, { speedScale: 2 }, { speedScale: 0.5, outputSamplingRate: 44100 }, { outputStereo: true, outputSamplingRate: 16000 }]) {
    const query = { ...base, ...change };
    const answer = await relay(host, 'voicevox', 'POST', '/synthesis', { query: [['speaker', '3']], body: JSON.stringify(query) });
    assert.equal(answer.ok.status, 200);
    assert.equal(answer.ok.content_type, 'audio/wav');
    const [channels, rate, width, frames] = readWithPython(Buffer.from(answer.ok.body_base64, 'base64'));
    assert.deepEqual([channels, rate, width], [query.outputStereo ? 2 : 1, query.outputSamplingRate, 2]);
    assert.equal(frames, moraFrames(query));
  }
});

// The length the moras give: pre and post lengths, every consonant and vowel and every pause,
// over the speed, at the rate.
function moraFrames(query) {
  let seconds = query.prePhonemeLength + query.postPhonemeLength;
  for (const phrase of query.accent_phrases) {
    for (const mora of phrase.moras) seconds += (mora.consonant_length ?? 0) + mora.vowel_length;
    if (phrase.pause_mora) seconds += phrase.pause_mora.vowel_length;
  }
  return Math.round((seconds / query.speedScale) * query.outputSamplingRate);
}

test('a three-line text is read unit by unit through the relay, one request at a time', async () => {
  const lines = ['吾輩は猫である。', '名前はまだ無い。', 'どこで生れたかとんと見当がつかぬ。'];
  let underWay = 0;
  let mostAtOnce = 0;
  const bridge = hostBridge(host);
  const counting = {
    async http(req) {
      mostAtOnce = Math.max(mostAtOnce, ++underWay);
      try {
        return await bridge.http(req);
      } finally {
        underWay -= 1;
      }
    },
  };
  const engineClient = new page.VoicevoxClient({ baseUrl: 'https://voicevox.invalid', fetch: page.relayFetch(counting, 'voicevox') });
  const cache = new Map();
  const result = await page.synthesize(lines.join('\n'), { engine: engineClient, speaker: 2, query: { speedScale: 1.1, volumeScale: 0.9 }, cache }, { splitForSpeech });
  const seen = engine.received();
  assert.deepEqual(
    seen.map((r) => r.target),
    lines.flatMap((line) => [`/audio_query?speaker=2&text=${encodeURIComponent(line)}`, '/synthesis?speaker=2']),
  );
  assert.ok(seen.every((r) => r.method === 'POST'));
  for (const r of seen.filter((r) => r.path === '/synthesis')) {
    assert.equal(r.headers['content-type'], 'application/json');
    assert.equal(r.json().speedScale, 1.1);
    assert.equal(r.json().volumeScale, 0.9);
  }
  assert.equal(mostAtOnce, 1);
  assert.deepEqual(result.lines.map((l) => l.line), [0, 1, 2]);

  // The same text again: everything from the cache, nothing sent.
  engine.clear();
  const again = await page.synthesize(lines.join('\n'), { engine: engineClient, speaker: 2, query: { speedScale: 1.1, volumeScale: 0.9 }, cache }, { splitForSpeech });
  assert.deepEqual(engine.received(), []);
  assert.equal(again.reused, 3);
  assert.ok(Buffer.from(again.wav).equals(Buffer.from(result.wav)));
});

test('an engine error and an engine that is down reach the page as the texts it shows', async () => {
  engine.fault({ kind: 'status', status: 500, route: 'POST /synthesis' });
  const failed = await page.synthesize('吾輩は猫である。', { engine: client() }, { splitForSpeech }).catch((e) => e);
  assert.equal(failed.name, 'VoicevoxError');
  assert.equal(page.errorMessage(failed), 'VOICEVOX /synthesis returned 500');

  const { ok: settings } = await host.request('settings_get');
  await host.request('settings_set', { settings: { ...settings, voicevox_url: `http://127.0.0.1:${await closedPort()}` } });
  try {
    const down = await page.synthesize('吾輩は猫である。', { engine: client() }, { splitForSpeech }).catch((e) => e);
    assert.deepEqual(down, { kind: 'network', message: '/audio_query could not be reached' });
    assert.equal(page.errorMessage(down), 'つながりません: /audio_query could not be reached');
  } finally {
    await host.request('settings_set', { settings });
  }
});

test('audible speech: the opening of a corpus novel, kept as a test artifact', { skip: !hasEspeak() && 'espeak-ng is not installed' }, async () => {
  engine.setAudio('speech');
  try {
    const result = await page.synthesize(opening.join('\n'), { engine: client(), speaker: 3, gaps: { same: 0.4, change: 0.4, blank: 0.8 } }, { splitForSpeech });
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, 'speech-audible.wav'), result.wav);
    const [channels, rate, , frames, peak] = readWithPython(Buffer.from(result.wav));
    assert.deepEqual([channels, rate], [1, 24000]);
    assert.equal(frames / rate, page.wavSeconds(result.wav));
    assert.ok(peak > 1000, `the speech is audible (peak ${peak})`);
  } finally {
    engine.setAudio('tone');
  }
});

function hasEspeak() {
  try {
    execFileSync('espeak-ng', ['--version']);
    return true;
  } catch {
    return false;
  }
}
