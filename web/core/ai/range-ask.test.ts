import { describe, expect, it } from 'vitest';
import type { AiKind, RelayResponse } from '../base/bridge-types';
import { toBase64 } from '../base/base64';
import { answers, errors, type PeerAnswer } from '../../../tests/peers/openai.mjs';
import {
  askRangeOpenAi,
  ownKeyQuestion,
  rangeAnswerView,
  rangeEstimateLine,
  rangeParties,
  rangePending,
  upperQuestion,
  type OwnRangeAnswer,
  type RangeResponse,
} from './range-ask';
import { openAiCost } from './openai-answer';
import { maxOutputTokens } from './openai-models';

const relayed = (answer: PeerAnswer): RelayResponse => ({
  status: answer.status,
  content_type: answer.headers?.['content-type'] ?? null,
  body_base64: toBase64(new TextEncoder().encode(answer.body)),
});

/** An ask answered by the stand-in OpenAI's builders. */
function standIn(pick: (request: { json(): unknown }) => PeerAnswer) {
  const calls: { kind: AiKind; body: Record<string, unknown> }[] = [];
  const ask = async (kind: AiKind, body: string) => {
    calls.push({ kind, body: JSON.parse(body) });
    return relayed(pick({ json: () => JSON.parse(body) }));
  };
  return { ask, calls };
}

const question = { text: '昨日、紅葉を見た。', begin: 3, end: 5 };

describe('askRangeOpenAi', () => {
  it('asks the range task with the span marked and reads a hiragana reading', async () => {
    const { ask, calls } = standIn((r) => answers.completed(r));
    const got = await askRangeOpenAi({ ...question, domain: '旅行' }, 'gpt-6-luna', ask, false);
    expect(calls[0]!.kind).toBe('respond');
    expect(calls[0]!.body['input']).toBe('この原稿の分野: 旅行\n\n段落:\n昨日、【紅葉】を見た。');
    expect((calls[0]!.body['text'] as { format: { name: string } }).format.name).toBe('reading');
    expect(got.status).toBe('ok');
    if (got.status !== 'ok') return;
    expect(got.reading).toMatch(/^[\u3041-\u3096ー]+$/);
    expect(got.output_tokens).toBeGreaterThan(0);
  });

  it('estimates 40 output tokens expected and the task maximum as the upper bound', async () => {
    const { ask, calls } = standIn(() => ({ status: 200, headers: { 'content-type': 'application/json' }, body: '{"input_tokens":1000}' }));
    const got = await askRangeOpenAi(question, 'gpt-6.1-sol', ask, true);
    expect(calls[0]!.kind).toBe('count');
    const usage = (output: number) => ({ input_tokens: 1000, cached_tokens: 0, cache_write_tokens: 0, output_tokens: output });
    expect(got).toEqual({
      status: 'would_ask',
      input_tokens: 1000,
      cost_expected_usd: openAiCost('gpt-6.1-sol', usage(40)),
      cost_max_usd: openAiCost('gpt-6.1-sol', usage(maxOutputTokens.range)),
    });
  });

  it.each([
    ['incomplete', answers.incomplete],
    ['refusal', answers.refusal],
    ['shape', answers.notJson],
  ] as const)('an answer that cannot be used (%s) keeps the tokens it spent', async (kind, answer) => {
    const { ask } = standIn(answer);
    const got = await askRangeOpenAi(question, 'gpt-6-luna', ask, false);
    expect(got.status).toBe('error');
    if (got.status !== 'error') return;
    expect(got.kind).toBe(kind);
    expect(got.input_tokens).toBeGreaterThan(0);
    expect(got.cost_usd).toBeGreaterThan(0);
  });
});

describe('who is asked', () => {
  it.each([
    [false, true, true, { service: ['zel', 'claude'], own: false }],
    [false, false, true, { service: ['claude'], own: false }],
    [true, true, true, { service: ['zel'], own: true }],
    [true, false, false, { service: [], own: false }],
  ])('own key %s, Zel %s, second %s', (ownKey, zel, second, expected) => {
    expect(rangeParties(ownKey, zel, second)).toEqual(expected);
  });
});

const wouldAsk = (max: number | null, cached = false) => ({
  status: 'would_ask',
  cached,
  input_tokens: 1234,
  output_tokens_expected: 12,
  output_tokens_max: 1024,
  cost_expected_usd: 0.0003,
  cost_max_usd: max,
});
const ownWould = (max: number | null): OwnRangeAnswer => ({ status: 'would_ask', input_tokens: 1500, cost_expected_usd: 0.0002, cost_max_usd: max });

describe('the estimate line', () => {
  it.each<[string, RangeResponse | null, OwnRangeAnswer | null, string]>([
    [
      'Zel and the upper AI',
      { zel: { status: 'would_ask', candidates: ['こうよう', 'もみじ'], cached: false }, claude: wouldAsk(0.0012) },
      null,
      '見積もり: Zel: 候補 2 個 / 上位の AI: 入力 1,234 トークン・出力 目安 12（上限 1,024）、費用 目安 $0.0003（上限 $0.0012）',
    ],
    [
      'both from the cache',
      { zel: { status: 'would_ask', candidates: ['a', 'b', 'c'], cached: true }, claude: wouldAsk(0.5, true) },
      null,
      '見積もり: Zel: 候補 3 個（キャッシュから答える） / 上位の AI: キャッシュから答える（費用 0）',
    ],
    ['a cut word', { zel: { status: 'cut_token' }, claude: null }, null, '見積もり: Zel: 範囲が語の途中で切れているので候補を作れない'],
    ['no readings, no upper AI', { zel: { status: 'no_readings' }, claude: { status: 'not_configured' } }, null, '見積もり: Zel: 候補を作れない（読みの無い部分か、読みが 1 つ） / 上位の AI: なし'],
    ['no Zel, a refused key', { zel: { status: 'not_configured' }, claude: { status: 'key_rejected' } }, null, '見積もり: Zel: なし / 上位の AI: 鍵が使えない'],
    ['Zel with the own key', { zel: { status: 'would_ask', candidates: ['a', 'b'] }, claude: null }, ownWould(0.0005), '見積もり: Zel: 候補 2 個 / あなたの OpenAI: 入力 1,500 トークン・費用 目安 $0.0002（上限 $0.0005）'],
    ['the own key alone, count failed', null, { status: 'would_ask', input_tokens: null, cost_expected_usd: null, cost_max_usd: null }, '見積もり: あなたの OpenAI: 入力 不明 トークン・費用 目安 不明（上限 不明）'],
    ['a refused own key', null, { status: 'key_rejected' }, '見積もり: あなたの OpenAI: 鍵が使えない'],
    ['an own key that cannot estimate', null, { status: 'error', kind: 'network' }, '見積もり: あなたの OpenAI: 見積もれない'],
  ])('%s', (_, service, own, line) => {
    expect(rangeEstimateLine(service, own)).toBe(line);
  });
});

describe('the questions before spending', () => {
  const limit = 0.1;
  it.each<[string, OwnRangeAnswer | null, string | null]>([
    ['within the limit', ownWould(0.1), null],
    ['over the limit', ownWould(0.11), '見積もり: あなたの OpenAI: 入力 1,500 トークン・費用 目安 $0.0002（上限 $0.11）\n\n費用の上限（$0.10）を超えるかもしれません。あなたの OpenAI に送りますか？'],
    ['an unknown cost', ownWould(null), '見積もり: あなたの OpenAI: 入力 1,500 トークン・費用 目安 $0.0002（上限 不明）\n\n費用の上限（$0.10）を超えるかもしれません。あなたの OpenAI に送りますか？'],
    ['a refused key', { status: 'key_rejected' }, '見積もり: あなたの OpenAI: 鍵が使えない\n\n費用の上限（$0.10）を超えるかもしれません。あなたの OpenAI に送りますか？'],
  ])('own key: %s', (_, estimate, asked) => {
    expect(ownKeyQuestion(estimate, limit)).toBe(asked);
  });

  it.each<[string, RangeResponse | null, string | null]>([
    ['no estimate', null, '見積もりが取れていません。\n\n費用の上限（$0.10）を超えるかもしれません。AI に送りますか？'],
    ['within the limit', { zel: null, claude: wouldAsk(0.1) }, null],
    ['from the cache', { zel: null, claude: wouldAsk(5, true) }, null],
    ['not configured', { zel: null, claude: { status: 'not_configured' } }, null],
    ['over the limit', { zel: null, claude: wouldAsk(0.2) }, '見積もり: 上位の AI: 入力 1,234 トークン・出力 目安 12（上限 1,024）、費用 目安 $0.0003（上限 $0.20）\n\n費用の上限（$0.10）を超えるかもしれません。AI に送りますか？'],
    ['an unknown cost', { zel: null, claude: wouldAsk(null) }, '見積もり: 上位の AI: 入力 1,234 トークン・出力 目安 12（上限 1,024）、費用 目安 $0.0003（上限 不明）\n\n費用の上限（$0.10）を超えるかもしれません。AI に送りますか？'],
  ])('upper AI: %s', (_, estimate, asked) => {
    expect(upperQuestion(estimate, limit)).toBe(asked);
  });

  it('an own-key ask carries its own estimate, not the service one', () => {
    const service: RangeResponse = { zel: { status: 'would_ask', candidates: [] }, claude: wouldAsk(0.3) };
    expect(rangePending(rangeParties(true, true, true), service, ownWould(0.0005))).toEqual({ expected: 0.0002, max: 0.0005 });
    expect(rangePending(rangeParties(false, true, true), service, null)).toEqual({ expected: 0.0003, max: 0.3 });
    expect(rangePending(rangeParties(false, true, false), service, null)).toEqual({ expected: 0.0003, max: 0.3 });
    expect(rangePending(rangeParties(true, true, true), service, { status: 'key_rejected' })).toBeNull();
  });
});

describe('the answers', () => {
  const zelOk = (margin: number | null, source = 'zel', candidates: string[] = ['こうよう', 'もみじ']) => ({
    status: 'ok',
    reading: 'こうよう',
    probabilities: { こうよう: 0.654, もみじ: 0.346 },
    margin,
    source,
    candidates,
  });

  it.each<[string, RangeResponse, string[], string[]]>([
    ['a sure Zel', { zel: zelOk(0.7), claude: null }, [' Zel: こうよう（確率 0.65）'], []],
    ['an unsure Zel', { zel: zelOk(0.69), claude: null }, [' Zel: こうよう（確率 0.65・自信が無い）'], []],
    ['Zel from the cache', { zel: zelOk(null, 'cache'), claude: null }, [' Zel: こうよう（確率 0.65・キャッシュ）'], []],
    ['Zel without a probability', { zel: { ...zelOk(0.9), probabilities: {} }, claude: null }, [' Zel: こうよう（確率 ?）'], []],
    ['Zel undecided', { zel: { ...zelOk(0.1), reading: null }, claude: null }, [], ['Zel: 候補から決められなかった']],
    ['Zel cut', { zel: { status: 'cut_token' }, claude: null }, [], ['Zel: 範囲が語の途中で切れているので候補を作れない（語の切れ目で選び直すか、上位の AI に聞く）']],
    ['Zel failed', { zel: { status: 'error', kind: 'timeout' }, claude: { status: 'not_configured' } }, [], ['Zel: 答えが得られなかった（timeout）', '上位の AI: なし']],
    [
      'the upper AI paid',
      { zel: null, claude: { status: 'ok', reading: 'もみじ', source: 'claude', input_tokens: 420, output_tokens: 11, cost_usd: 0.0003 } },
      [' 上位の AI: もみじ（入力 420・出力 11 トークン・$0.0003）'],
      [],
    ],
    ['the upper AI from the cache', { zel: null, claude: { status: 'ok', reading: 'もみじ', source: 'cache', input_tokens: 0, output_tokens: 0, cost_usd: 0 } }, [' 上位の AI: もみじ（キャッシュ・費用 0）'], []],
    ['the upper AI undecided', { zel: null, claude: { status: 'ok', reading: null, source: 'claude', input_tokens: 5, output_tokens: 1, cost_usd: null } }, [], ['上位の AI: 決められなかった（入力 5・出力 1 トークン・不明）']],
    ['the upper AI failed', { zel: null, claude: { status: 'error', kind: 'overloaded' } }, [], ['上位の AI: 答えが得られなかった（overloaded）']],
  ])('%s', (_, service, labels, notes) => {
    const view = rangeAnswerView(service, null);
    expect(view.choices.map((c) => c.label)).toEqual(labels);
    expect(view.notes).toEqual(notes);
  });

  it.each<[string, RangeResponse, number]>([
    ['a paid upper AI with a Zel question', { zel: zelOk(0.9), claude: { status: 'ok', reading: 'x', source: 'claude', input_tokens: 1, output_tokens: 1, cost_usd: 0 } }, 1],
    ['a paid upper AI with Zel from the cache', { zel: zelOk(0.9, 'cache'), claude: { status: 'ok', reading: 'x', source: 'claude', input_tokens: 1, output_tokens: 1, cost_usd: 0 } }, 0],
  ])('%s counts the Zel question', (_, service, zel) => {
    expect(rangeAnswerView(service, null).runs).toEqual([{ calls: 1, input: 1, cacheRead: 0, output: 1, cost: 0, zel }]);
  });

  it.each<[string, RangeResponse, number]>([
    ['Zel alone', { zel: zelOk(0.9), claude: null }, 0],
    ['the upper AI from the cache', { zel: null, claude: { status: 'ok', reading: 'もみじ', source: 'cache', input_tokens: 0, output_tokens: 0, cost_usd: 0 } }, 0],
  ])('%s adds no cost record', (_, service, runs) => {
    expect(rangeAnswerView(service, null).runs).toHaveLength(runs);
  });

  // 900 fresh, 400 written to the prompt cache and 1100 read from it: 2400 input tokens in all.
  const spent = { input_tokens: 900, cache_write_tokens: 400, cache_read_tokens: 1100, output_tokens: 30, cost_usd: 0.00021 };
  const ownRun = { calls: 1, input: 2400, cacheRead: 1100, output: 30, cost: 0.00021, zel: 0, ai: 'openai' };
  it.each<[string, OwnRangeAnswer, string[], string[], object[]]>([
    ['answered', { status: 'ok', ...spent, reading: 'もみじ' }, [' あなたの OpenAI: もみじ（入力 2400・出力 30 トークン・$0.0002）'], [], [ownRun]],
    ['undecided', { status: 'ok', ...spent, reading: null }, [], ['あなたの OpenAI: 決められなかった（入力 2400・出力 30 トークン・$0.0002）'], [ownRun]],
    ['paid but unusable', { status: 'error', kind: 'refusal', ...spent }, [], ['あなたの OpenAI: 答えが得られなかった（refusal）'], [ownRun]],
    ['failed before any answer', { status: 'error', kind: 'http_500' }, [], ['あなたの OpenAI: 答えが得られなかった（http_500）'], []],
    ['a refused key', { status: 'key_rejected' }, [], ['あなたの OpenAI: 鍵が使えない（期限切れ・止められた・残高が無いなど）'], []],
    ['rate limited', { status: 'rate_limited' }, [], ['あなたの OpenAI: 利用の上限に当たった（少し待ってから）'], []],
  ])('own key %s', (_, own, labels, notes, runs) => {
    const view = rangeAnswerView({ zel: null, claude: null }, own);
    expect(view.choices.map((c) => c.label)).toEqual(labels);
    expect(view.notes).toEqual(notes);
    expect(view.runs).toEqual(runs);
  });

  it('a refused key of the service is told to the alert banner', () => {
    expect(rangeAnswerView({ zel: null, claude: { status: 'key_rejected' } }, null)).toMatchObject({ upperKeyRejected: true, notes: ['上位の AI: 鍵が使えない'] });
  });

  it.each<[number, number]>([
    [1, 0],
    [2, 2],
    [10, 8],
  ])('Zel with %i candidates offers the first %i to learn', (n, offered) => {
    const candidates = [...'あいうえおかきくけこ'].slice(0, n);
    const view = rangeAnswerView({ zel: zelOk(0.9, 'zel', candidates), claude: null }, null);
    expect(view.zelCandidates).toEqual(offered === 0 ? null : candidates.slice(0, offered));
  });

  it.each<[string, string[], string[] | null]>([
    ['repeats are offered once', ['こうよう', 'もみじ', 'こうよう', 'もみじ'], ['こうよう', 'もみじ']],
    ['katakana, empty and over-long ones are left out', ['こうよう', 'コウヨウ', '', 'あ'.repeat(33), 'もみじ'], ['こうよう', 'もみじ']],
    ['fewer than 2 readings left offer nothing', ['こうよう', 'コウヨウ', 'こうよう'], null],
  ])('Zel\'s candidates to learn: %s', (_, candidates, offered) => {
    expect(rangeAnswerView({ zel: zelOk(0.9, 'zel', candidates), claude: null }, null).zelCandidates).toEqual(offered);
  });

  it('answers in the order Zel, upper AI, own key', () => {
    const view = rangeAnswerView(
      { zel: zelOk(0.9), claude: { status: 'ok', reading: 'もみじ', source: 'cache', input_tokens: 0, output_tokens: 0, cost_usd: 0 } },
      { status: 'ok', ...spent, reading: 'こうよう' },
    );
    expect(view.choices.map((c) => c.who)).toEqual(['Zel', '上位の AI', 'あなたの OpenAI']);
  });
});

it('a failed key is a 401 of the stand-in', async () => {
  const { ask } = standIn(() => errors.badKey('sk-proj-0123456789abcdefghij'));
  expect(await askRangeOpenAi(question, 'gpt-6-luna', ask, true)).toEqual({ status: 'key_rejected' });
});
