// Stand-in for the reading service: every route the program calls, with the request checks,
// answer bodies and problem bodies of error answers that the program relies on.
//
//   import { start, problems } from "./service.mjs";
//   const service = await start({ tokens: { "operator-token-0001": "operator" } });
//   service.url; service.script("POST /v1/normalize", problems.dailyCap(12)); service.received();
//
// Options: tokens (token -> "operator" or an e-mail address), code (the sign-in code every
// mail carries, default "123456"), billingAvailable (default true), feedbackConfigured
// (default true), zelKey / claudeKey ("ok" or "rejected": "/readyz" reports it and normalize
// answers degrade and warn as readings.mjs tells).
// Extra methods: grantToken(token, who), account(email) (the stand-in's record of an account),
// learned() (the items of every accepted "/v1/learn" batch, batch by batch).
import { randomBytes } from "node:crypto";
import { homographs, readingsOf } from "./lexicon.mjs";
import { isMain, json, runStandalone, startPeer } from "./peer.mjs";
import { checkNormalizeBody, estimateAnswer, normalizeAnswer } from "./readings.mjs";

function problem(status, title, fields = {}) {
  return {
    status,
    headers: { "content-type": "application/problem+json" },
    body: JSON.stringify({ type: "about:blank", title, status, ...fields }),
  };
}

// The error answers the page tells apart, ready to be scripted.
export const problems = {
  loginRequired: () => problem(401, "login required", { error: "login_required" }),
  badToken: () => problem(401, "invalid token", { error: "invalid_token" }),
  dailyCap: (available) => problem(402, "daily cap reached", { reason: "daily_cap", available }),
  creditsShort: (needed, available) => problem(402, "not enough credits", { needed, available }),
  claudeNotAvailable: () => problem(403, "upper AI not available", { error: "claude_not_available" }),
  guestDailyLimit: () => problem(429, "guest daily limit reached", { error: "guest_daily_limit" }),
  feedbackNotConfigured: () => problem(503, "feedback store not configured"),
  notFound: () => problem(404, "not found"),
  invalid: (detail) => problem(400, "invalid request", { detail }),
};

const isEmail = (s) => typeof s === "string" && /^[^\s@]+@[^\s@]+\.[^\s@]+$/u.test(s) && s.length <= 254;
const newToken = () => `smk_${randomBytes(24).toString("hex")}`;
const daysFromNow = (days) => new Date(Date.now() + days * 86400000).toISOString();

function bearer(request) {
  const value = request.headers.authorization;
  return value?.startsWith("Bearer ") ? value.slice(7) : null;
}

function bodyObject(request) {
  try {
    const value = request.json();
    return value && typeof value === "object" && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// ---- learning reports ----

const learnKeys = ["surface", "before", "after", "source", "left", "right", "how", "mode", "dict_version", "tokenizer"];
const hiragana = /^[\u3041-\u3096\u30fc]*$/u;

/** What is wrong with one reported correction, or null: exactly the keys of a report, in order. */
function learnItemProblem(item, i) {
  if (!item || typeof item !== "object" || Array.isArray(item)) return `items[${i}] must be an object`;
  const keys = Object.keys(item);
  if (keys.join(",") !== learnKeys.join(",")) return `items[${i}] must have the keys ${learnKeys.join(", ")} in this order`;
  const { surface, before, after, left, right, how } = item;
  if (typeof surface !== "string" || surface.length < 1 || surface.length > 32) return `items[${i}].surface must be 1 to 32 units`;
  if (typeof before !== "string" || before.length > 64 || !hiragana.test(before)) return `items[${i}].before must be hiragana`;
  if (typeof after !== "string" || after.length < 1 || after.length > 64 || !hiragana.test(after)) return `items[${i}].after must be hiragana`;
  for (const side of [left, right]) {
    if (!Array.isArray(side) || side.length > 2 || side.some((w) => typeof w !== "string" || w.length > 8)) return `items[${i}] context must be up to 2 words of up to 8 units`;
  }
  if (!["fix", "learn", "range", "proofread"].includes(how)) return `items[${i}].how is unknown`;
  if (typeof item.mode !== "string" || !/^[a-z_]{0,16}$/u.test(item.mode)) return `items[${i}].mode is malformed`;
  for (const key of ["source", "dict_version", "tokenizer"]) {
    if (typeof item[key] !== "string" || item[key].length > 64) return `items[${i}].${key} must be text`;
  }
  return null;
}

// ---- readings (answers in readings.mjs) ----

function rangeAnswer(body) {
  const { text, begin, end } = body;
  if (typeof text !== "string" || !Number.isInteger(begin) || !Number.isInteger(end) || !(0 <= begin && begin < end && end <= text.length))
    return problems.invalid("begin and end must be a span inside text");
  const ask = Array.isArray(body.ask) ? body.ask : [];
  const surface = text.slice(begin, end);
  const readings = readingsOf(surface);
  const dry = body.dry_run === true;
  let zel = null;
  if (ask.includes("zel")) {
    if (readings.length < 2) zel = { status: "no_readings" };
    else if (dry) zel = { status: "would_ask", candidates: readings, cached: false };
    else
      zel = {
        status: "ok",
        reading: readings[0],
        probabilities: Object.fromEntries(readings.map((r, k) => [r, k === 0 ? 0.85 : 0.15 / (readings.length - 1)])),
        margin: 0.7,
        source: "zel",
        candidates: readings,
      };
  }
  let claude = null;
  if (ask.includes("claude")) {
    claude = dry
      ? { status: "would_ask", cached: false, input_tokens: 420, output_tokens_expected: 12, output_tokens_max: 40, cost_expected_usd: 0.0003, cost_max_usd: 0.0005 }
      : { status: "ok", reading: readings[0] ?? null, source: "claude", input_tokens: 420, output_tokens: 11, cost_usd: 0.0003 };
  }
  return json(200, { surface, zel, claude });
}

function proofreadAnswer(body) {
  if (typeof body.text !== "string" || !Array.isArray(body.readings)) return problems.invalid("text and readings are required");
  const inputTokens = 300 + body.text.length;
  if (body.dry_run === true)
    return json(200, { status: "would_ask", input_tokens: inputTokens, cost_expected_usd: 0.001, cost_max_usd: 0.004 });
  return json(200, {
    status: "ok",
    input_tokens: inputTokens,
    cache_write_tokens: 0,
    cache_read_tokens: 0,
    output_tokens: 24,
    cost_usd: 0.001,
    issues: [],
    dropped: {},
  });
}

// ---- accounts ----

function accountInfo(account, billingAvailable) {
  return {
    email: account.email,
    available: account.available,
    grants: account.grants,
    billing_available: billingAvailable,
    packs: { p1000: { credits: 1000, yen: 500 }, p5000: { credits: 5000, yen: 2200 } },
    plans: { monthly: { yen: 980, credits: 3000 } },
    subscription: account.subscription,
    billing_customer: account.billingCustomer,
  };
}

function newAccount(email) {
  return {
    email,
    available: 1000,
    grants: [{ kind: "free", remaining: 1000, expires_at: daysFromNow(30) }],
    subscription: null,
    billingCustomer: false,
  };
}

export async function start({
  port = 0,
  control = false,
  tokens = {},
  code = "123456",
  billingAvailable = true,
  feedbackConfigured = true,
  zelKey = "ok",
  claudeKey = "ok",
} = {}) {
  const holders = new Map(Object.entries(tokens)); // token -> "operator" | email
  const accounts = new Map(); // email -> account
  const mailed = new Map(); // email -> {code, at, misses}
  const learned = []; // the accepted "/v1/learn" batches, each the list of its items
  for (const who of holders.values()) if (who !== "operator" && !accounts.has(who)) accounts.set(who, newAccount(who));

  const who = (request) => {
    const token = bearer(request);
    return token === null ? { token: null } : { token, holder: holders.get(token) };
  };
  // The caller's account, or the problem answer that refuses the request.
  const signedIn = (request) => {
    const { token, holder } = who(request);
    if (token === null) return { refused: problems.loginRequired() };
    if (holder === undefined) return { refused: problems.badToken() };
    return { holder, account: accounts.get(holder) ?? null };
  };

  const routes = {
    "GET /readyz": () =>
      json(200, {
        status: "ok",
        zel_configured: true,
        zel_key: { status: zelKey },
        claude_configured: true,
        claude_key: { status: claudeKey },
        feedback_configured: feedbackConfigured,
      }),
    "POST /v1/normalize": (request) => {
      const body = bodyObject(request);
      const wrong = checkNormalizeBody(body);
      if (wrong) return problems.invalid(wrong);
      const { token, holder } = who(request);
      if (token !== null && holder === undefined) return problems.badToken();
      if (token === null && (body.options?.mode ?? "fast") !== "fast") return problems.loginRequired();
      return json(200, normalizeAnswer(body, { account: accounts.get(holder) ?? null, zelKey, claudeKey }));
    },
    "POST /v1/estimate": (request) => {
      const body = bodyObject(request);
      const wrong = checkNormalizeBody(body, { estimate: true });
      if (wrong) return problems.invalid(wrong);
      return json(200, estimateAnswer(body));
    },
    "POST /v1/candidates": (request) => {
      const body = bodyObject(request);
      if (typeof body?.surface !== "string") return problems.invalid("surface must be a string");
      return json(200, { readings: readingsOf(body.surface) });
    },
    "POST /v1/feedback": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      if (!feedbackConfigured) return problems.feedbackNotConfigured();
      const body = bodyObject(request);
      if (typeof body?.text !== "string" || !Number.isInteger(body.begin) || !Number.isInteger(body.end) || typeof body.expected !== "string")
        return problems.invalid("text, begin, end and expected are required");
      return json(200, { known_site: Boolean(homographs[body.text.slice(body.begin, body.end)]) });
    },
    "POST /v1/range": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      const body = bodyObject(request);
      return body ? rangeAnswer(body) : problems.invalid("the body is not a JSON object");
    },
    "POST /v1/proofread": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      const body = bodyObject(request);
      return body ? proofreadAnswer(body) : problems.invalid("the body is not a JSON object");
    },
    "POST /v1/learn": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      if (!feedbackConfigured) return problems.feedbackNotConfigured();
      const body = bodyObject(request);
      const items = body?.items;
      if (Object.keys(body ?? {}).join(",") !== "items") return problems.invalid("the body must hold only items");
      if (!Array.isArray(items) || items.length < 1 || items.length > 50) return problems.invalid("items must hold 1 to 50 reports");
      const wrong = items.map(learnItemProblem).find((p) => p !== null);
      if (wrong) return problems.invalid(wrong);
      learned.push(items);
      return json(202, { accepted: items.length });
    },
    "GET /v1/account": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      if (!caller.account) return problem(404, "no account for this token");
      return json(200, accountInfo(caller.account, billingAvailable));
    },
    "POST /v1/account/logout": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      holders.delete(bearer(request));
      return json(200, {});
    },
    "POST /v1/auth/code": (request) => {
      const email = bodyObject(request)?.email;
      if (!isEmail(email)) return json(400, { error: "invalid_email" });
      const last = mailed.get(email);
      if (last && Date.now() - last.at < 60000) return json(429, { error: "rate_limited" });
      mailed.set(email, { code, at: Date.now(), misses: 0 });
      return json(202, { sent: true });
    },
    "POST /v1/auth/token": (request) => {
      const body = bodyObject(request);
      if (!isEmail(body?.email)) return json(400, { error: "invalid_email" });
      const mail = mailed.get(body.email);
      if (!mail) return json(400, { error: "expired_code" });
      if (mail.misses >= 5) return json(429, { error: "too_many_attempts" });
      if (body.code !== mail.code) {
        mail.misses += 1;
        return json(400, { error: "invalid_code" });
      }
      mailed.delete(body.email);
      const isNew = !accounts.has(body.email);
      if (isNew) accounts.set(body.email, newAccount(body.email));
      const token = newToken();
      holders.set(token, body.email);
      return json(200, { token, new_user: isNew });
    },
    "POST /v1/billing/checkout": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      if (!billingAvailable) return problem(503, "billing not available");
      if (!caller.account) return problem(404, "no account for this token");
      const item = bodyObject(request)?.item;
      const known = ["p1000", "p5000", "monthly"];
      if (!known.includes(item)) return json(400, { error: "unknown_item" });
      if (item === "monthly" && caller.account.subscription) return json(409, { error: "already_subscribed" });
      return json(200, { url: `https://checkout.stripe.com/c/pay/cs_test_${randomBytes(12).toString("hex")}` });
    },
    "POST /v1/billing/portal": (request) => {
      const caller = signedIn(request);
      if (caller.refused) return caller.refused;
      if (!billingAvailable) return problem(503, "billing not available");
      if (!caller.account) return problem(404, "no account for this token");
      if (!caller.account.billingCustomer && !caller.account.subscription) return json(400, { error: "no_customer" });
      return json(200, { url: `https://billing.stripe.com/p/session/test_${randomBytes(12).toString("hex")}` });
    },
  };

  const handle = (request) => {
    const route = routes[`${request.method} ${request.path}`];
    if (route) return route(request);
    if (Object.keys(routes).some((key) => key.endsWith(` ${request.path}`))) return problem(405, "method not allowed");
    return problems.notFound();
  };

  return startPeer({
    name: "service",
    port,
    control,
    handle,
    extra: {
      grantToken(token, holder) {
        holders.set(token, holder);
        if (holder !== "operator" && !accounts.has(holder)) accounts.set(holder, newAccount(holder));
      },
      account: (email) => accounts.get(email),
      learned: () => learned.map((items) => structuredClone(items)),
    },
  });
}

if (isMain(import.meta.url)) await runStandalone(start);
