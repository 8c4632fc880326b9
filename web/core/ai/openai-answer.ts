// Reading an OpenAI answer: what it says, what it cost in tokens, and that cost in dollars.
// Any value is accepted; a malformed answer becomes a failed result, never a throw.
import { openAiModels } from './openai-models';

/** Tokens of one answer. `cache_write_tokens` is the part of the input written to OpenAI's prompt cache. */
export interface AiUsage {
  input_tokens: number;
  cached_tokens: number;
  cache_write_tokens: number;
  output_tokens: number;
}

export type ParsedAnswer =
  | { ok: true; value: unknown; model: string; usage: AiUsage }
  | { ok: false; kind: 'incomplete' | 'refusal' | 'shape'; usage: AiUsage | null };

type Obj = Record<string, unknown>;

const isObject = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
const emptyUsage: AiUsage = { input_tokens: 0, cached_tokens: 0, cache_write_tokens: 0, output_tokens: 0 };

function usageOf(answer: Obj): AiUsage | null {
  const usage = answer.usage;
  if (!isObject(usage)) return null;
  const details = isObject(usage.input_tokens_details) ? usage.input_tokens_details : {};
  return {
    input_tokens: count(usage.input_tokens),
    cached_tokens: count(details.cached_tokens),
    cache_write_tokens: count(details.cache_write_tokens),
    output_tokens: count(usage.output_tokens),
  };
}

export function parseResponse(body: unknown): ParsedAnswer {
  const answer = isObject(body) ? body : {};
  const usage = usageOf(answer);
  if (answer.status !== 'completed') return { ok: false, kind: 'incomplete', usage };

  const output = Array.isArray(answer.output) ? answer.output : [];
  const content = output
    .filter((item): item is Obj => isObject(item) && item.type === 'message')
    .flatMap((item) => (Array.isArray(item.content) ? item.content : []))
    .filter(isObject);
  if (content.some((part) => part.type === 'refusal')) return { ok: false, kind: 'refusal', usage };

  const text = content.find((part) => part.type === 'output_text')?.text;
  if (typeof text !== 'string') return { ok: false, kind: 'shape', usage };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, kind: 'shape', usage };
  }
  return { ok: true, value, model: typeof answer.model === 'string' ? answer.model : '', usage: usage ?? emptyUsage };
}

/**
 * US dollars for one answer, or null for a model without a price. A dated name ("gpt-6-luna-2026-09-29")
 * is priced as its model. Cache writes are a part of the input and cost what input costs; only
 * cache reads get the cached price.
 */
export function openAiCost(model: string, usage: AiUsage): number | null {
  const row = openAiModels.find((m) => model === m.id || model.startsWith(`${m.id}-`));
  if (!row) return null;
  const cached = Math.min(usage.cached_tokens, usage.input_tokens);
  return ((usage.input_tokens - cached) * row.input + cached * row.cached + usage.output_tokens * row.output) / 1_000_000;
}
