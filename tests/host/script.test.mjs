// Script mode through the real relay of the headless host against the stand-in engine: every
// unit reaches the engine with its line's style id, speed and the one output format, the pauses
// between lines are silence of the asked length in the WAV, and the second reader's probes go
// out once and never again on the next check.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { start as startEngine } from '../peers/voicevox.mjs';
import { bodyText, hostWithPeers, relay } from '../peers/host_setup.mjs';
import { hostBridge, pageModules } from '../lib/page-code.mjs';

let engine;
let host;
let page;
let speakers;

before(async () => {
  engine = await startEngine({ audio: 'tone' });
  host = await hostWithPeers({ engine });
  page = await pageModules(['core/speech/cast-edit', 'core/speech/synthesize', 'core/speech/script-format', 'core/speech/second-reader', 'core/speech/voicevox-client', 'core/speech/wav', 'core/check/relay-fetch']);
  speakers = JSON.parse(bodyText((await relay(host, 'voicevox', 'GET', '/speakers')).ok));
});
after(async () => {
  await host.close();
  await engine.close();
});
beforeEach(() => engine.clear());

const client = () => new page.VoicevoxClient({ baseUrl: 'https://voicevox.invalid', fetch: page.relayFetch(hostBridge(host), 'voicevox') });
const splitForSpeech = (text, max) => {
  const line = text.trim();
  const units = [];
  for (let at = 0; at < line.length; at += max) units.push(line.slice(at, at + max));
  return units;
};
const silentRun = (samples, from, to) => {
  for (let i = from; i < to; i++) if (samples[i] !== 0) return false;
  return true;
};

test('each script line reaches the engine with its voice, speed and the one output format; pauses are silence in the WAV', async () => {
  const spaced = speakers.find((s) => s.name.includes(' '));
  const plain = speakers.find((s) => !s.name.includes(' ') && s !== spaced);
  const other = speakers.find((s) => s !== spaced && s !== plain);
  const chosen = other.styles.at(-1);
  // A name written without the engine speaker's space, a name with a chosen style and settings,
  // a name without any voice, and a narrator line.
  const text = [
    `${spaced.name.replace(/\s/g, '')}：吾輩は猫である。`,
    `【主人】名前はまだ無い。`,
    '',
    `${spaced.name.replace(/\s/g, '')}：どこで生れたか。`,
    '地の文です。',
    `知らない人：とんと見当がつかぬ。`,
  ].join('\n');
  const script = {
    on: true,
    cast: [{ name: '主人', speaker: chosen.id, query: { speedScale: 1.5, pitchScale: 0.1 } }],
    unnamed: 'narrator',
    gaps: { same: 0.3, change: 0.6, blank: 1 },
  };
  const narrator = plain.styles[0].id;
  const { opts, note } = page.scriptSynthOptionsOf({ script, text, speakers, speaker: narrator, speed: 0.8 });
  assert.equal(note, '・声が決まっていない名前が 1 つあります（知らない人。語り手の声で読みました）');

  const spoken = page.blankNames(text);
  const result = await page.synthesize(spoken, { engine: client(), speaker: narrator, query: { speedScale: 0.8 }, ...opts }, { splitForSpeech });

  const expected = [
    [spaced.styles[0].id, 0.8],
    [chosen.id, 1.2],
    [spaced.styles[0].id, 0.8],
    [narrator, 0.8],
    [narrator, 0.8],
  ];
  const synths = engine.received().filter((r) => r.path === '/synthesis');
  assert.deepEqual(
    synths.map((r) => Number(new URLSearchParams(r.target.split('?')[1]).get('speaker'))),
    expected.map(([speaker]) => speaker),
  );
  synths.forEach((r, i) => assert.ok(Math.abs(r.json().speedScale - expected[i][1]) < 1e-9, `speedScale of unit ${i}: ${r.json().speedScale}`));
  for (const r of synths) assert.deepEqual([r.json().outputSamplingRate, r.json().outputStereo], [24000, false]);
  assert.equal(synths[1].json().pitchScale, 0.1);
  // The names were never read aloud.
  const asked = engine.received().filter((r) => r.path === '/audio_query').map((r) => new URLSearchParams(r.target.split('?')[1]).get('text'));
  assert.deepEqual(asked, ['吾輩は猫である。', '名前はまだ無い。', 'どこで生れたか。', '地の文です。', 'とんと見当がつかぬ。']);

  // One format across voices; each pause is silence of the gap's length (plus one blank line).
  const wav = page.parseWav(result.wav);
  const fmt = new DataView(wav.fmt.buffer, wav.fmt.byteOffset, wav.fmt.byteLength);
  assert.deepEqual([fmt.getUint16(2, true), fmt.getUint32(4, true), fmt.getUint16(14, true)], [1, 24000, 16]);
  const samples = new Int16Array(wav.data.buffer.slice(wav.data.byteOffset, wav.data.byteOffset + wav.data.byteLength));
  const lines = result.lines;
  assert.deepEqual(lines.map((l) => l.line), [0, 1, 3, 4, 5]);
  const pauses = [0.6, 0.6 + 1, 0.6, 0.6];
  lines.slice(1).forEach((line, i) => {
    const previous = lines[i];
    const gap = line.start - (previous.start + previous.seconds);
    assert.ok(Math.abs(gap - pauses[i]) < 1 / 24000 + 1e-9, `pause ${i}: ${gap} s against ${pauses[i]} s`);
    const from = Math.ceil((previous.start + previous.seconds) * 24000);
    const to = Math.floor(line.start * 24000);
    assert.ok(to - from > 0.5 * 24000 && silentRun(samples, from, to), `pause ${i} is silence`);
  });
  // Each line WAV keeps the voice it was read with.
  assert.deepEqual(result.lineWavs.map((l) => l.voice.speaker), expected.map(([speaker]) => speaker));
});

test("a check's probe texts go to the engine through the relay, and the next check asks nothing", async () => {
  const text = '今日は山へ行く。';
  const tokens = [
    { index: 0, begin: 0, end: 2, surface: '今日', reading: 'きょう', reading_raw: 'キョウ', pos: ['名詞'], dictionary_form: '今日', is_oov: false },
    { index: 1, begin: 2, end: 3, surface: 'は', reading: 'は', reading_raw: 'ハ', pos: ['助詞'], dictionary_form: 'は', is_oov: false },
    { index: 2, begin: 3, end: 4, surface: '山', reading: 'やま', reading_raw: 'ヤマ', pos: ['名詞'], dictionary_form: '山', is_oov: false },
    { index: 3, begin: 4, end: 5, surface: 'へ', reading: 'へ', reading_raw: 'ヘ', pos: ['助詞'], dictionary_form: 'へ', is_oov: false },
    { index: 4, begin: 5, end: 7, surface: '行く', reading: 'いく', reading_raw: 'イク', pos: ['動詞'], dictionary_form: '行く', is_oov: false },
  ];
  const heard = new Map();
  const run = { engine: client(), speaker: 3, heard };
  const first = await page.secondReading(text, tokens, [], run);
  assert.equal(first.engineOk, true);
  const probes = engine.received().filter((r) => r.path === '/accent_phrases').map((r) => new URLSearchParams(r.target.split('?')[1]).get('text'));
  // は and へ are read わ and え, so they never serve as context: each word goes alone.
  assert.deepEqual(probes, ['今日', '山', '行く']);
  engine.clear();
  const second = await page.secondReading(text, tokens, [], run);
  assert.deepEqual(engine.received(), []);
  assert.deepEqual(second, first);
});
