// A fetch function bound to one relay target: one URL fetch becomes one bridge `http` call.
import type { BridgeTable, RelayRequest, RelayResponse, RelayTarget } from '../base/bridge-types';
import type { FetchInit, FetchLike, FetchResponse } from '../base/fetch-types';
import { relayBody } from '../base/relay-body';

export function relayFetch(bridge: Pick<BridgeTable, 'http'>, target: RelayTarget): FetchLike {
  return async (url: string, init: FetchInit = {}) => {
    const parsed = new URL(url);
    const request: RelayRequest = {
      target,
      method: init.method?.toUpperCase() === 'POST' ? 'POST' : 'GET',
      path: parsed.pathname,
      query: [...parsed.searchParams.entries()],
    };
    if (typeof init.body === 'string') request.body = init.body;
    return new RelayedResponse(await bridge.http(request));
  };
}

/** The relay's answer as a response: its status, its content type and the decoded body. */
class RelayedResponse implements FetchResponse {
  readonly status: number;
  readonly ok: boolean;
  readonly headers: { get(name: string): string | null };
  private readonly bytes: Uint8Array;

  constructor(answer: RelayResponse) {
    this.status = answer.status;
    this.ok = answer.status >= 200 && answer.status <= 299;
    const contentType = answer.content_type;
    this.headers = {
      get: (name) => (contentType !== null && name.toLowerCase() === 'content-type' ? contentType : null),
    };
    this.bytes = relayBody(answer);
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    return this.bytes.slice().buffer;
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(this.bytes);
  }

  async json(): Promise<unknown> {
    return JSON.parse(await this.text());
  }
}
