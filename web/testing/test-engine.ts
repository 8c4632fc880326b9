/// <reference types="node" />
// Test equipment for the speech tests: a relay bridge that forwards each request over HTTP to
// the stand-in peers as the native relay does, logging what it forwards and how many requests
// were under way at once; and a plain line splitter standing in for the text splitting.
import type { BridgeTable, RelayError, RelayRequest, RelayResponse } from '../core/base/bridge-types';
import { relayFetch } from '../core/check/relay-fetch';
import { VoicevoxClient } from '../core/speech/voicevox-client';
import type { SplitForSpeech } from '../core/speech/synthesize';

export interface ForwardingBridge extends Pick<BridgeTable, 'http'> {
  log: RelayRequest[];
  /** The most requests that were ever under way at the same time. */
  mostAtOnce: number;
}

/** `token` goes to the service as the relay sends the stored one. */
export function forwardingBridge(origins: Partial<Record<RelayRequest['target'], string>>, token?: string): ForwardingBridge {
  let underWay = 0;
  const bridge: ForwardingBridge = {
    log: [],
    mostAtOnce: 0,
    async http(req) {
      bridge.log.push(req);
      underWay += 1;
      bridge.mostAtOnce = Math.max(bridge.mostAtOnce, underWay);
      try {
        const query = req.query.length ? '?' + new URLSearchParams(req.query).toString() : '';
        const headers: Record<string, string> = {};
        if (token !== undefined && req.target === 'sorumika') headers.authorization = `Bearer ${token}`;
        const init: RequestInit = { method: req.method, headers };
        if (typeof req.body === 'string') {
          init.body = req.body;
          headers['content-type'] = 'application/json';
        }
        let answer: Response;
        try {
          answer = await fetch(origins[req.target] + req.path + query, init);
        } catch {
          const refusal: RelayError = { kind: 'network', message: `${req.path} could not be reached` };
          throw refusal;
        }
        const body = Buffer.from(await answer.arrayBuffer());
        const reply: RelayResponse = {
          status: answer.status,
          content_type: answer.headers.get('content-type'),
          body_base64: body.toString('base64'),
        };
        return reply;
      } finally {
        underWay -= 1;
      }
    },
  };
  return bridge;
}

export function engineThrough(bridge: Pick<BridgeTable, 'http'>): VoicevoxClient {
  return new VoicevoxClient({ baseUrl: 'https://voicevox.invalid', fetch: relayFetch(bridge, 'voicevox') });
}

/** Trimmed lines, hard-cut at `max`: enough units for the orchestration under test. */
export const plainSplit: SplitForSpeech = (text, max) => {
  const units: string[] = [];
  for (const line of text.split('\n')) {
    const trimmed = line.replace(/^[\s\u3000\ufeff]+|[\s\u3000\ufeff]+$/gu, '');
    for (let at = 0; at < trimmed.length; at += max) units.push(trimmed.slice(at, at + max));
  }
  return units;
};
