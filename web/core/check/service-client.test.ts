import { describe, expect, it, vi } from 'vitest';
import { ServiceClient, SoruMikaError } from './service-client';
import { relayFetch } from './relay-fetch';
import { relayAnswer } from '../../testing/test-page';
import type { RelayRequest, RelayResponse } from '../base/bridge-types';

function clientAnswering(answer: RelayResponse | { reject: unknown }) {
  const http = vi.fn(async (_req: RelayRequest) => {
    if ('reject' in answer) throw answer.reject;
    return answer;
  });
  const client = new ServiceClient({ baseUrl: 'https://sorumika.invalid///', fetch: relayFetch({ http }, 'sorumika'), timeoutMs: 60000 });
  return { client, http };
}

describe('ServiceClient', () => {
  it.each([
    ['normalize', (c: ServiceClient) => c.normalize('今日', { mode: 'fast' }), '/v1/normalize', { text: '今日', options: { mode: 'fast' } }],
    ['normalize without options', (c: ServiceClient) => c.normalize('今日'), '/v1/normalize', { text: '今日', options: {} }],
    ['estimate', (c: ServiceClient) => c.estimate('今日', { mode: 'max' }), '/v1/estimate', { text: '今日', options: { mode: 'max' } }],
    ['feedback', (c: ServiceClient) => c.feedback({ text: '今日', reading: 'きょう' }), '/v1/feedback', { text: '今日', reading: 'きょう' }],
    ['candidates', (c: ServiceClient) => c.candidates('寒気'), '/v1/candidates', { surface: '寒気' }],
    ['range', (c: ServiceClient) => c.range({ text: '寒気' }), '/v1/range', { text: '寒気' }],
    ['proofread', (c: ServiceClient) => c.proofread({ paragraphs: [] }), '/v1/proofread', { paragraphs: [] }],
  ])('%s sends one JSON POST and resolves to the parsed answer', async (_, call, path, body) => {
    const { client, http } = clientAnswering(relayAnswer(200, { done: true }));
    await expect(call(client)).resolves.toEqual({ done: true });
    const req = http.mock.calls[0]?.[0];
    expect(req).toMatchObject({ target: 'sorumika', method: 'POST', path, query: [] });
    expect(JSON.parse(req?.body ?? '')).toEqual(body);
  });

  it('sends a text of exactly 20,000 code units', async () => {
    const { client, http } = clientAnswering(relayAnswer(200, {}));
    await client.normalize('あ'.repeat(20000));
    expect(http).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['normalize', (c: ServiceClient, t: string) => c.normalize(t)],
    ['estimate', (c: ServiceClient, t: string) => c.estimate(t)],
    ['feedback', (c: ServiceClient, t: string) => c.feedback({ text: t })],
  ])('%s refuses 20,001 code units before sending (a surrogate pair counts twice)', async (_, call) => {
    const { client, http } = clientAnswering(relayAnswer(200, {}));
    const text = 'あ'.repeat(19999) + '𠮷';
    await expect(call(client, text)).rejects.toThrow(new RangeError('text is 20001 chars; split it with splitByParagraph (max 20000)'));
    expect(http).not.toHaveBeenCalled();
  });

  it('throws SoruMikaError with the status and the parsed problem', async () => {
    const { client } = clientAnswering(relayAnswer(402, { title: 'payment required', needed: 10, available: 2 }));
    const failure = await client.candidates('寒気').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SoruMikaError);
    expect(failure).toMatchObject({
      name: 'SoruMikaError',
      status: 402,
      problem: { title: 'payment required', needed: 10, available: 2 },
      message: 'SoruMika API 402: payment required',
    });
  });

  it('gives a null problem when the error body is not JSON', async () => {
    const { client } = clientAnswering(relayAnswer(404, 'not found', 'text/plain'));
    await expect(client.candidates('寒気')).rejects.toMatchObject({ status: 404, problem: null, message: 'SoruMika API 404: error' });
  });

  it('lets a relay error through unchanged', async () => {
    const refusal = { kind: 'no_token', message: 'the API token is not set' };
    const { client } = clientAnswering({ reject: refusal });
    await expect(client.range({})).rejects.toBe(refusal);
  });

  it('rejects with the parser error when a success answer is not JSON', async () => {
    const { client } = clientAnswering(relayAnswer(200, '<html>', 'text/html'));
    await expect(client.candidates('寒気')).rejects.toBeInstanceOf(SyntaxError);
  });
});
