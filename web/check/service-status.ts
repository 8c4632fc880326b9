// The status line's parts about the reading service and the local analyzer: can they be used?
import type { BridgeTable } from '../core/base/bridge-types';
import { errorMessage } from '../core/base/error-message';
import { relayFetch } from '../core/check/relay-fetch';
import { pseudoOrigins } from '../core/check/pseudo-origins';
import { keyRejected, keyWarnings, type KeyMeta } from '../core/check/key-warnings';

/** The members of the service's readiness answer (GET /readyz) that the probe reads. */
interface Readiness extends KeyMeta {
  zel_configured?: unknown;
  claude_configured?: unknown;
  feedback_configured?: unknown;
}

export interface ServiceStatusParts {
  bridge: Pick<BridgeTable, 'http' | 'tokenStatus'>;
  /** Keeps the readiness answer's alerts and redraws the banner. */
  showReadiness(alerts: string[]): void;
}

export const localReadyText = 'このパソコンの辞書: 使える（MeCab・辞書あり）';

/**
 * The service part: GET /readyz through the relay, its body read as JSON before its status is
 * looked at, then whether a token is stored. A readiness answer replaces the readiness alerts.
 * The token query goes out beside the request; its answer is used only after the body was read.
 */
export function createServiceStatus(parts: ServiceStatusParts): () => Promise<string> {
  const fetchService = relayFetch(parts.bridge, 'sorumika');
  return async function serviceStatus() {
    try {
      const asked = fetchService(pseudoOrigins.sorumika + '/readyz', { method: 'GET' });
      const stored = parts.bridge.tokenStatus();
      stored.catch(() => {}); // its failure is reported below, in its turn
      const answer = await asked;
      const body: unknown = await answer.json();
      const tokenStored = await stored;
      const readiness: Readiness = typeof body === 'object' && body !== null ? body : {};
      if (!answer.ok) {
        parts.showReadiness([]);
        return `API: ${answer.status}`;
      }
      parts.showReadiness(keyWarnings(readiness));
      const zel = tierState(readiness.zel_configured, readiness.zel_key);
      const upper = tierState(readiness.claude_configured, readiness.claude_key);
      const feedback = readiness.feedback_configured === true ? 'あり' : 'なし';
      const signIn = tokenStored ? '' : '・ログインなし: 速い段階だけ';
      return `API: つながる（Zel ${zel}・上位の AI ${upper}・報告 ${feedback}${signIn}）`;
    } catch (failure) {
      return `API: ${errorMessage(failure)}`;
    }
  };
}

/** The local analyzer's part, asked only in local mode. */
export async function localStatus(bridge: Pick<BridgeTable, 'localCheck'>): Promise<string> {
  try {
    await bridge.localCheck();
    return localReadyText;
  } catch (failure) {
    return `このパソコンの辞書: 使えない（${errorMessage(failure)}）`;
  }
}

function tierState(configured: unknown, key: KeyMeta['zel_key']): string {
  if (configured !== true) return 'なし';
  return keyRejected(key) ? 'あり（鍵が使えない）' : 'あり';
}
