// The reading stand-in's answers to "/v1/normalize" and "/v1/estimate", apart from the HTTP
// frame so that page tests can answer a fake bridge with them too.
//
//   checkNormalizeBody(body, { estimate })  -> null, or why the body is refused
//   normalizeAnswer(body, { account, zelKey, claudeKey })  -> the answer object
//   estimateAnswer(body)                    -> the answer object
//
// Faults the service reports inside a 200 answer: with zelKey "rejected" every site asked of
// Zel falls back to the analyzer ("fallback_error"), the answer is degraded and warns
// "inference auth"; with claudeKey "rejected" a careful or max run warns "escalation auth"
// and is degraded. With `llm` "client" in careful and max, the sites come back as
// `llm_requests`, one per line that holds any.
import { askedSources, homographs, kanaText, sourcedWords, tokenize } from "./lexicon.mjs";

export const MODES = ["fast", "standard", "careful", "max"];
export const MAX_TEXT = 20000;
export const MAX_OVERRIDES = 100;
export const MAX_ENTRIES = 500;

const isReadingText = (s) => typeof s === "string" && /^[\u3041-\u3096\u30fc]{1,32}$/u.test(s);

export function checkNormalizeBody(body, { estimate = false } = {}) {
  if (!body) return "the body is not a JSON object";
  if (typeof body.text !== "string") return "text must be a string";
  if (body.text.length > MAX_TEXT) return `text is ${body.text.length} chars (max ${MAX_TEXT})`;
  const options = body.options ?? {};
  if (options.mode !== undefined && !MODES.includes(options.mode)) return `unknown mode ${options.mode}`;
  if (estimate && options.outputs !== undefined) return "an estimate takes no outputs";
  const overrides = options.overrides ?? [];
  if (!Array.isArray(overrides)) return "overrides must be a list";
  if (overrides.length > MAX_OVERRIDES) return `more than ${MAX_OVERRIDES} overrides (${overrides.length})`;
  for (const o of overrides) {
    if (!(Number.isInteger(o?.begin) && Number.isInteger(o?.end) && 0 <= o.begin && o.begin < o.end && o.end <= body.text.length))
      return "an override is not a span inside the text";
    if (o.surface !== body.text.slice(o.begin, o.end)) return `override [${o.begin}, ${o.end}) names ${JSON.stringify(o.surface)}, not the text there`;
    if (o.scope !== "span") return "an override's scope must be span";
    if (!isReadingText(o.reading)) return "an override's reading must be hiragana";
  }
  if ((options.user_entries ?? []).length > MAX_ENTRIES) return `more than ${MAX_ENTRIES} user entries`;
  return null;
}

/** Marks spans as taken; a span is free when no unit of it is taken. Linear in the text. */
function occupancy(length) {
  const taken = new Uint8Array(length);
  return {
    free: (span) => {
      for (let i = span.begin; i < span.end; i++) if (taken[i]) return false;
      return true;
    },
    take: (span) => taken.fill(1, span.begin, span.end),
  };
}

/** The token reading at each unit of the text, for the analyzer's reading of any span. */
function tokenReadingAt(tokens, length) {
  const at = new Int32Array(length).fill(-1);
  for (const token of tokens) at.fill(token.index, token.begin, token.end);
  return (span) => {
    for (let i = span.begin; i < span.end; i++) if (at[i] >= 0) return tokens[at[i]].reading;
    return "";
  };
}

function readText(body, { account = null, zelKey = "ok" } = {}) {
  const { text } = body;
  const options = body.options ?? {};
  const mode = options.mode ?? "fast";
  const overrides = options.overrides ?? [];
  const entries = options.user_entries ?? [];
  const tokens = tokenize(text);
  const readingOf = tokenReadingAt(tokens, text.length);
  const spans = occupancy(text.length);
  const decisions = [];
  const sites = [];
  let zelCalls = 0;

  overrides.forEach((o, n) => {
    spans.take(o);
    decisions.push({
      site_id: `o${n}`,
      entry_id: "override",
      surface: text.slice(o.begin, o.end),
      begin: o.begin,
      end: o.end,
      reading: o.reading,
      source: "override",
      confidence: null,
      probabilities: null,
      tokenizer_reading: readingOf(o),
      changed_from_tokenizer: true,
      latency_ms: null,
    });
  });

  entries.forEach((entry, n) => {
    if (typeof entry?.surface !== "string" || entry.surface === "") return;
    for (let at = text.indexOf(entry.surface); at >= 0; at = text.indexOf(entry.surface, at + entry.surface.length)) {
      const span = { begin: at, end: at + entry.surface.length };
      if (!spans.free(span)) continue;
      spans.take(span);
      const reading = entry.fixed ?? entry.candidates?.[0] ?? "";
      decisions.push({
        site_id: `u${n}_${at}`,
        entry_id: `u_${n}`,
        surface: entry.surface,
        ...span,
        reading,
        source: entry.fixed ? "user_fixed" : mode === "fast" ? "tokenizer" : "zel",
        confidence: entry.fixed ? 1 : null,
        probabilities: null,
        tokenizer_reading: readingOf(span),
        changed_from_tokenizer: false,
        latency_ms: null,
      });
    }
  });

  const asked = mode !== "fast";
  const zelWorks = zelKey !== "rejected";
  for (const token of tokens) {
    const readings = homographs[token.surface];
    if (!readings || !spans.free(token)) continue;
    spans.take(token);
    const siteId = `s${sites.length}`;
    if (asked && zelWorks) zelCalls += 1;
    const answered = asked && zelWorks;
    const probabilities = answered
      ? Object.fromEntries(readings.map((r, k) => [r, k === 0 ? 0.9 : Number((0.1 / (readings.length - 1)).toFixed(4))]))
      : null;
    const source = !asked ? "tokenizer" : zelWorks ? "zel" : "fallback_error";
    sites.push({
      site_id: siteId,
      entry_id: `h_${token.surface}`,
      surface: token.surface,
      begin: token.begin,
      end: token.end,
      token_indexes: [token.index],
      split_across_tokens: false,
      inside_longer_token: false,
      candidates: readings.map((reading, k) => ({ key: `k${k}`, reading, description: "", style_key: null })),
      tokenizer_reading: readings[0],
      resolution: { reading: readings[0], source, rule_id: null },
      snippet: text.slice(Math.max(0, token.begin - 8), token.end + 8),
    });
    decisions.push({
      site_id: siteId,
      entry_id: `h_${token.surface}`,
      surface: token.surface,
      begin: token.begin,
      end: token.end,
      reading: readings[0],
      source,
      confidence: answered ? 0.9 : null,
      probabilities,
      tokenizer_reading: readings[0],
      changed_from_tokenizer: false,
      latency_ms: answered ? 12 : null,
    });
  }
  for (const token of tokens) {
    const word = sourcedWords[token.surface];
    if (!word || !spans.free(token)) continue;
    spans.take(token);
    const siteId = `s${sites.length}`;
    const answered = !askedSources.has(word.source) || (asked && zelWorks);
    const source = answered ? word.source : asked ? "fallback_error" : "tokenizer";
    if (answered && askedSources.has(word.source)) zelCalls += 1;
    const probabilities =
      answered && word.source === "zel"
        ? (word.probabilities ?? Object.fromEntries(word.readings.map((r, k) => [r, k === 0 ? 1 : 0])))
        : null;
    sites.push({
      site_id: siteId,
      entry_id: `h_${token.surface}`,
      surface: token.surface,
      begin: token.begin,
      end: token.end,
      token_indexes: [token.index],
      split_across_tokens: false,
      inside_longer_token: false,
      candidates: word.readings.map((reading, k) => ({ key: `k${k}`, reading, description: "", style_key: null })),
      tokenizer_reading: word.readings[0],
      resolution: { reading: word.readings[0], source, rule_id: null },
      snippet: text.slice(Math.max(0, token.begin - 8), token.end + 8),
    });
    decisions.push({
      site_id: siteId,
      entry_id: `h_${token.surface}`,
      surface: token.surface,
      begin: token.begin,
      end: token.end,
      reading: word.readings[0],
      source,
      confidence: answered ? 0.9 : null,
      probabilities,
      tokenizer_reading: word.readings[0],
      changed_from_tokenizer: false,
      latency_ms: answered ? 12 : null,
    });
  }
  decisions.sort((a, b) => a.begin - b.begin);

  return {
    mode,
    tokens,
    decisions,
    sites,
    zelCalls,
    credits: account ? { credits_charged: zelCalls, credits_left: account.available } : {},
  };
}

/** One request per line that holds sites, with the spans made relative to the line. */
function llmRequests(text, sites, domain) {
  const requests = [];
  let current = null;
  for (const site of sites) {
    const lineStart = text.lastIndexOf("\n", site.begin - 1) + 1;
    if (current?.start !== lineStart) {
      const feed = text.indexOf("\n", site.begin);
      const lineEnd = feed < 0 ? text.length : feed;
      current = { start: lineStart, request: { paragraph: text.slice(lineStart, lineEnd), ...(domain ? { domain } : {}), sites: [] } };
      requests.push(current.request);
    }
    current.request.sites.push({
      site_id: site.site_id,
      surface: site.surface,
      begin: site.begin - lineStart,
      end: site.end - lineStart,
      candidates: site.candidates.map(({ key, reading, description }) => ({ key, reading, description })),
      copies: [],
    });
  }
  return requests;
}

// The text for the voice engine: every decided reading (overrides first) put in, the rest in
// kana as the analyzer reads it; line breaks and every other character stay where they are.
function engineText(text, decisions) {
  let out = "";
  let at = 0;
  for (const d of [...decisions].sort((a, b) => a.begin - b.begin)) {
    if (d.begin < at) continue;
    out += kanaText(text.slice(at, d.begin)) + d.reading;
    at = d.end;
  }
  return out + kanaText(text.slice(at));
}

export function normalizeAnswer(body, { account = null, zelKey = "ok", claudeKey = "ok" } = {}) {
  const read = readText(body, { account, zelKey });
  const options = body.options ?? {};
  const wanted = options.outputs ?? [];
  const outputs = {};
  if (wanted.includes("diff")) outputs.diff = [];
  if (wanted.includes("tokens")) outputs.tokens = read.tokens;
  if (wanted.includes("kana")) outputs.kana = kanaText(body.text);
  if (wanted.includes("voicevox")) outputs.voicevox = { text_for_audio_query: engineText(body.text, read.decisions) };
  const upper = read.mode === "careful" || read.mode === "max";
  const warnings = [];
  const zelSites = read.sites.length > 0 && read.mode !== "fast";
  if (zelSites && zelKey === "rejected") warnings.push("inference auth");
  if (upper && read.sites.length > 0 && claudeKey === "rejected" && options.llm !== "client") warnings.push("escalation auth");
  const answer = {
    decisions: read.decisions,
    sites: read.sites,
    outputs,
    meta: {
      degraded: warnings.length > 0,
      warnings,
      mode: read.mode,
      homograph_dict_version: "standin-2025.1",
      tokenizer_version: "standin-tokenizer-1",
      escalations: 0,
      escalation_input_tokens: 0,
      escalation_output_tokens: 0,
      escalation_cost_usd: 0,
      zel_calls: read.zelCalls,
      ...read.credits,
    },
  };
  if (options.llm === "client") answer.llm_requests = upper ? llmRequests(body.text, read.sites, options.domain) : [];
  return answer;
}

export function estimateAnswer(body) {
  const read = readText(body);
  const options = body.options ?? {};
  const mode = read.mode;
  const sites = read.sites.length;
  const upper = mode === "careful" || mode === "max";
  const expected = Math.ceil(sites / 4);
  const answer = {
    mode,
    sites,
    without_ai: mode === "fast" ? sites : 0,
    cached: 0,
    zel: mode === "fast" ? null : { sites, calls: sites },
    claude: upper
      ? {
          model: "claude-standin",
          sites_max: sites,
          sites_expected: expected,
          calls_max: sites,
          output_tokens_expected: 40 * expected,
          output_tokens_max: 40 * sites,
          input_tokens_max: 600 * sites,
          input_tokens_expected: 600 * expected,
          cost_expected_usd: 0.0004 * expected,
          cost_max_usd: 0.0004 * sites,
          output_basis: "default",
        }
      : null,
    warnings: [],
  };
  if (options.llm === "client" && upper)
    answer.client_llm = { sites_max: sites, sites_expected: expected, calls_max: sites, requests: llmRequests(body.text, read.sites, options.domain) };
  return answer;
}
