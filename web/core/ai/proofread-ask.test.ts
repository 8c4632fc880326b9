import { describe, expect, it } from 'vitest';
import type { RelayResponse } from '../base/bridge-types';
import { toBase64 } from '../base/base64';
import { answers, type PeerAnswer } from '../../../tests/peers/openai.mjs';
import type { AskAi } from './own-openai';
import { proofreadOpenAi, readServiceAnswer, serviceIssues } from './proofread-ask';
import { proofreadBody, type ProofWord } from './proofread-task';
import { countBody } from './openai-models';

// 数日後に他の本: 数 すう, 日 にち, 後 ご, 他 た, 本 ほん.
const text = '数日後に他の本';
const words: ProofWord[] = [
  { begin: 0, end: 1, reading: 'すう' },
  { begin: 1, end: 2, reading: 'にち' },
  { begin: 2, end: 3, reading: 'ご' },
  { begin: 4, end: 5, reading: 'た' },
  { begin: 6, end: 7, reading: 'ほん' },
];
const said = (begin: unknown, end: unknown, suggested: unknown, more: object = {}) => ({
  begin, end, surface: 'どれでも', current: 'なんでも', suggested, kind: '読み違い', note: '理由', ...more,
});

describe("the service's issues take the own key's checks", () => {
  it.each<[string, unknown, object]>([
    ['on word bounds: surface and current come from the paragraph', said(0, 3, 'すうじつご'), {}],
    ['a span that ends inside no word end', said(0, 4, 'すうじつごに'), { range: 1 }],
    ['a span that starts on no word start', said(3, 5, 'にほか'), { range: 1 }],
    ['offsets that are not integers', said('0', 1, 'かず'), { shape: 1 }],
    ['a kind outside the six', said(0, 1, 'かず', { kind: '誤字' }), { shape: 1 }],
    ['a note that is missing', said(0, 1, 'かず', { note: undefined }), { shape: 1 }],
    ['not an object', 'issue', { shape: 1 }],
    ['katakana for a reading', said(4, 5, 'ホカ'), { reading: 1 }],
    ['the same sounds as now', said(0, 1, 'すー'), { same: 1 }],
  ])('%s', (_name, issue, dropped) => {
    const got = serviceIssues([issue], {}, text, words);
    expect(got.dropped).toEqual(dropped);
    if (Object.keys(dropped).length === 0) {
      expect(got.issues).toEqual([{ begin: 0, end: 3, surface: '数日後', current: 'すうにちご', suggested: 'すうじつご', kind: '読み違い', note: '理由' }]);
    } else {
      expect(got.issues).toEqual([]);
    }
  });

  it("keeps at most 20 and adds the service's own drop counts by known reason", () => {
    const long = Array.from({ length: 25 }, () => '日の').join('');
    const many = Array.from({ length: 25 }, (_, i) => ({ begin: 2 * i, end: 2 * i + 1, reading: 'ひ' }));
    const got = serviceIssues(many.map((w) => said(w.begin, w.end, 'にち')), { gap: 2, same: '3', made_up: 4 }, long, many);
    expect(got.issues).toHaveLength(20);
    expect(got.dropped).toEqual({ too_many: 5, gap: 2 });
  });
});

describe('readServiceAnswer', () => {
  it.each<[string, unknown, object]>([
    ['a dry run', { status: 'would_ask', input_tokens: 321, cost_expected_usd: 0.001, cost_max_usd: null }, { status: 'would_ask', input_tokens: 321, cost_expected_usd: 0.001, cost_max_usd: null }],
    ['a dry run without numbers', { status: 'would_ask', input_tokens: '1', cost_expected_usd: -1 }, { status: 'would_ask', input_tokens: null, cost_expected_usd: null, cost_max_usd: null }],
    [
      'an answer',
      { status: 'ok', input_tokens: 300, cache_write_tokens: 1, cache_read_tokens: 2, output_tokens: 24, cost_usd: 0.001, issues: [said(4, 5, 'ほか')], dropped: { shape: 1 } },
      { status: 'ok', input_tokens: 300, cache_write_tokens: 1, cache_read_tokens: 2, output_tokens: 24, cost_usd: 0.001, issues: [{ begin: 4, end: 5, surface: '他', current: 'た', suggested: 'ほか', kind: '読み違い', note: '理由' }], dropped: { shape: 1 } },
    ],
    ['an answer with nothing in it', { status: 'ok' }, { status: 'ok', input_tokens: 0, cache_write_tokens: 0, cache_read_tokens: 0, output_tokens: 0, cost_usd: null, issues: [], dropped: {} }],
    ['no key upstream', { status: 'not_configured' }, { status: 'not_configured' }],
    ['a refused key', { status: 'key_rejected' }, { status: 'key_rejected' }],
    ['a rate limit', { status: 'rate_limited' }, { status: 'rate_limited' }],
    ['an error', { status: 'error', kind: 'timeout' }, { status: 'error', kind: 'timeout' }],
    ['an unknown status', { status: 'maybe' }, { status: 'error', kind: 'shape' }],
    ['not an object', [1, 2], { status: 'error', kind: 'shape' }],
  ])('%s', (_name, value, expected) => {
    expect(readServiceAnswer(value, text, words)).toEqual(expected);
  });
});

describe('proofreadOpenAi', () => {
  const relayed = (answer: PeerAnswer): RelayResponse => ({
    status: answer.status,
    content_type: answer.headers?.['content-type'] ?? null,
    body_base64: toBase64(new TextEncoder().encode(answer.body)),
  });
  const request = (body: unknown) => ({ json: () => body });
  const paragraph = { text, readings: words, domain: '料理' };

  it('sends the proofread question and validates the answer against the paragraph', async () => {
    const sent: unknown[] = [];
    const ask: AskAi = async (_kind, body) => {
      sent.push(JSON.parse(body));
      return relayed(answers.completed(request(JSON.parse(body)), {
        issues: [
          { from: 1, to: 3, reading: 'すうじつご', kind: '区切り', note: '数日は すうじつ' },
          { from: 4, to: 4, reading: 'ほか', kind: '読み違い', note: '' },
          { from: 9, to: 9, reading: 'ほか', kind: '読み違い', note: '' },
        ],
      }));
    };
    const got = await proofreadOpenAi(paragraph, 'gpt-6-luna', ask, false);
    expect(sent).toEqual([proofreadBody('gpt-6-luna', paragraph)]);
    expect(got).toMatchObject({
      status: 'ok',
      issues: [
        { begin: 0, end: 3, surface: '数日後', current: 'すうにちご', suggested: 'すうじつご' },
        { begin: 4, end: 5, surface: '他', current: 'た', suggested: 'ほか' },
      ],
      dropped: { range: 1 },
    });
  });

  it('estimates with 600 expected output tokens', async () => {
    const sent: unknown[] = [];
    const ask: AskAi = async (kind, body) => {
      sent.push([kind, JSON.parse(body)]);
      return relayed({ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify({ object: 'response.input_tokens', input_tokens: 1000 }) });
    };
    const got = await proofreadOpenAi(paragraph, 'gpt-6-luna', ask, true);
    expect(sent).toEqual([['count', countBody(proofreadBody('gpt-6-luna', paragraph))]]);
    expect(got.status).toBe('would_ask');
    expect((got as { cost_expected_usd: number }).cost_expected_usd).toBeCloseTo((1000 * 0.1 + 600 * 0.5) / 1e6, 12);
    expect((got as { cost_max_usd: number }).cost_max_usd).toBeCloseTo((1000 * 0.1 + 8192 * 0.5) / 1e6, 12);
  });

  it('an answer cut short keeps what it spent', async () => {
    const ask: AskAi = async (_kind, body) => relayed(answers.incomplete(request(JSON.parse(body))));
    const got = await proofreadOpenAi(paragraph, 'gpt-6-luna', ask, false);
    expect(got).toMatchObject({ status: 'error', kind: 'incomplete' });
    expect((got as { output_tokens: number }).output_tokens).toBe(8192);
  });
});
