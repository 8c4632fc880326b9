// Stand-in for the OpenAI API: the three routes the program calls, answering in the shapes of
// the public API (see /work/shared/peers/openai/ for the recorded answers they follow).
//
//   import { start, answers, errors } from "./openai.mjs";
//   const openai = await start({ keys: ["sk-test-0123456789abcdef"] });
//   openai.script("POST /v1/responses", answers.refusal);   // a function of the request
//   openai.script("POST /v1/responses", errors.rateLimit()); // a plain answer
//   openai.received();
//
// POST /v1/responses fills the strict JSON schema it was sent: the range question ("reading")
// gets the lexicon's reading of the marked span, the other schemas their first enum value,
// empty strings and lists. `usage` counts one token per character of instructions, input and
// schema; a prefix of 1024 tokens or more is written to the prompt cache on first sight
// (`cache_write_tokens`) and read from it afterwards (`cached_tokens`), in steps of 128.
// An answer longer than `max_output_tokens` comes back "incomplete", as OpenAI's does.
//
// Options: keys (the keys it accepts; by default every key), date (the date of the model
// names it answers with).
import { kanaText } from "./lexicon.mjs";
import { isMain, json, runStandalone, startPeer } from "./peer.mjs";

export const MODELS = ["gpt-6-luna", "gpt-6.1-sol", "gpt-6-astra"];
// Reasoning tokens spent per effort; luna alone thinks with effort "none".
const REASONING_TOKENS = { none: 0, low: 24, medium: 96 };
const EFFORTS = { "gpt-6-luna": ["none", "low", "medium"], "gpt-6.1-sol": ["low", "medium"], "gpt-6-astra": ["low", "medium"] };
const CACHE_MIN = 1024;
const CACHE_STEP = 128;

// ---- error bodies, pretty-printed as OpenAI sends them ----

function errorAnswer(status, message, type, param = null, code = null, headers = {}) {
  return {
    status,
    headers: { "content-type": "application/json", ...headers },
    body: JSON.stringify({ error: { message, type, param, code } }, null, 2) + "\n",
  };
}

// The key as OpenAI quotes it in a 401: the first 8 and last 4 characters around stars.
export function maskKey(key) {
  if (key.length <= 12) return key;
  return key.slice(0, 8) + "*".repeat(key.length - 12) + key.slice(-4);
}

export const errors = {
  badKey: (key) =>
    errorAnswer(
      401,
      `Incorrect API key provided: ${maskKey(key)}. You can find your API key at https://platform.openai.com/account/api-keys.`,
      "invalid_request_error",
      null,
      "invalid_api_key",
    ),
  noKey: () =>
    errorAnswer(
      401,
      "You didn't provide an API key. You need to provide your API key in an Authorization header using Bearer auth (i.e. Authorization: Bearer YOUR_KEY).",
      "invalid_request_error",
    ),
  unknownModel: (model) => errorAnswer(400, `The requested model '${model}' does not exist.`, "invalid_request_error", "model", "model_not_found"),
  modelAccess: (model) =>
    errorAnswer(403, `Project \`proj_000000000000000000000000\` does not have access to model \`${model}\``, "invalid_request_error", null, "model_not_found"),
  badSchema: (name, detail) =>
    errorAnswer(400, `Invalid schema for response_format '${name}': ${detail}`, "invalid_request_error", "text.format.schema", "invalid_json_schema"),
  invalid: (message, param = null, code = null) => errorAnswer(400, message, "invalid_request_error", param, code),
  rateLimit: () =>
    errorAnswer(
      429,
      "Rate limit reached for gpt-6-luna in organization org-000000000000000000000000 on tokens per min (TPM): Limit 30000, Used 18928, Requested 11159. Please try again in 174ms. Visit https://platform.openai.com/account/rate-limits to learn more.",
      "tokens",
      null,
      "rate_limit_exceeded",
      { "retry-after": "1" },
    ),
  quota: () =>
    errorAnswer(
      429,
      "You exceeded your current quota, please check your plan and billing details. For more information on this error, read the docs: https://platform.openai.com/docs/guides/error-codes/api-errors.",
      "insufficient_quota",
      null,
      "insufficient_quota",
    ),
  server: () =>
    errorAnswer(
      500,
      "The server had an error processing your request. Sorry about that! You can retry your request, or contact us through our help center at help.openai.com if you keep seeing this error. (Please include the request ID req_00000000000000000000000000000000 in your email.)",
      "server_error",
    ),
  // What a proxy in front of the API answers when the API is down: not JSON at all.
  plainServer: () => ({ status: 500, headers: { "content-type": "text/plain" }, body: "Internal Server Error" }),
};

// ---- request checks ----

const codePoints = (text) => [...text].length;

function bodyObject(request) {
  try {
    const value = request.json();
    return value && typeof value === "object" && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

function bearer(request) {
  const value = request.headers.authorization;
  return typeof value === "string" && value.startsWith("Bearer ") ? value.slice(7) : null;
}

// What strict mode demands of every object in a schema: all properties required and no others
// allowed. Answers OpenAI's complaint or null.
function strictSchemaProblem(schema, context = "") {
  if (!schema || typeof schema !== "object") return `In context=(${context}), schema must be a JSON Schema of 'type: "object"'.`;
  if (schema.type === "object") {
    if (schema.additionalProperties !== false)
      return `In context=(${context}), 'additionalProperties' is required to be supplied and to be false.`;
    const properties = schema.properties ?? {};
    const required = Array.isArray(schema.required) ? schema.required : [];
    for (const key of Object.keys(properties)) {
      if (!required.includes(key))
        return `In context=(${context}), 'required' is required to be supplied and to be an array including every key in properties. Missing '${key}'.`;
      const inner = strictSchemaProblem(properties[key], context ? `${context}, 'properties', '${key}'` : `'properties', '${key}'`);
      if (inner) return inner;
    }
  } else if (schema.type === "array") {
    return strictSchemaProblem(schema.items, context ? `${context}, 'items'` : "'items'");
  }
  return null;
}

// The common checks of both POST routes; answers the refusal or null.
function refusal(body, { keys }, request) {
  const key = bearer(request);
  if (key === null) return errors.noKey();
  if (keys && !keys.includes(key)) return errors.badKey(key);
  if (!body) return errors.invalid("We could not parse the JSON body of your request. (HINT: This likely means you aren't using your HTTP library correctly. The OpenAI API expects a JSON payload, but what was sent was not valid JSON.)");
  if (typeof body.model !== "string" || !MODELS.includes(body.model)) return errors.unknownModel(String(body.model));
  const format = body.text?.format;
  if (format !== undefined) {
    if (format?.type !== "json_schema" || typeof format.name !== "string")
      return errors.invalid("Invalid value for 'text.format'.", "text.format", "invalid_value");
    if (format.strict !== true) return errors.badSchema(format.name, "In context=(), 'strict' must be true for this stand-in's callers.");
    const problem = strictSchemaProblem(format.schema);
    if (problem) return errors.badSchema(format.name, problem);
  }
  return null;
}

// ---- answers ----

function promptTokens(body) {
  const schema = body.text?.format?.schema;
  return codePoints(body.instructions ?? "") + codePoints(typeof body.input === "string" ? body.input : JSON.stringify(body.input ?? "")) + codePoints(schema ? JSON.stringify(schema) : "");
}

// A value of the schema, with the range question answered from the lexicon.
function fill(schema, body) {
  if (body.text?.format?.name === "reading" && schema === body.text.format.schema) {
    const marked = /【([^】]*)】/u.exec(body.input ?? "");
    const reading = marked ? kanaText(marked[1]) : "";
    return { reading: /^[\u3041-\u3096\u30fc]{1,32}$/u.test(reading) ? reading : "" };
  }
  if (Array.isArray(schema?.enum)) return schema.enum[0];
  switch (schema?.type) {
    case "object":
      return Object.fromEntries(Object.entries(schema.properties ?? {}).map(([key, inner]) => [key, fill(inner, body)]));
    case "array":
      return [];
    case "integer":
    case "number":
      return 0;
    case "boolean":
      return false;
    default:
      return "";
  }
}

function echoedFormat(body) {
  const format = body.text?.format;
  return format
    ? { type: format.type, description: format.description ?? null, name: format.name, schema: format.schema, strict: format.strict }
    : { type: "text" };
}

// The whole answer object. `content` is the message's content list, or null for an answer
// whose budget went to reasoning alone.
function responseObject(body, { model, status, content, usage, reasoningTokens }) {
  const created = Math.floor(Date.now() / 1000);
  const output = [];
  output.push({ id: "rs_" + "0".repeat(51) + "1", type: "reasoning", encrypted_content: "gAAAAABo6Aam...Q==", summary: [] });
  if (content)
    output.push({
      id: "msg_" + "0".repeat(50) + "2",
      type: "message",
      status,
      content,
      role: "assistant",
    });
  return {
    id: "resp_" + "0".repeat(52),
    object: "response",
    created_at: created,
    status,
    background: false,
    completed_at: status === "completed" ? created + 1 : null,
    error: null,
    frequency_penalty: 0.0,
    incomplete_details: status === "incomplete" ? { reason: "max_output_tokens" } : null,
    instructions: body.instructions ?? null,
    max_output_tokens: body.max_output_tokens ?? null,
    max_tool_calls: null,
    model,
    output,
    parallel_tool_calls: true,
    presence_penalty: 0.0,
    previous_response_id: null,
    prompt_cache_key: null,
    prompt_cache_retention: null,
    reasoning: { effort: body.reasoning?.effort ?? "medium", summary: null },
    safety_identifier: null,
    service_tier: "default",
    store: body.store ?? true,
    temperature: 1.0,
    text: { format: echoedFormat(body), verbosity: "medium" },
    tool_choice: "auto",
    tools: [],
    top_logprobs: 0,
    top_p: 1.0,
    truncation: "disabled",
    usage: {
      input_tokens: usage.input,
      input_tokens_details: { cached_tokens: usage.cached, cache_write_tokens: usage.written },
      output_tokens: usage.output,
      output_tokens_details: { reasoning_tokens: reasoningTokens },
      total_tokens: usage.input + usage.output,
    },
    user: null,
    metadata: {},
  };
}

// Builders for scripted answers: each takes the received request (and the peer's state) and
// answers as OpenAI would for that request.
function makeAnswers(state) {
  // Input usage, with the prompt cache: the instructions are the cached prefix.
  function inputUsage(body) {
    const input = promptTokens(body);
    const prefix = Math.min(codePoints(body.instructions ?? ""), input);
    const cacheable = prefix >= CACHE_MIN ? Math.floor(prefix / CACHE_STEP) * CACHE_STEP : 0;
    const cacheKey = `${body.model}\u0000${body.instructions}`;
    if (cacheable === 0) return { input, cached: 0, written: 0 };
    if (state.cache.has(cacheKey)) return { input, cached: cacheable, written: 0 };
    state.cache.add(cacheKey);
    return { input, cached: 0, written: cacheable };
  }

  const modelName = (body) => `${body.model}-${state.date}`;
  const reasoningOf = (body) => REASONING_TOKENS[body.reasoning?.effort ?? "medium"] ?? 0;

  // The schema filled in (or `value`), cut short when the budget runs out.
  function completed(request, value) {
    const body = request.json();
    const text = JSON.stringify(value === undefined ? fill(body.text?.format?.schema, body) : value);
    const reasoningTokens = reasoningOf(body);
    const usage = inputUsage(body);
    const budget = body.max_output_tokens ?? Infinity;
    const wanted = reasoningTokens + codePoints(text);
    if (wanted <= budget) {
      usage.output = wanted;
      const content = [{ type: "output_text", annotations: [], logprobs: [], text }];
      return json(200, responseObject(body, { model: modelName(body), status: "completed", content, usage, reasoningTokens }));
    }
    usage.output = budget;
    const spentOnReasoning = Math.min(reasoningTokens, budget);
    const cut = [...text].slice(0, budget - spentOnReasoning).join("");
    const content = cut ? [{ type: "output_text", annotations: [], logprobs: [], text: cut }] : null;
    return json(200, responseObject(body, { model: modelName(body), status: "incomplete", content, usage, reasoningTokens: spentOnReasoning }));
  }

  return {
    completed,
    // Ran out of output tokens halfway through the JSON text.
    incomplete(request) {
      const body = request.json();
      const text = JSON.stringify(fill(body.text?.format?.schema, body));
      const usage = { ...inputUsage(body), output: body.max_output_tokens ?? 16 };
      const content = [{ type: "output_text", annotations: [], logprobs: [], text: [...text].slice(0, Math.max(1, Math.floor(codePoints(text) / 2))).join("") }];
      return json(200, responseObject(body, { model: modelName(body), status: "incomplete", content, usage, reasoningTokens: usage.output - codePoints(content[0].text) }));
    },
    // Spent the whole budget on reasoning: no message at all.
    reasoningOnly(request) {
      const body = request.json();
      const usage = { ...inputUsage(body), output: body.max_output_tokens ?? 16 };
      return json(200, responseObject(body, { model: modelName(body), status: "incomplete", content: null, usage, reasoningTokens: usage.output }));
    },
    refusal(request) {
      const body = request.json();
      const refusalText = "I'm sorry, I cannot assist with that request.";
      const usage = { ...inputUsage(body), output: codePoints(refusalText) };
      const content = [{ type: "refusal", refusal: refusalText }];
      return json(200, responseObject(body, { model: modelName(body), status: "completed", content, usage, reasoningTokens: 0 }));
    },
    // A completed answer whose text is not JSON.
    notJson(request) {
      const body = request.json();
      const text = "きょう";
      const usage = { ...inputUsage(body), output: codePoints(text) };
      const content = [{ type: "output_text", annotations: [], logprobs: [], text }];
      return json(200, responseObject(body, { model: modelName(body), status: "completed", content, usage, reasoningTokens: 0 }));
    },
  };
}

// Builders that need no peer state (a fresh cache each time): for scripts written before a
// peer exists. A peer's own `answers` share its cache.
export const answers = makeAnswers({ cache: new Set(), date: "2026-09-29" });

export async function start({ port = 0, control = false, keys = null, date = "2026-09-29" } = {}) {
  const state = { cache: new Set(), date };
  const own = makeAnswers(state);

  const routes = {
    "POST /v1/responses": (request) => {
      const body = bodyObject(request);
      const refused = refusal(body, { keys }, request);
      if (refused) return refused;
      if (!Number.isInteger(body.max_output_tokens ?? 16) || (body.max_output_tokens ?? 16) < 16)
        return errors.invalid(
          `Invalid 'max_output_tokens': integer below minimum value. Expected a value >= 16, but got ${body.max_output_tokens} instead.`,
          "max_output_tokens",
          "integer_below_min_value",
        );
      const effort = body.reasoning?.effort;
      if (effort !== undefined && !EFFORTS[body.model].includes(effort))
        return errors.invalid(
          `Unsupported value: 'reasoning.effort' does not support '${effort}' with this model. Supported values are: ${EFFORTS[body.model].map((e) => `'${e}'`).join(", ")}.`,
          "reasoning.effort",
          "unsupported_value",
        );
      return own.completed(request);
    },
    "POST /v1/responses/input_tokens": (request) => {
      const body = bodyObject(request);
      const refused = refusal(body, { keys }, request);
      if (refused) return refused;
      return json(200, { object: "response.input_tokens", input_tokens: promptTokens(body) });
    },
    "GET /v1/models": (request) => {
      const key = bearer(request);
      if (key === null) return errors.noKey();
      if (keys && !keys.includes(key)) return errors.badKey(key);
      const data = [...MODELS, ...MODELS.map((m) => `${m}-${date}`), "text-embedding-3-small"].map((id) => ({
        id,
        object: "model",
        created: 1686935002,
        owned_by: id.startsWith("gpt-") ? "system" : "openai-internal",
        shutdown_date: null,
      }));
      return json(200, { object: "list", data });
    },
  };

  const handle = (request) => {
    const route = routes[`${request.method} ${request.path}`];
    if (route) return route(request);
    return errorAnswer(404, `Invalid URL (${request.method} ${request.path})`, "invalid_request_error");
  };

  return startPeer({
    name: "openai",
    port,
    control,
    handle,
    extra: {
      answers: own,
      // The next `times` answers of POST /v1/responses come from builder `name` of `answers`.
      next(name, times = 1) {
        return this.script("POST /v1/responses", (request) => own[name](request), times);
      },
    },
  });
}

if (isMain(import.meta.url)) await runStandalone(start);
