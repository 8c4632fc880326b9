// A relayed answer's body. An answer that came by the byte road holds its bytes as they came
// and writes its Base64 text only if someone reads `body_base64`; one that came as a JSON text
// holds the Base64 text. Readers of the body take it through `relayBody`, which decodes at
// most once and never for a byte-road answer.
import { fromBase64, toBase64 } from './base64';
import type { RelayResponse } from './bridge-types';

const bodies = new WeakMap<RelayResponse, Uint8Array>();

/** The RelayResponse of a record whose body came as raw bytes. */
export function relayResponse(record: Omit<RelayResponse, 'body_base64'>, body: Uint8Array): RelayResponse {
  let text: string | undefined;
  const answer: RelayResponse = {
    ...record,
    get body_base64() {
      return (text ??= toBase64(body));
    },
  };
  bodies.set(answer, body);
  return answer;
}

/** The body's bytes: as they came by the byte road, else decoded from the Base64 text. */
export function relayBody(answer: RelayResponse): Uint8Array {
  return bodies.get(answer) ?? fromBase64(answer.body_base64);
}
