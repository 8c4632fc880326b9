// Reads a relayed answer's body as UTF-8 JSON.
import type { RelayResponse } from '../base/bridge-types';
import { relayBody } from '../base/relay-body';

/** The body's bytes, read as UTF-8 and parsed as JSON; null when any step fails. */
export function decodeJsonBody(answer: RelayResponse): unknown {
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(relayBody(answer));
    return JSON.parse(text);
  } catch {
    return null;
  }
}
