// Synthesis benchmark: the page's `synthesize` reading a 20,000-character corpus text through
// the program's relay (the headless test host) against the instant stand-in engine (silent
// WAVs of the exact length), against a plain loop that makes the same relayed requests in
// the same run and does nothing else. The difference is the page's own work per unit: cache
// keys, query merge, WAV checks, timings and the final join.
// Also shown: the same plain loop talking to the engine directly from Node, without relay.
// Needs a built test host: run it through bench/synthesis.sh.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { start as startVoicevox } from '../tests/peers/voicevox.mjs';
import { hostWithPeers, relay } from '../tests/peers/host_setup.mjs';
import { hostBridge, pageModules } from '../tests/lib/page-code.mjs';

const LENGTH = 20000;
const ROUNDS = 3;

// The novel's body without the notation: ruby, its bar and the editor's notes.
const source = readFileSync(path.resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
const body = source.slice(source.indexOf('　吾輩'));
const text = body.replace(/《[^》]*》|｜|［＃[^］]*］/gu, '').slice(0, LENGTH);

// Trimmed lines cut every 150 code units, the longest speech unit.
const splitForSpeech = (line, max) => {
  const trimmed = line.trim();
  const units = [];
  for (let at = 0; at < trimmed.length; at += max) units.push(trimmed.slice(at, at + max));
  return units;
};
const unitTexts = text.split('\n').flatMap((line) => splitForSpeech(line, 150));

const engine = await startVoicevox({ audio: 'silence' });
const host = await hostWithPeers({ engine });
const page = await pageModules(['core/speech/synthesize', 'core/speech/voicevox-client', 'core/check/relay-fetch', 'core/base/base64']);
const client = new page.VoicevoxClient({ baseUrl: 'https://voicevox.invalid', fetch: page.relayFetch(hostBridge(host), 'voicevox') });

async function timed(fn) {
  const start = performance.now();
  const value = await fn();
  return { ms: performance.now() - start, value };
}

const viaPage = () => page.synthesize(text, { engine: client, speaker: 3 }, { splitForSpeech });

async function relayLoop() {
  let bytes = 0;
  for (const unit of unitTexts) {
    const query = await relay(host, 'voicevox', 'POST', '/audio_query', { query: [['speaker', '3'], ['text', unit]] });
    const body = Buffer.from(query.ok.body_base64, 'base64').toString('utf8');
    const wav = await relay(host, 'voicevox', 'POST', '/synthesis', { query: [['speaker', '3']], body });
    if (wav.ok?.status !== 200) throw new Error(`synthesis failed: ${JSON.stringify(wav)}`);
    bytes += wav.ok.body_base64.length;
  }
  return bytes;
}

async function directLoop() {
  for (const unit of unitTexts) {
    const query = await fetch(`${engine.url}/audio_query?speaker=3&text=${encodeURIComponent(unit)}`, { method: 'POST' });
    const wav = await fetch(`${engine.url}/synthesis?speaker=3`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: await query.text(),
    });
    await wav.arrayBuffer();
  }
}

try {
  await viaPage(); // warm up the host, the stand-in and the JIT once
  const best = { page: Infinity, loop: Infinity, direct: Infinity };
  let units = 0;
  let seconds = 0;
  let base64Chars = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const mine = await timed(viaPage);
    units = mine.value.units;
    seconds = mine.value.lines.at(-1).start + mine.value.lines.at(-1).seconds;
    best.page = Math.min(best.page, mine.ms);
    const loop = await timed(relayLoop);
    base64Chars = loop.value;
    best.loop = Math.min(best.loop, loop.ms);
    best.direct = Math.min(best.direct, (await timed(directLoop)).ms);
  }
  if (units !== unitTexts.length) throw new Error(`the page read ${units} units, the loop ${unitTexts.length}`);
  const perUnit = (ms) => (ms / units).toFixed(3);
  console.log(`text: ${text.length} code units of wagahaiwa_nekodearu, ${units} speech units, ${seconds.toFixed(0)} s of audio`);
  console.log(`best of ${ROUNDS} rounds, each: audio query + synthesis per unit, one request at a time`);
  console.log(`page synthesize through the relay : ${best.page.toFixed(0).padStart(6)} ms  ${(units / (best.page / 1000)).toFixed(0).padStart(5)} units/s  ${perUnit(best.page)} ms/unit`);
  console.log(`plain loop through the relay      : ${best.loop.toFixed(0).padStart(6)} ms  ${(units / (best.loop / 1000)).toFixed(0).padStart(5)} units/s  ${perUnit(best.loop)} ms/unit`);
  console.log(`plain loop, Node to engine direct : ${best.direct.toFixed(0).padStart(6)} ms  ${(units / (best.direct / 1000)).toFixed(0).padStart(5)} units/s  ${perUnit(best.direct)} ms/unit`);
  console.log(`page overhead per unit: ${((best.page - best.loop) / units).toFixed(3)} ms`);
  // The page decodes every answer from Base64; Node has no native Uint8Array.fromBase64, so
  // here it goes through atob, which the web view runs natively.
  const sample = (await relay(host, 'voicevox', 'POST', '/synthesis', {
    query: [['speaker', '3']],
    body: Buffer.from((await relay(host, 'voicevox', 'POST', '/audio_query', { query: [['speaker', '3'], ['text', unitTexts[1]]] })).ok.body_base64, 'base64').toString('utf8'),
  })).ok.body_base64;
  const decode = await timed(async () => {
    for (let i = 0; i < units; i += 1) page.fromBase64(sample);
  });
  // Scaled from this sample to all the answers of a run.
  const decodeMs = (decode.ms / (units * sample.length)) * base64Chars;
  console.log(`  of which Base64 decoding of the answers (${((base64Chars * 0.75) / 1e6).toFixed(0)} MB): ${(decodeMs / units).toFixed(3)} ms`);
  console.log(`ratio page / plain relayed loop: ${(best.page / best.loop).toFixed(2)} (goal <= 1.5)`);
  console.log(`ratio without the Base64 decoding (native in the web view): ${((best.page - decodeMs) / best.loop).toFixed(2)}`);
} finally {
  await host.close();
  await engine.close();
}
