// Script-mode benchmark, two parts, each against a baseline measured in the same run through
// the program's relay (the headless test host) and the instant stand-in engine:
// 1. Script-mode synthesis (a voice per line, the output format merged into every query, the
//    pauses, one WAV kept per line) of lines of twenty speech units each, against the same
//    text synthesized outside script mode.
// 2. The second reader over the novel's opening: its probes per second against as many plain
//    relayed /accent_phrases requests with the same texts; then a second check of the same text,
//    which must send nothing.
// Needs a built test host: run it through bench/script.sh.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { start as startVoicevox } from '../tests/peers/voicevox.mjs';
import { hostWithPeers, relay } from '../tests/peers/host_setup.mjs';
import { hostBridge, pageModules } from '../tests/lib/page-code.mjs';

const ROUNDS = 3;
const LINES = 8;
const UNITS_A_LINE = 20;
const PROBE_TEXT_LENGTH = 6000;

const source = readFileSync(path.resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
const body = source.slice(source.indexOf('　吾輩')).replace(/《[^》]*》|｜|［＃[^］]*］/gu, '');
const sentences = body.split(/(?<=。)/u).map((s) => s.replace(/\s/gu, '')).filter((s) => s.length > 8 && s.length < 150);

// Every sentence becomes one speech unit: cut at 150 code units, sentences of 10 to 149 stay whole.
const splitForSpeech = (line, max) => {
  const units = [];
  for (const part of line.trim().split(/(?<=。)/u)) {
    for (let at = 0; at < part.length; at += max) units.push(part.slice(at, at + max));
  }
  return units.filter((u) => u !== '');
};

const names = ['ずんだもん', '四国めたん'];
const scriptText = Array.from({ length: LINES }, (_, i) => `${names[i % 2]}：${sentences.slice(i * UNITS_A_LINE, (i + 1) * UNITS_A_LINE).join('')}`).join('\n');

const engine = await startVoicevox({ audio: 'silence' });
const host = await hostWithPeers({ engine });
const page = await pageModules(['core/speech/synthesize', 'core/speech/cast-edit', 'core/speech/script-format', 'core/speech/second-reader', 'core/speech/voicevox-client', 'core/check/relay-fetch']);
const client = new page.VoicevoxClient({ baseUrl: 'https://voicevox.invalid', fetch: page.relayFetch(hostBridge(host), 'voicevox') });
const speakers = JSON.parse(Buffer.from((await relay(host, 'voicevox', 'GET', '/speakers')).ok.body_base64, 'base64').toString('utf8'));

async function timed(fn) {
  const start = performance.now();
  const value = await fn();
  return { ms: performance.now() - start, value };
}

// The same units are read in both; the names are blanked as the check's text has them.
const spoken = page.blankNames(scriptText);
const script = { on: true, cast: [], unnamed: 'narrator', gaps: { same: 0.15, change: 0.4, blank: 0.8 } };
const scriptMode = () => {
  const { opts } = page.scriptSynthOptionsOf({ script, text: scriptText, speakers, speaker: 3, speed: 1 });
  return page.synthesize(spoken, { engine: client, speaker: 3, query: { speedScale: 1 }, ...opts }, { splitForSpeech });
};
const plain = () => page.synthesize(spoken, { engine: client, speaker: 3, query: { speedScale: 1 } }, { splitForSpeech });

// A crude analysis of the opening: runs of kanji as words with a placeholder reading, so that
// every run is an undecided word the second reader probes.
const probeText = body.slice(0, PROBE_TEXT_LENGTH);
const tokens = [];
for (const match of probeText.matchAll(/\p{Script=Han}+|[^\p{Script=Han}]/gu)) {
  const han = /\p{Script=Han}/u.test(match[0]);
  tokens.push({
    index: tokens.length,
    begin: match.index,
    end: match.index + match[0].length,
    surface: match[0],
    reading: han ? 'か'.repeat(match[0].length) : match[0],
    reading_raw: '',
    pos: [],
    dictionary_form: match[0],
    is_oov: false,
  });
}

try {
  await scriptMode();
  await plain();
  const best = { script: Infinity, plain: Infinity };
  let units = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const a = await timed(scriptMode);
    best.script = Math.min(best.script, a.ms);
    units = a.value.units;
    if (a.value.lineWavs.length !== LINES) throw new Error('a line WAV is missing');
    best.plain = Math.min(best.plain, (await timed(plain)).ms);
  }
  console.log(`script text: ${LINES} lines of ${UNITS_A_LINE} units, ${units} units, two voices`);
  console.log(`best of ${ROUNDS} rounds through the relay against the instant stand-in engine`);
  console.log(`script mode        : ${best.script.toFixed(0).padStart(6)} ms  ${(units / (best.script / 1000)).toFixed(0)} units/s`);
  console.log(`outside script mode: ${best.plain.toFixed(0).padStart(6)} ms  ${(units / (best.plain / 1000)).toFixed(0)} units/s`);
  console.log(`ratio script / plain: ${(best.script / best.plain).toFixed(2)} (goal <= 1.2)`);

  engine.clear();
  const heard = new Map();
  const first = await timed(() => page.secondReading(probeText, tokens, [], { engine: client, speaker: 3, heard }));
  const probes = engine.received().filter((r) => r.path === '/accent_phrases').map((r) => new URLSearchParams(r.target.split('?')[1]).get('text'));
  const loop = await timed(async () => {
    for (const text of probes) {
      const answer = await relay(host, 'voicevox', 'POST', '/accent_phrases', { query: [['speaker', '3'], ['text', text]] });
      if (answer.ok?.status !== 200) throw new Error('probe failed');
    }
  });
  engine.clear();
  const second = await timed(() => page.secondReading(probeText, tokens, [], { engine: client, speaker: 3, heard }));
  const again = engine.received().length;
  console.log(`second reader over ${probeText.length} code units: ${probes.length} probes, ${first.value.found.length} suspects, engine ok: ${first.value.engineOk}`);
  console.log(`second reader      : ${first.ms.toFixed(0).padStart(6)} ms  ${(probes.length / (first.ms / 1000)).toFixed(0)} probes/s`);
  console.log(`plain relayed loop : ${loop.ms.toFixed(0).padStart(6)} ms  ${(probes.length / (loop.ms / 1000)).toFixed(0)} requests/s`);
  console.log(`ratio second reader / loop: ${(first.ms / loop.ms).toFixed(2)}`);
  console.log(`second check: ${again} requests, ${second.ms.toFixed(1)} ms, same suspects: ${JSON.stringify(second.value) === JSON.stringify(first.value)}`);
} finally {
  await host.close();
  await engine.close();
}
