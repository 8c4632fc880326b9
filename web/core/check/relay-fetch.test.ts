import { describe, expect, it, vi } from 'vitest';
import { relayFetch } from './relay-fetch';
import { decodeJsonBody } from './decode-json-body';
import { relayAnswer } from '../../testing/test-page';
import type { RelayRequest } from '../base/bridge-types';

function bridgeAnswering(answer = relayAnswer(200, { ok: true })) {
  return { http: vi.fn(async (_req: RelayRequest) => answer) };
}

describe('relayFetch', () => {
  it('makes one http call with target, method, path and query pairs, and no headers', async () => {
    const bridge = bridgeAnswering();
    await relayFetch(bridge, 'voicevox')('https://voicevox.invalid/audio_query?speaker=1&text=a+b', {
      method: 'post',
      headers: { 'content-type': 'application/json' },
      signal: AbortSignal.timeout(1000),
    });
    expect(bridge.http).toHaveBeenCalledTimes(1);
    expect(bridge.http.mock.calls[0]?.[0]).toEqual({
      target: 'voicevox',
      method: 'POST',
      path: '/audio_query',
      query: [['speaker', '1'], ['text', 'a b']],
    });
  });

  it.each([
    [undefined, 'GET'],
    ['put', 'GET'],
    ['DELETE', 'GET'],
    ['Post', 'POST'],
  ])('method %s reaches the relay as %s', async (method, sent) => {
    const bridge = bridgeAnswering();
    await relayFetch(bridge, 'sorumika')('https://sorumika.invalid/readyz', method ? { method } : undefined);
    expect(bridge.http.mock.calls[0]?.[0].method).toBe(sent);
  });

  it('passes a text body and drops any other body', async () => {
    const bridge = bridgeAnswering();
    const fetch = relayFetch(bridge, 'sorumika');
    await fetch('https://sorumika.invalid/v1/learn', { method: 'POST', body: '{"items":[]}' });
    await fetch('https://sorumika.invalid/v1/learn', { method: 'POST', body: new Uint8Array([1]) });
    expect(bridge.http.mock.calls[0]?.[0].body).toBe('{"items":[]}');
    expect(bridge.http.mock.calls[1]?.[0]).not.toHaveProperty('body');
  });

  it('turns the relay answer into a response, error statuses included', async () => {
    const fetch = relayFetch(bridgeAnswering(relayAnswer(503, { title: '準備中' }, 'application/json; charset=utf-8')), 'sorumika');
    const response = await fetch('https://sorumika.invalid/readyz');
    expect(response.status).toBe(503);
    expect(response.ok).toBe(false);
    expect(response.headers.get('Content-Type')).toBe('application/json; charset=utf-8');
    expect(await response.json()).toEqual({ title: '準備中' });
  });

  it('gives no content type when the relay has none, and an empty body for zero bytes', async () => {
    const fetch = relayFetch(bridgeAnswering({ status: 204, content_type: null, body_base64: '' }), 'sorumika');
    const response = await fetch('https://sorumika.invalid/readyz');
    expect(response.ok).toBe(true);
    expect(response.headers.get('content-type')).toBeNull();
    expect((await response.arrayBuffer()).byteLength).toBe(0);
  });

  it('keeps binary bodies byte for byte', async () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    const fetch = relayFetch(bridgeAnswering({ status: 200, content_type: 'audio/wav', body_base64: Buffer.from(bytes).toString('base64') }), 'voicevox');
    const body = new Uint8Array(await (await fetch('https://voicevox.invalid/synthesis?speaker=1')).arrayBuffer());
    expect([...body]).toEqual([...bytes]);
  });

  it('passes a relay rejection through unchanged', async () => {
    const refusal = { kind: 'forbidden', message: 'GET /nowhere is not allowed' };
    const fetch = relayFetch({ http: () => Promise.reject(refusal) }, 'sorumika');
    await expect(fetch('https://sorumika.invalid/nowhere')).rejects.toBe(refusal);
  });
});

describe('decodeJsonBody', () => {
  it.each([
    ['JSON', relayAnswer(200, { a: 'あ' }), { a: 'あ' }],
    ['not JSON', relayAnswer(200, '<html>'), null],
    ['not Base64', { status: 200, content_type: null, body_base64: '%%%' }, null],
    ['not UTF-8', { status: 200, content_type: null, body_base64: btoa('\xff\xfe') }, null],
  ])('%s', (_, answer, value) => {
    expect(decodeJsonBody(answer)).toEqual(value);
  });
});
