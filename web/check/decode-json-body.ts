// Reads a relayed answer's body as UTF-8 JSON.
import type { RelayResponse } from '../shell/bridge-types';
import { fromBase64 } from '../shell/base64';

/** The body decoded from Base64, read as UTF-8 and parsed as JSON; null when any step fails. */
export function decodeJsonBody(answer: RelayResponse): unknown {
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(fromBase64(answer.body_base64));
    return JSON.parse(text);
  } catch {
    return null;
  }
}
