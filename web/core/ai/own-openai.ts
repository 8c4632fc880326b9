// Questions to OpenAI with the user's own key: the small worker pool, the answers to a check's
// AI questions, token counts for estimates and the one asking step of range and proofreading
// questions. The key stays on the native side; `ask` is the bridge's `aiRequest`.
import type { AiKind, RelayResponse } from '../base/bridge-types';
import type { CheckResult, LlmRequest } from '../check/check-types';
import { decodeJsonBody } from '../check/decode-json-body';
import { decideAnswers, decideBody } from './decide-task';
import { countBody, defaultModel, isKnownModel, maxOutputTokens, type ResponsesBody } from './openai-models';
import { openAiCost, parseResponse } from './openai-answer';

export type AskAi = (kind: AiKind, body: string) => Promise<RelayResponse>;

export const aiModelKey = 'sorumika.aiModel';
export const aiNoticedKey = 'sorumika.aiNoticed';

/** The stored model when it is one of the table's, else the default. */
export function chosenModel(stored: string | null): string {
  return stored !== null && isKnownModel(stored) ? stored : defaultModel;
}

/**
 * Runs `work` over the items in list order with at most `limit` in flight. The stop test is
 * asked before each new item; items already started finish.
 */
export async function runPool<T>(
  items: readonly T[],
  limit: number,
  stop: () => boolean,
  work: (item: T) => Promise<void>,
): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length && !stop()) {
      const item = items[next]!;
      next += 1;
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

export interface LlmItem {
  request: LlmRequest;
  /** Site id to its span in whole-text offsets. */
  place: Map<string, { begin: number; end: number }>;
}

export function llmItems(result: Pick<CheckResult, 'chunks'>): LlmItem[] {
  const items: LlmItem[] = [];
  for (const chunk of result.chunks) {
    const place = new Map<string, { begin: number; end: number }>();
    for (const d of chunk.response.decisions ?? []) place.set(d.site_id, { begin: chunk.offset + d.begin, end: chunk.offset + d.end });
    for (const request of chunk.response.llm_requests ?? []) items.push({ request, place });
  }
  return items;
}

export type StopReason = 'key' | 'rate';

export interface LlmAnswers {
  readings: { begin: number; end: number; reading: string }[];
  asked: number;
  failed: number;
  stopped: StopReason | null;
  input: number;
  cached: number;
  output: number;
  cost: number | null;
  model: string;
}

export interface AnswerOptions {
  shouldStop?: () => boolean;
  onProgress?: (done: number, total: number) => void;
}

export const poolLimit = 4;

const stopFor = (status: number): StopReason | null =>
  status === 401 || status === 403 ? 'key' : status === 429 ? 'rate' : null;

export async function answerLlmRequests(
  result: Pick<CheckResult, 'chunks'>,
  model: string,
  ask: AskAi,
  options: AnswerOptions = {},
): Promise<LlmAnswers> {
  const items = llmItems(result);
  const out: LlmAnswers = { readings: [], asked: 0, failed: 0, stopped: null, input: 0, cached: 0, output: 0, cost: 0, model };
  let done = 0;
  const stop = () => out.stopped !== null || (options.shouldStop?.() ?? false);
  await runPool(items, poolLimit, stop, async (item) => {
    out.asked += 1;
    let answer: RelayResponse;
    try {
      answer = await ask('respond', JSON.stringify(decideBody(model, item.request)));
    } catch {
      out.failed += 1;
      return;
    } finally {
      done += 1;
      options.onProgress?.(done, items.length);
    }
    const stopped = stopFor(answer.status);
    if (stopped !== null) out.stopped = stopped;
    if (answer.status !== 200) {
      out.failed += 1;
      return;
    }
    const parsed = parseResponse(decodeJsonBody(answer));
    if (parsed.usage) {
      out.input += parsed.usage.input_tokens;
      out.cached += parsed.usage.cached_tokens;
      out.output += parsed.usage.output_tokens;
      const priced = openAiCost(parsed.ok && parsed.model !== '' ? parsed.model : model, parsed.usage);
      out.cost = out.cost === null || priced === null ? null : out.cost + priced;
    }
    if (!parsed.ok) {
      out.failed += 1;
      return;
    }
    for (const site of decideAnswers(item.request, parsed.value)) {
      const span = item.place.get(site.site_id);
      if (span) out.readings.push({ ...span, reading: site.reading });
    }
  });
  return out;
}

/** Output tokens an answered site is expected to take. */
export const outputPerSite = 60;

export interface LlmTokenCount {
  calls: number;
  sites_max: number;
  sites_expected: number;
  input_tokens: number | null;
  cost_expected: number | null;
  cost_max: number | null;
}

export interface ClientLlmPart {
  sites_max: number;
  sites_expected: number;
  requests: LlmRequest[];
}

/** Counts the input tokens of the requests; one failed count makes the input and costs unknown. */
export async function countLlmTokens(part: ClientLlmPart, model: string, ask: AskAi): Promise<LlmTokenCount> {
  let total: number | null = 0;
  await runPool(part.requests, poolLimit, () => total === null, async (request) => {
    let counted: number | null = null;
    try {
      const answer = await ask('count', JSON.stringify(countBody(decideBody(model, request))));
      const value = answer.status === 200 ? (decodeJsonBody(answer) as { input_tokens?: unknown } | null) : null;
      if (typeof value?.input_tokens === 'number' && Number.isFinite(value.input_tokens)) counted = value.input_tokens;
    } catch {
      counted = null;
    }
    total = total === null || counted === null ? null : total + counted;
  });
  const share = part.sites_max === 0 ? 0 : part.sites_expected / part.sites_max;
  const calls = part.requests.length;
  const counted: number | null = total;
  return {
    calls,
    sites_max: part.sites_max,
    sites_expected: part.sites_expected,
    input_tokens: counted,
    cost_expected:
      counted === null
        ? null
        : openAiCost(model, { input_tokens: Math.round(counted * share), cached_tokens: 0, cache_write_tokens: 0, output_tokens: part.sites_expected * outputPerSite }),
    cost_max:
      counted === null
        ? null
        : openAiCost(model, { input_tokens: counted, cached_tokens: 0, cache_write_tokens: 0, output_tokens: calls * maxOutputTokens.decide }),
  };
}

/** Tokens and dollars of one answer, as the service reports them for its own answers. */
export interface OwnAiSpent {
  /** Input tokens neither read from nor written to the cache. */
  input_tokens: number;
  cache_write_tokens: number;
  cache_read_tokens: number;
  output_tokens: number;
  cost_usd: number | null;
}

export type OwnAiAnswer<T extends object = object> =
  | { status: 'would_ask'; input_tokens: number | null; cost_expected_usd: number | null; cost_max_usd: number | null }
  | ({ status: 'ok' } & OwnAiSpent & T)
  | { status: 'key_rejected' }
  | { status: 'rate_limited' }
  /** A paid answer that could not be used keeps what it spent. */
  | ({ status: 'error'; kind: string } & Partial<OwnAiSpent>);

const kindOf = (failure: unknown): string => {
  const kind = typeof failure === 'object' && failure !== null ? (failure as { kind?: unknown }).kind : undefined;
  return typeof kind === 'string' ? kind : 'network';
};

/** One question (or, as a dry run, its token count); never rejects. */
export async function askOpenAi<T extends object>(
  body: ResponsesBody,
  model: string,
  ask: AskAi,
  dryRun: boolean,
  expectedOutput: number,
  read: (value: unknown) => T,
): Promise<OwnAiAnswer<T>> {
  try {
    if (dryRun) {
      const answer = await ask('count', JSON.stringify(countBody(body)));
      if (answer.status === 401 || answer.status === 403) return { status: 'key_rejected' };
      const value = answer.status === 200 ? (decodeJsonBody(answer) as { input_tokens?: unknown } | null) : null;
      const input = typeof value?.input_tokens === 'number' && Number.isFinite(value.input_tokens) ? value.input_tokens : null;
      const price = (output: number) =>
        input === null ? null : openAiCost(model, { input_tokens: input, cached_tokens: 0, cache_write_tokens: 0, output_tokens: output });
      return { status: 'would_ask', input_tokens: input, cost_expected_usd: price(expectedOutput), cost_max_usd: price(body.max_output_tokens) };
    }
    const answer = await ask('respond', JSON.stringify(body));
    if (answer.status === 401 || answer.status === 403) return { status: 'key_rejected' };
    if (answer.status === 429) return { status: 'rate_limited' };
    if (answer.status !== 200) return { status: 'error', kind: `http_${answer.status}` };
    const parsed = parseResponse(decodeJsonBody(answer));
    const spent = (usage: NonNullable<typeof parsed.usage>, priceModel: string): OwnAiSpent => {
      const cached = Math.min(usage.cached_tokens, usage.input_tokens);
      const written = Math.min(usage.cache_write_tokens, usage.input_tokens - cached);
      return {
        input_tokens: usage.input_tokens - cached - written,
        cache_write_tokens: written,
        cache_read_tokens: cached,
        output_tokens: usage.output_tokens,
        cost_usd: openAiCost(priceModel, usage),
      };
    };
    if (!parsed.ok) return { status: 'error', kind: parsed.kind, ...(parsed.usage ? spent(parsed.usage, model) : {}) };
    return { status: 'ok', ...spent(parsed.usage, parsed.model !== '' ? parsed.model : model), ...read(parsed.value) };
  } catch (failure) {
    return { status: 'error', kind: kindOf(failure) };
  }
}
