import { describe, expect, it, vi } from 'vitest';
import { VoicevoxClient } from './voicevox-client';
import { relayFetch } from '../check/relay-fetch';
import { relayAnswer, speakersAnswer } from '../../testing/test-page';
import type { RelayRequest, RelayResponse } from '../base/bridge-types';

function engineAnswering(answer: RelayResponse | { reject: unknown }) {
  const http = vi.fn(async (_req: RelayRequest) => {
    if ('reject' in answer) throw answer.reject;
    return answer;
  });
  return { client: new VoicevoxClient({ baseUrl: 'https://voicevox.invalid/', fetch: relayFetch({ http }, 'voicevox') }), http };
}

describe('VoicevoxClient.speakers', () => {
  it('asks GET /speakers through the relay and keeps only names and styles, in order', async () => {
    const { client, http } = engineAnswering(relayAnswer(200, speakersAnswer));
    await expect(client.speakers()).resolves.toEqual([
      { name: '四国めたん', styles: [{ name: 'ノーマル', id: 2 }, { name: 'あまあま', id: 0 }] },
      { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }] },
    ]);
    expect(http.mock.calls[0]?.[0]).toEqual({ target: 'voicevox', method: 'GET', path: '/speakers', query: [] });
  });

  it('rejects an answer outside 2xx with a VoicevoxError naming the route and status', async () => {
    const { client } = engineAnswering(relayAnswer(500, 'Internal Server Error', 'text/plain'));
    await expect(client.speakers()).rejects.toMatchObject({
      name: 'VoicevoxError',
      status: 500,
      endpoint: '/speakers',
      message: 'VOICEVOX /speakers returned 500',
    });
  });

  it.each([
    ['not JSON', relayAnswer(200, 'ok', 'text/plain')],
    ['a speaker without styles', relayAnswer(200, [{ name: 'x' }])],
  ])('fails on a malformed answer: %s', async (_, answer) => {
    await expect(engineAnswering(answer).client.speakers()).rejects.toBeInstanceOf(Error);
  });

  it('lets a relay error through unchanged', async () => {
    const refusal = { kind: 'network', message: '/speakers could not be reached' };
    await expect(engineAnswering({ reject: refusal }).client.speakers()).rejects.toBe(refusal);
  });
});
