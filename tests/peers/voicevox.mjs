// Stand-in for the local VOICEVOX engine: GET /speakers, POST /audio_query, /accent_phrases
// and /synthesis (a real 16-bit PCM WAV), with the engine's key order, status codes and
// error bodies (validation errors as {"detail": [...]}, engine checks as {"message": ...}).
//
//   import { start } from "./voicevox.mjs";
//   const engine = await start();  // engine.url, engine.script(...), engine.received()
import { tokenize, toKatakana } from "./lexicon.mjs";
import { isMain, json, runStandalone, startPeer } from "./peer.mjs";

const ENGINE_VERSION = "0.25.2";
const SAMPLING_RATE = 24000;

const style = (name, id, type = "talk") => ({ name, id, type });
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
];

export function talkSpeakers() {
  return CHARACTERS.map((c) => ({ ...c, styles: c.styles.filter((s) => s.type === "talk") })).filter((c) => c.styles.length > 0);
}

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

function audioQuery(text) {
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
    outputSamplingRate: SAMPLING_RATE,
    outputStereo: false,
    kana: kanaNotation(accent_phrases),
  };
}

// ---- WAV ----

// 16-bit PCM, little endian, 44-byte header, as the engine writes it.
export function wavFile(samples, rate, channels) {
  const data = Buffer.alloc(samples.length * 2 * channels);
  samples.forEach((s, i) => {
    const v = Math.max(-32767, Math.min(32767, Math.round(s * 32767)));
    for (let c = 0; c < channels; c += 1) data.writeInt16LE(v, (i * channels + c) * 2);
  });
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVE", 8, "ascii");
  header.write("fmt ", 12, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2 * channels, 28);
  header.writeUInt16LE(2 * channels, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// A hum that follows the query: each voiced mora sounds at its pitch (log F0) for its length.
function synthesize(query) {
  const rate = query.outputSamplingRate;
  const speed = query.speedScale > 0 ? query.speedScale : 1;
  const samples = [];
  let phase = 0;
  const segment = (seconds, logF0) => {
    const n = Math.max(0, Math.round((seconds / speed) * rate));
    const f = logF0 > 0 ? Math.exp(logF0) * 2 ** query.pitchScale : 0;
    for (let i = 0; i < n; i += 1) {
      if (f > 0) phase += (2 * Math.PI * f) / rate;
      samples.push(f > 0 ? 0.3 * query.volumeScale * Math.sin(phase) : 0);
    }
  };
  segment(query.prePhonemeLength, 0);
  for (const phrase of query.accent_phrases) {
    for (const m of [...phrase.moras, ...(phrase.pause_mora ? [phrase.pause_mora] : [])]) {
      segment(m.consonant_length ?? 0, 0);
      segment(m.vowel_length, m.pitch);
    }
  }
  segment(query.postPhonemeLength, 0);
  return wavFile(samples, rate, query.outputStereo ? 2 : 1);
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

export async function start({ port = 0, control = false } = {}) {
  const routes = {
    "GET /version": () => json(200, ENGINE_VERSION),
    "GET /speakers": () => json(200, talkSpeakers()),
    "POST /audio_query": (request) => {
      const { errors, values } = queryErrors(request, ["text", "speaker"]);
      if (errors.length) return json(422, { detail: errors });
      const wrong = styleProblem(values.speaker);
      return wrong ? json(422, wrong) : json(200, audioQuery(values.text));
    },
    "POST /accent_phrases": (request) => {
      const { errors, values } = queryErrors(request, ["text", "speaker"]);
      if (errors.length) return json(422, { detail: errors });
      const wrong = styleProblem(values.speaker);
      return wrong ? json(422, wrong) : json(200, audioQuery(values.text).accent_phrases);
    },
    "POST /synthesis": (request) => {
      const params = queryErrors(request, ["speaker"]);
      const body = bodyErrors(request);
      const errors = [...params.errors, ...body.errors];
      if (errors.length) return json(422, { detail: errors });
      const wrong = styleProblem(params.values.speaker);
      if (wrong) return json(422, wrong);
      return { status: 200, headers: { "content-type": "audio/wav" }, body: synthesize(body.query) };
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

  return startPeer({ name: "voicevox", port, control, handle });
}

if (isMain(import.meta.url)) await runStandalone(start);
