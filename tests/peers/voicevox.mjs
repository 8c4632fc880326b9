// Stand-in for the local VOICEVOX engine: GET /speakers, POST /audio_query, /accent_phrases
// and /synthesis (a real 16-bit PCM WAV), with the engine's key order, status codes and
// error bodies (validation errors as {"detail": [...]}, engine checks as {"message": ...}).
//
// A synthesized WAV is exactly as long as the query's moras say: the pre- and post-phoneme
// lengths plus every consonant, vowel and pause length, divided by speedScale, at the query's
// outputSamplingRate (mono, or L = R with outputStereo). What it holds depends on the audio
// mode: "tone" (a hum at each mora's pitch; the default), "silence" (fast, for benchmarks) or
// "speech" (espeak-ng reading the moras, fitted to that length, so a person can listen).
//
//   import { start } from "./voicevox.mjs";
//   const engine = await start({ audio: "tone" });  // engine.url, engine.script(...), engine.received()
//   engine.setAudio("speech"); engine.fault({ kind: "status", route: "POST /synthesis", status: 500 });
//
// Started with `control` (standalone), the same is reachable outside the relay's routes:
// POST /__peer/audio {"mode"}, POST /__peer/fault {"kind", ...} (see `fault`), and the
// request log at GET /__peer/received.
import { execFile } from "node:child_process";
import { tokenize, toKatakana } from "./lexicon.mjs";
import { isMain, json, runStandalone, startPeer } from "./peer.mjs";

const ENGINE_VERSION = "0.25.2";
const SAMPLING_RATE = 24000;

// `rate` is the style's own output sampling rate, which /audio_query proposes; it is not shown.
const style = (name, id, type = "talk", rate = SAMPLING_RATE) => ({ name, id, type, rate });
const speaker = (name, uuid, styles, morphing = "ALL") => ({
  name,
  speaker_uuid: uuid,
  styles,
  version: "0.15.0",
  supported_features: { permitted_synthesis_morphing: morphing },
});

// Every character the engine knows, with talk and non-talk styles; /speakers shows talk only.
const CHARACTERS = [
  speaker("四国めたん", "7ffcb7ce-00ec-4bdc-82cd-45a8889e43ff", [
    style("ノーマル", 2),
    style("あまあま", 0),
    style("ツンツン", 6),
    style("セクシー", 4),
    style("ささやき", 36),
    style("ヒソヒソ", 37),
  ]),
  speaker("ずんだもん", "388f246b-8c41-4ac1-8e2d-5d79f3ff56d9", [
    style("ノーマル", 3),
    style("あまあま", 1),
    style("ツンツン", 7),
    style("セクシー", 5),
    style("ささやき", 22),
    style("ヒソヒソ", 38),
    style("ヘロヘロ", 75),
    style("なみだめ", 76),
    style("ハミング", 3003, "sing"),
  ]),
  speaker("春日部つむぎ", "35b2c544-660e-401e-b503-0e14c635303a", [style("ノーマル", 8)], "SELF_ONLY"),
  speaker("雨晴はう", "3474ee95-c274-47f9-aa1a-8322163d96f1", [style("ノーマル", 10)]),
  speaker("波音リツ", "b1a81618-b27b-40d2-b0ea-27a9ad408c4b", [style("ノーマル", 9), style("クイーン", 65)], "NOTHING"),
  speaker("†聖騎士 紅桜†", "0156da66-4300-474a-a398-49eb2e8dd853", [style("ノーマル", 51, "talk", 44100)]),
];

export function talkSpeakers() {
  return CHARACTERS.map((c) => ({
    ...c,
    styles: c.styles.filter((s) => s.type === "talk").map(({ name, id, type }) => ({ name, id, type })),
  })).filter((c) => c.styles.length > 0);
}

const rateOf = (id) => CHARACTERS.flatMap((c) => c.styles).find((s) => s.id === id)?.rate ?? SAMPLING_RATE;

const STYLE_NOT_FOUND = { message: "指定されたスタイルが見つかりませんでした。" };
const STYLE_UNSUPPORTED = { message: "指定されたスタイルはこの機能をサポートしていません。" };

// ---- kana to moras ----

const VOWELS = { ア: "a", イ: "i", ウ: "u", エ: "e", オ: "o" };
const ROWS = [
  ["カキクケコ", ["k", "k", "k", "k", "k"]],
  ["ガギグゲゴ", ["g", "g", "g", "g", "g"]],
  ["サシスセソ", ["s", "sh", "s", "s", "s"]],
  ["ザジズゼゾ", ["z", "j", "z", "z", "z"]],
  ["タチツテト", ["t", "ch", "ts", "t", "t"]],
  ["ダヂヅデド", ["d", "j", "z", "d", "d"]],
  ["ナニヌネノ", ["n", "n", "n", "n", "n"]],
  ["ハヒフヘホ", ["h", "h", "f", "h", "h"]],
  ["バビブベボ", ["b", "b", "b", "b", "b"]],
  ["パピプペポ", ["p", "p", "p", "p", "p"]],
  ["マミムメモ", ["m", "m", "m", "m", "m"]],
  ["ラリルレロ", ["r", "r", "r", "r", "r"]],
];
const MORAS = new Map(); // katakana -> [consonant | null, vowel]
for (const [kana, vowel] of Object.entries(VOWELS)) MORAS.set(kana, [null, vowel]);
for (const [kanas, consonants] of ROWS) [...kanas].forEach((k, i) => MORAS.set(k, [consonants[i], "aiueo"[i]]));
for (const [k, v] of [["ヤ", "a"], ["ユ", "u"], ["ヨ", "o"]]) MORAS.set(k, ["y", v]);
MORAS.set("ワ", ["w", "a"]).set("ヲ", [null, "o"]).set("ン", [null, "N"]).set("ッ", [null, "cl"]).set("ヴ", ["v", "u"]);
const YOUON = { キ: "ky", ギ: "gy", シ: "sh", ジ: "j", チ: "ch", ニ: "ny", ヒ: "hy", ビ: "by", ピ: "py", ミ: "my", リ: "ry" };
for (const [base, consonant] of Object.entries(YOUON))
  for (const [small, vowel] of [["ャ", "a"], ["ュ", "u"], ["ョ", "o"]]) MORAS.set(base + small, [consonant, vowel]);
for (const [kana, mora] of Object.entries({
  シェ: ["sh", "e"], チェ: ["ch", "e"], ジェ: ["j", "e"], ティ: ["t", "i"], ディ: ["d", "i"], ファ: ["f", "a"],
  フィ: ["f", "i"], フェ: ["f", "e"], フォ: ["f", "o"], ウィ: ["w", "i"], ウェ: ["w", "e"], ウォ: ["w", "o"],
}))
  MORAS.set(kana, mora);

const round = (x) => Math.round(x * 1e6) / 1e6;

function mora(text, consonant, vowel, pitch) {
  const voiceless = vowel === "cl" || vowel === "pau" || /^[AIUEO]$/.test(vowel);
  return {
    text,
    consonant,
    consonant_length: consonant === null ? null : round(0.055 + 0.01 * (text.charCodeAt(0) % 3)),
    vowel,
    vowel_length: round(vowel === "N" ? 0.085 : vowel === "cl" ? 0.07 : 0.095 + 0.01 * (text.charCodeAt(0) % 4)),
    pitch: voiceless ? 0.0 : round(pitch),
  };
}

// A lone は or へ between words is a particle and sounds as わ or え.
const PARTICLES = { は: "わ", へ: "え" };

// The reading of the text in katakana, phrase by phrase: a phrase ends at punctuation or a
// line break; `pause` tells whether a pause follows it.
function phrasesOf(text) {
  const phrases = [];
  let kana = "";
  let at = 0;
  const close = (pause, question = false) => {
    if (kana) phrases.push({ kana, pause, question });
    kana = "";
  };
  for (const token of tokenize(text)) {
    const gap = text.slice(at, token.begin);
    if (/[\n\r]/.test(gap)) close(true);
    at = token.end;
    if (token.reading) {
      kana += toKatakana(PARTICLES[token.surface] ?? token.reading);
    } else if (/^[、，,。．.！!？?]$/u.test(token.surface)) {
      close(true, /^[？?]$/u.test(token.surface));
    }
  }
  close(false);
  return phrases;
}

function accentPhrase({ kana, pause, question }) {
  const moras = [];
  for (let i = 0; i < kana.length; ) {
    const two = kana.slice(i, i + 2);
    const one = kana[i];
    if (MORAS.has(two)) {
      moras.push([two, ...MORAS.get(two)]);
      i += 2;
    } else if (one === "ー" && moras.length > 0) {
      moras.push(["ー", null, moras.at(-1)[2]]);
      i += 1;
    } else if (MORAS.has(one)) {
      moras.push([one, ...MORAS.get(one)]);
      i += 1;
    } else {
      i += 1; // small kana on its own and other marks make no mora
    }
  }
  // "です" and "ます" end in a devoiced ス, as the engine says them.
  const last = moras.at(-1);
  if (last && last[0] === "ス" && ["デ", "マ"].includes(moras.at(-2)?.[0])) last[2] = "U";
  const accent = 1;
  return {
    moras: moras.map(([text, consonant, vowel], i) => mora(text, consonant, vowel, i < accent ? 5.85 : 5.7 - 0.04 * i)),
    accent,
    pause_mora: pause ? mora("、", null, "pau", 0) : null,
    is_interrogative: question,
  };
}

function kanaNotation(phrases) {
  return phrases
    .map((p, n) => {
      const body = p.moras.map((m, i) => (/^[AIUEO]$/.test(m.vowel) ? "_" : "") + m.text + (i + 1 === p.accent ? "'" : "")).join("");
      const end = p.is_interrogative ? "？" : "";
      const sep = n + 1 === phrases.length ? "" : p.pause_mora ? "、" : "/";
      return body + end + sep;
    })
    .join("");
}

function audioQuery(text, styleId) {
  const accent_phrases = phrasesOf(text).filter((p) => p.kana).map(accentPhrase);
  return {
    accent_phrases,
    speedScale: 1.0,
    pitchScale: 0.0,
    intonationScale: 1.0,
    volumeScale: 1.0,
    prePhonemeLength: 0.1,
    postPhonemeLength: 0.1,
    pauseLength: null,
    pauseLengthScale: 1.0,
    outputSamplingRate: rateOf(styleId),
    outputStereo: false,
    kana: kanaNotation(accent_phrases),
  };
}

// ---- WAV ----

// 16-bit PCM, little endian, 44-byte header, as the engine writes it. `samples` are floats
// in [-1, 1] (any array-like); a stereo file repeats each sample on both channels.
export function wavFile(samples, rate, channels) {
  const frames = samples.length;
  const out = Buffer.alloc(44 + frames * 2 * channels);
  out.write("RIFF", 0, "ascii");
  out.writeUInt32LE(36 + frames * 2 * channels, 4);
  out.write("WAVE", 8, "ascii");
  out.write("fmt ", 12, "ascii");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(channels, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2 * channels, 28);
  out.writeUInt16LE(2 * channels, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "ascii");
  out.writeUInt32LE(frames * 2 * channels, 40);
  const pcm = new Int16Array(out.buffer, out.byteOffset + 44, frames * channels);
  for (let i = 0; i < frames; i += 1) {
    const v = Math.max(-32767, Math.min(32767, Math.round(samples[i] * 32767)));
    for (let c = 0; c < channels; c += 1) pcm[i * channels + c] = v;
  }
  return out;
}

// The query as timed pieces: [seconds, log F0 (0 for silence or noise), kana]. A pause mora
// lasts pauseLength (when set) instead of its own length, times pauseLengthScale.
function segmentsOf(query) {
  const pieces = [[query.prePhonemeLength, 0, ""]];
  const pauseScale = typeof query.pauseLengthScale === "number" ? query.pauseLengthScale : 1;
  for (const phrase of query.accent_phrases) {
    for (const m of phrase.moras) {
      pieces.push([m.consonant_length ?? 0, 0, ""]);
      pieces.push([m.vowel_length, m.pitch, m.text]);
    }
    if (phrase.pause_mora) pieces.push([(query.pauseLength ?? phrase.pause_mora.vowel_length) * pauseScale, 0, "、"]);
  }
  pieces.push([query.postPhonemeLength, 0, ""]);
  return pieces;
}

// The exact length in sample frames: the summed seconds over speedScale, at the rate.
export function framesOf(query) {
  const seconds = segmentsOf(query).reduce((sum, [s]) => sum + Math.max(0, s), 0);
  const speed = query.speedScale > 0 ? query.speedScale : 1;
  return Math.round((seconds / speed) * query.outputSamplingRate);
}

// A hum: each voiced mora sounds at its pitch for its length. Piece boundaries are rounded
// from the running sum, so the pieces add up to exactly framesOf(query).
function tone(query, frames) {
  const rate = query.outputSamplingRate;
  const speed = query.speedScale > 0 ? query.speedScale : 1;
  const samples = new Float32Array(frames);
  let phase = 0;
  let elapsed = 0;
  for (const [seconds, logF0] of segmentsOf(query)) {
    const from = Math.round((elapsed / speed) * rate);
    elapsed += Math.max(0, seconds);
    const to = Math.min(frames, Math.round((elapsed / speed) * rate));
    const f = logF0 > 0 ? Math.exp(logF0) * 2 ** query.pitchScale : 0;
    for (let i = from; i < to; i += 1) {
      if (f === 0) continue;
      phase += (2 * Math.PI * f) / rate;
      samples[i] = 0.3 * query.volumeScale * Math.sin(phase);
    }
  }
  return samples;
}

// espeak-ng reads the moras aloud; its samples are resampled onto exactly `frames` frames.
function speech(query, frames) {
  const kana = segmentsOf(query).map(([, , text]) => text).join("");
  const speed = query.speedScale > 0 ? query.speedScale : 1;
  const args = ["-v", "ja", "-s", String(Math.round(175 * speed)), "--stdout", kana || "、"];
  return new Promise((resolve, reject) => {
    execFile("espeak-ng", args, { encoding: "buffer", maxBuffer: 256 * 1024 * 1024 }, (error, stdout) => {
      if (error) return reject(new Error(`espeak-ng failed: ${error.message}`));
      // espeak-ng writes to a pipe with an unknown length: the samples run to the end.
      const at = stdout.indexOf("data", 12, "ascii");
      const count = at < 0 ? 0 : Math.floor((stdout.length - at - 8) / 2);
      const source = new Int16Array(count);
      for (let i = 0; i < count; i += 1) source[i] = stdout.readInt16LE(at + 8 + 2 * i);
      const samples = new Float32Array(frames);
      const step = count / Math.max(1, frames);
      for (let i = 0; i < frames && count > 0; i += 1) {
        const x = i * step;
        const k = Math.floor(x);
        const next = source[Math.min(count - 1, k + 1)];
        samples[i] = (query.volumeScale * (source[k] + (next - source[k]) * (x - k))) / 32768;
      }
      resolve(samples);
    });
  });
}

const AUDIO_MODES = ["tone", "silence", "speech"];

async function synthesize(query, audio) {
  const frames = framesOf(query);
  const samples = audio === "speech" ? await speech(query, frames) : audio === "tone" ? tone(query, frames) : new Float32Array(frames);
  return wavFile(samples, query.outputSamplingRate, query.outputStereo ? 2 : 1);
}

// ---- faulty answers ----

// A WAV whose data chunk promises more bytes than the file holds.
function truncatedWav(wav) {
  return wav.subarray(0, 44 + Math.floor((wav.length - 44) / 2));
}

// The same sound with a LIST chunk before fmt and an odd-length chunk (and its pad byte) before data.
function wavWithExtraChunks(wav) {
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, "ascii");
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body, Buffer.alloc(body.length % 2)]);
  };
  const list = chunk("LIST", Buffer.from("INFOISFT\x06\0\0\0stand\0", "latin1"));
  const odd = chunk("note", Buffer.from("odd", "ascii"));
  const body = Buffer.concat([Buffer.from("WAVE"), list, wav.subarray(12, 36), odd, wav.subarray(36)]);
  const head = Buffer.alloc(8);
  head.write("RIFF", 0, "ascii");
  head.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, body]);
}

// ---- request checks, in FastAPI's words ----

const missing = (where, name) => ({ type: "missing", loc: [where, name], msg: "Field required", input: null });

// A repeated parameter counts with its last value, as the engine reads it.
function queryErrors(request, names) {
  const params = new Map(request.query);
  const errors = [];
  const values = {};
  for (const name of names) {
    const value = params.get(name);
    if (value === undefined) errors.push(missing("query", name));
    else if (name === "speaker" && !/^[+-]?\d+$/.test(value.trim()))
      errors.push({
        type: "int_parsing",
        loc: ["query", "speaker"],
        msg: "Input should be a valid integer, unable to parse string as an integer",
        input: value,
      });
    else values[name] = name === "speaker" ? Number(value) : value;
  }
  return { errors, values };
}

// The style's problem as the engine words it, or null when it can talk.
function styleProblem(id) {
  for (const c of CHARACTERS) {
    const s = c.styles.find((x) => x.id === id);
    if (s) return s.type === "talk" ? null : STYLE_UNSUPPORTED;
  }
  return STYLE_NOT_FOUND;
}

const REQUIRED_QUERY_KEYS = [
  "accent_phrases",
  "speedScale",
  "pitchScale",
  "intonationScale",
  "volumeScale",
  "prePhonemeLength",
  "postPhonemeLength",
  "outputSamplingRate",
  "outputStereo",
];

function bodyErrors(request) {
  if (request.body.length === 0) return { errors: [{ type: "missing", loc: ["body"], msg: "Field required", input: null }] };
  let query;
  try {
    query = request.json();
  } catch {
    return {
      errors: [{ type: "json_invalid", loc: ["body", 0], msg: "JSON decode error", input: {}, ctx: { error: "Expecting value" } }],
    };
  }
  if (!query || typeof query !== "object" || Array.isArray(query))
    return { errors: [{ type: "model_attributes_type", loc: ["body"], msg: "Input should be a valid dictionary or object to extract fields from", input: query }] };
  const errors = [];
  for (const key of REQUIRED_QUERY_KEYS) {
    if (!(key in query)) errors.push({ ...missing("body", key), input: query });
    else if (key === "accent_phrases" && !Array.isArray(query[key]))
      errors.push({ type: "list_type", loc: ["body", key], msg: "Input should be a valid list", input: query[key] });
    else if (key === "outputStereo" && typeof query[key] !== "boolean")
      errors.push({ type: "bool_type", loc: ["body", key], msg: "Input should be a valid boolean", input: query[key] });
    else if (key === "outputSamplingRate" && !Number.isInteger(query[key]))
      errors.push({ type: "int_type", loc: ["body", key], msg: "Input should be a valid integer", input: query[key] });
    else if (!["accent_phrases", "outputStereo", "outputSamplingRate"].includes(key) && typeof query[key] !== "number")
      errors.push({ type: "float_type", loc: ["body", key], msg: "Input should be a valid number", input: query[key] });
  }
  return { errors, query };
}

const ALLOWED_ORIGIN = /^[a-zA-Z+\-.]+:\/\/(([^/]+\.)?localhost|127\.0\.0\.1|\[::1\])(:[0-9]+)?$/;

export async function start({ port = 0, control = false, audio = "tone" } = {}) {
  if (!AUDIO_MODES.includes(audio)) throw new Error(`unknown audio mode ${audio}`);
  let audioMode = audio;
  const synthesized = async (request) => {
    const params = queryErrors(request, ["speaker"]);
    const body = bodyErrors(request);
    const errors = [...params.errors, ...body.errors];
    if (errors.length) return { error: json(422, { detail: errors }) };
    const wrong = styleProblem(params.values.speaker);
    if (wrong) return { error: json(422, wrong) };
    return { wav: await synthesize(body.query, audioMode) };
  };
  const wavAnswer = (wav) => ({ status: 200, headers: { "content-type": "audio/wav" }, body: wav });
  // A synthesis whose good WAV is altered; engine errors stay as they are.
  const alteredWav = (alter) => async (request) => {
    const { error, wav } = await synthesized(request);
    return error ?? wavAnswer(alter(wav));
  };
  const routes = {
    "GET /version": () => json(200, ENGINE_VERSION),
    "GET /speakers": () => json(200, talkSpeakers()),
    "POST /audio_query": (request) => {
      const { errors, values } = queryErrors(request, ["text", "speaker"]);
      if (errors.length) return json(422, { detail: errors });
      const wrong = styleProblem(values.speaker);
      return wrong ? json(422, wrong) : json(200, audioQuery(values.text, values.speaker));
    },
    "POST /accent_phrases": (request) => {
      const { errors, values } = queryErrors(request, ["text", "speaker"]);
      if (errors.length) return json(422, { detail: errors });
      const wrong = styleProblem(values.speaker);
      return wrong ? json(422, wrong) : json(200, audioQuery(values.text, values.speaker).accent_phrases);
    },
    "POST /synthesis": alteredWav((wav) => wav),
  };

  // Faults, each for `times` requests (default 1) of `route` ("METHOD /path"; default every route):
  //   {kind: "status", status}      that status with the engine's body for it (422 or 500)
  //   {kind: "not-json"}            200 with an HTML body
  //   {kind: "truncated-wav"}       /synthesis: a data chunk longer than the file
  //   {kind: "extra-chunks"}        /synthesis: the WAV with a LIST chunk and an odd chunk
  //   {kind: "delay", ms}           the usual answer, late
  //   {kind: "down"}                the connection closes without an answer (until {kind: "up"};
  //                                 default times: every request)
  const fault = ({ kind, route = "*", times, status = 500, ms = 1000 }) => {
    const usual = async (request) => {
      const own = routes[`${request.method} ${request.path}`];
      return own ? own(request) : json(404, { detail: "Not Found" });
    };
    const answers = {
      status: () => (status === 422 ? json(422, STYLE_NOT_FOUND) : json(status, { detail: "Internal Server Error" })),
      "not-json": () => ({ status: 200, headers: { "content-type": "text/html" }, body: "<html>busy</html>" }),
      "truncated-wav": alteredWav(truncatedWav),
      "extra-chunks": alteredWav(wavWithExtraChunks),
      delay: async (request) => ({ ...(await usual(request)), delay: ms }),
      down: () => ({ drop: true }),
    };
    if (kind === "up") return engine.unscript(route);
    if (!answers[kind]) throw new Error(`unknown fault ${kind}`);
    return engine.script(route, answers[kind], times ?? (kind === "down" ? Infinity : 1));
  };
  const setAudio = (mode) => {
    if (!AUDIO_MODES.includes(mode)) throw new Error(`unknown audio mode ${mode}`);
    audioMode = mode;
  };
  const controls = {
    "POST /__peer/audio": (request) => {
      setAudio(request.json().mode);
      return json(200, { audio: audioMode });
    },
    "POST /__peer/fault": (request) => {
      fault(request.json());
      return json(200, { fault: request.json() });
    },
  };

  const handle = (request) => {
    const origin = request.headers.origin;
    if (origin !== undefined && !ALLOWED_ORIGIN.test(origin) && origin !== "app://.") return json(403, { detail: "Origin not allowed" });
    const route = routes[`${request.method} ${request.path}`];
    if (route) return route(request);
    if (Object.keys(routes).some((key) => key.endsWith(` ${request.path}`))) return json(405, { detail: "Method Not Allowed" });
    return json(404, { detail: "Not Found" });
  };

  const engine = await startPeer({ name: "voicevox", port, control, controls, handle, extra: { fault, setAudio } });
  return engine;
}

if (isMain(import.meta.url)) {
  const at = process.argv.indexOf("--audio");
  await runStandalone((options) => start({ ...options, audio: at > 0 ? process.argv[at + 1] : "tone" }));
}
