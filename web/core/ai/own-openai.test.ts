import { describe, expect, it } from 'vitest';
import type { AiKind, RelayResponse } from '../base/bridge-types';
import type { CheckResult, LlmRequest, NormalizeResponse, ReadingDecision } from '../check/check-types';
import { toBase64 } from '../base/base64';
import { answers, errors, type PeerAnswer } from '../../../tests/peers/openai.mjs';
import { answerLlmRequests, askOpenAi, chosenModel, countLlmTokens, llmItems, runPool, type AskAi } from './own-openai';
import { decideBody } from './decide-task';
import { countBody } from './openai-models';
import { openAiCost } from './openai-answer';

const relayed = (answer: PeerAnswer): RelayResponse => ({
  status: answer.status,
  content_type: answer.headers?.['content-type'] ?? null,
  body_base64: toBase64(new TextEncoder().encode(answer.body)),
});
const fromBody = (body: string | undefined) => ({ json: () => JSON.parse(body ?? 'null') });

/** An ask that answers through the stand-in's builders, one answer per call, and records the calls. */
function scriptedAsk(pick: (call: number, kind: AiKind, body: unknown) => PeerAnswer | 'reject' | Promise<PeerAnswer>) {
  const calls: { kind: AiKind; body: unknown }[] = [];
  let inFlight = 0;
  let most = 0;
  const ask: AskAi = async (kind, body) => {
    const n = calls.push({ kind, body: JSON.parse(body) }) - 1;
    inFlight += 1;
    most = Math.max(most, inFlight);
    try {
      await new Promise((resolve) => setTimeout(resolve, 1));
      const answer = await pick(n, kind, JSON.parse(body));
      if (answer === 'reject') throw { kind: 'timeout', message: 'OpenAI /v1/responses timed out' };
      return relayed(answer);
    } finally {
      inFlight -= 1;
    }
  };
  return { ask, calls, most: () => most };
}

const decision = (site_id: string, begin: number, end: number, reading: string): ReadingDecision => ({
  site_id,
  entry_id: `h_${site_id}`,
  surface: 'x'.repeat(end - begin),
  begin,
  end,
  reading,
  source: 'zel',
  confidence: 0.9,
  probabilities: null,
  tokenizer_reading: reading,
  changed_from_tokenizer: false,
  latency_ms: 12,
});

/** A result of chunks each with one paragraph of one doubtful word (candidates あ / い). */
function resultWith(paragraphs: number, chunkOffset = 100): CheckResult {
  const requests: LlmRequest[] = [];
  const decisions: ReadingDecision[] = [];
  for (let p = 0; p < paragraphs; p++) {
    const id = `s${p}`;
    decisions.push(decision(id, p * 10 + 2, p * 10 + 4, 'あ'));
    requests.push({
      paragraph: '前の今日は',
      sites: [{ site_id: id, begin: 2, end: 4, surface: '今日', candidates: [{ key: 'k0', reading: 'い', description: '' }, { key: 'k1', reading: 'あ', description: '' }], copies: [] }],
    });
  }
  const response = { decisions, sites: [], outputs: {}, llm_requests: requests, meta: { degraded: false, warnings: [] } } as NormalizeResponse;
  return { chunks: [{ offset: chunkOffset, response }], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };
}

describe('runPool', () => {
  it('starts items in order with at most the limit in flight and stops taking new ones once told', async () => {
    const started: number[] = [];
    let inFlight = 0;
    let most = 0;
    let stop = false;
    await runPool([...Array(10).keys()], 4, () => stop, async (item) => {
      started.push(item);
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 2));
      if (item === 5) stop = true;
      inFlight -= 1;
    });
    expect(most).toBe(4);
    expect(started).toEqual(started.toSorted((a, b) => a - b));
    expect(started).toContain(5);
    expect(started.length).toBeLessThan(10);
  });

  it.each([[0], [1], [3]])('with %i items runs each once', async (n) => {
    const seen: number[] = [];
    await runPool([...Array(n).keys()], 4, () => false, async (item) => void seen.push(item));
    expect(seen).toEqual([...Array(n).keys()]);
  });
});

describe('llmItems', () => {
  it('maps each site id to its span in whole-text offsets', () => {
    const items = llmItems(resultWith(2, 1000));
    expect(items).toHaveLength(2);
    expect(items[1]!.place.get('s1')).toEqual({ begin: 1012, end: 1014 });
  });
});

describe('answerLlmRequests', () => {
  it('answers every request with the first candidate the stand-in picks, sums tokens and prices each answer', async () => {
    const { ask, calls, most } = scriptedAsk((_, __, body) => answers.completed(fromBody(JSON.stringify(body))));
    const got = await answerLlmRequests(resultWith(6), 'gpt-6-luna', ask);
    expect(calls.every((c) => c.kind === 'respond')).toBe(true);
    expect(most()).toBeLessThanOrEqual(4);
    expect(got.asked).toBe(6);
    expect(got.failed).toBe(0);
    expect(got.stopped).toBeNull();
    expect(got.readings).toHaveLength(6);
    expect(got.readings[0]).toEqual({ begin: 102, end: 104, reading: 'い' });
    expect(got.input).toBeGreaterThan(0);
    expect(got.cost).toBeCloseTo(openAiCost('gpt-6-luna', { input_tokens: got.input, cached_tokens: got.cached, cache_write_tokens: 0, output_tokens: got.output })!, 12);
  });

  it('takes no new request after a 401 while the ones sent finish and count', async () => {
    // The 401 arrives first; the three other requests in flight answer after it.
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    const { ask, calls } = scriptedAsk(async (n, _, body) => {
      if (n === 2) {
        setTimeout(release, 5);
        return errors.badKey('sk-wrong-0000000000000');
      }
      await released;
      return answers.completed(fromBody(JSON.stringify(body)));
    });
    const progress: [number, number][] = [];
    const got = await answerLlmRequests(resultWith(10), 'gpt-6-luna', ask, { onProgress: (d, t) => progress.push([d, t]) });
    expect(got.stopped).toBe('key');
    // four were in flight when the 401 came; no fifth started after it
    expect(calls).toHaveLength(4);
    expect(got.failed).toBe(1);
    expect(got.readings).toHaveLength(3);
    expect(progress.at(-1)).toEqual([4, 10]);
  });

  it.each([
    ['a 429 stops with the rate reason', () => errors.rateLimit(), 'rate', 1],
    ['a 403 stops with the key reason', () => errors.modelAccess('gpt-6-luna'), 'key', 1],
    ['a 500 only fails its item', () => errors.server(), null, 1],
  ] as const)('%s', async (_, failing, stopped, failed) => {
    const { ask } = scriptedAsk((n, __, body) => (n === 0 ? failing() : answers.completed(fromBody(JSON.stringify(body)))));
    const got = await answerLlmRequests(resultWith(2), 'gpt-6-luna', ask);
    expect(got.stopped).toBe(stopped);
    expect(got.failed).toBe(failed);
  });

  it('counts a rejected ask, a refusal and a cut answer as failed but keeps what the paid ones spent', async () => {
    const { ask } = scriptedAsk((n, _, body) => {
      const request = fromBody(JSON.stringify(body));
      return n === 0 ? 'reject' : n === 1 ? answers.refusal(request) : n === 2 ? answers.incomplete(request) : answers.completed(request);
    });
    const got = await answerLlmRequests(resultWith(4), 'gpt-6-luna', ask);
    expect(got.failed).toBe(3);
    expect(got.readings).toHaveLength(1);
    expect(got.output).toBeGreaterThan(4096);
    expect(got.cost).not.toBeNull();
  });

  it('gives a null cost once one answer names a model without a price', async () => {
    const { ask } = scriptedAsk((n, _, body) => {
      const answer = answers.completed(fromBody(JSON.stringify(body)));
      if (n !== 1) return answer;
      const value = JSON.parse(answer.body);
      return { ...answer, body: JSON.stringify({ ...value, model: 'gpt-9-nova-2026-01-01' }) };
    });
    const got = await answerLlmRequests(resultWith(3), 'gpt-6-luna', ask);
    expect(got.cost).toBeNull();
    expect(got.readings).toHaveLength(3);
  });

  it('gives a reading to a site and each of its copies through their own decisions', async () => {
    const result = resultWith(1);
    result.chunks[0]!.response.decisions.push(decision('s5', 30, 32, 'あ'));
    result.chunks[0]!.response.llm_requests![0]!.sites[0]!.copies = ['s5'];
    const { ask } = scriptedAsk((_, __, body) => answers.completed(fromBody(JSON.stringify(body))));
    const got = await answerLlmRequests(result, 'gpt-6-luna', ask);
    expect(got.readings).toEqual([
      { begin: 102, end: 104, reading: 'い' },
      { begin: 130, end: 132, reading: 'い' },
    ]);
  });
});

const part = (n: number, sitesMax: number, sitesExpected: number) => ({
  sites_max: sitesMax,
  sites_expected: sitesExpected,
  requests: llmItems(resultWith(n)).map((i) => i.request),
});
const countAnswer = (tokens: number): PeerAnswer => ({ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify({ object: 'response.input_tokens', input_tokens: tokens }) });

describe('countLlmTokens', () => {
  it('sums the counts and prices the expected and the upper case', async () => {
    const { ask, calls } = scriptedAsk(() => countAnswer(1000));
    const got = await countLlmTokens(part(3, 4, 2), 'gpt-6.1-sol', ask);
    expect(calls.map((c) => c.kind)).toEqual(['count', 'count', 'count']);
    expect(calls[0]!.body).toEqual(countBody(decideBody('gpt-6.1-sol', part(1, 1, 1).requests[0]!)));
    expect(got).toEqual({
      calls: 3,
      sites_max: 4,
      sites_expected: 2,
      input_tokens: 3000,
      cost_expected: (1500 * 2 + 2 * 60 * 10) / 1e6,
      cost_max: (3000 * 2 + 3 * 4096 * 10) / 1e6,
    });
  });

  it('estimates from zero input when there are no sites', async () => {
    const { ask } = scriptedAsk(() => countAnswer(500));
    const got = await countLlmTokens(part(1, 0, 0), 'gpt-6-luna', ask);
    expect(got.cost_expected).toBe(0);
    expect(got.cost_max).toBeCloseTo((500 * 0.1 + 4096 * 0.5) / 1e6, 12);
  });

  it.each([
    ['a 500', () => errors.server()],
    ['a rejected ask', () => 'reject' as const],
    ['an answer without a number', () => ({ ...countAnswer(0), body: '{"input_tokens":"12"}' })],
  ])('makes the input and both costs unknown after %s', async (_, failing) => {
    const { ask } = scriptedAsk((n) => (n === 1 ? failing() : countAnswer(100)));
    const got = await countLlmTokens(part(6, 6, 2), 'gpt-6-luna', ask);
    expect([got.input_tokens, got.cost_expected, got.cost_max]).toEqual([null, null, null]);
    expect(got.calls).toBe(6);
  });
});

describe('askOpenAi', () => {
  const body = decideBody('gpt-6-luna', part(1, 1, 1).requests[0]!);
  const read = (value: unknown) => ({ value });

  it.each([
    ['a dry run whose count answers 500', true, () => errors.server(), { status: 'would_ask', input_tokens: null, cost_expected_usd: null, cost_max_usd: null }],
    ['a dry run with a refused key', true, () => errors.badKey('sk-x-000000000000000'), { status: 'key_rejected' }],
    ['a real run answering 403', false, () => errors.modelAccess('gpt-6-luna'), { status: 'key_rejected' }],
    ['a real run answering 429', false, () => errors.quota(), { status: 'rate_limited' }],
    ['a real run answering a plain 500', false, () => errors.plainServer(), { status: 'error', kind: 'http_500' }],
    ['a rejected ask', false, () => 'reject' as const, { status: 'error', kind: 'timeout' }],
  ])('%s', async (_, dryRun, answer, expected) => {
    const { ask } = scriptedAsk(() => answer());
    expect(await askOpenAi(body, 'gpt-6-luna', ask, dryRun, 40, read)).toEqual(expected);
  });

  it('prices a dry run with the expected output and with the body’s output budget', async () => {
    const { ask, calls } = scriptedAsk(() => countAnswer(2000));
    const got = (await askOpenAi(body, 'gpt-6-luna', ask, true, 40, read)) as { status: string; cost_expected_usd: number; cost_max_usd: number };
    expect(calls).toEqual([{ kind: 'count', body: countBody(body) }]);
    expect(got.status).toBe('would_ask');
    expect(got.cost_expected_usd).toBeCloseTo((2000 * 0.1 + 40 * 0.5) / 1e6, 12);
    expect(got.cost_max_usd).toBeCloseTo((2000 * 0.1 + 4096 * 0.5) / 1e6, 12);
  });

  it('reports cache reads and writes apart from the rest of the input, and prices writes as input', async () => {
    const usage = { input_tokens: 1000, input_tokens_details: { cached_tokens: 400, cache_write_tokens: 100 }, output_tokens: 50 };
    const { ask } = scriptedAsk((_, __, sent) => {
      const answer = answers.completed(fromBody(JSON.stringify(sent)));
      return { ...answer, body: JSON.stringify({ ...JSON.parse(answer.body), usage }) };
    });
    const got = await askOpenAi(body, 'gpt-6-luna', ask, false, 40, read);
    expect(got).toMatchObject({ status: 'ok', input_tokens: 500, cache_write_tokens: 100, cache_read_tokens: 400, output_tokens: 50 });
    expect((got as { cost_usd: number }).cost_usd).toBeCloseTo((600 * 0.1 + 400 * 0.01 + 50 * 0.5) / 1e6, 12);
    expect((got as unknown as { value: unknown }).value).toEqual({ answers: { s0: 'k0' } });
  });

  it.each([
    ['incomplete', answers.incomplete],
    ['refusal', answers.refusal],
    ['shape', answers.notJson],
  ])('keeps the tokens and cost of a paid answer it could not use (%s)', async (kind, builder) => {
    const { ask } = scriptedAsk((_, __, sent) => builder(fromBody(JSON.stringify(sent))));
    const got = await askOpenAi(body, 'gpt-6-luna', ask, false, 40, read);
    expect(got).toMatchObject({ status: 'error', kind });
    const spent = got as { input_tokens: number; output_tokens: number; cost_usd: number };
    expect(spent.input_tokens + spent.output_tokens).toBeGreaterThan(0);
    expect(spent.cost_usd).toBeGreaterThan(0);
  });
});

describe('chosenModel', () => {
  it.each([
    [null, 'gpt-6-luna'],
    ['gpt-6-astra', 'gpt-6-astra'],
    ['gpt-4o', 'gpt-6-luna'],
    ['', 'gpt-6-luna'],
  ])('%s gives %s', (stored, model) => {
    expect(chosenModel(stored)).toBe(model);
  });
});
