// The status line: can the reading service, the voice engine and the local analyzer be used?
import type { PageContext } from './context';
import { errorMessage } from './error-message';
import { fillVoiceList } from './voice-list';
import { relayFetch } from '../check/relay-fetch';
import { pseudoOrigins } from '../check/pseudo-origins';
import { keyRejected, keyWarnings, type KeyMeta } from '../check/key-warnings';

type ProbeParts = Pick<
  PageContext,
  'bridge' | 'el' | 'slots' | 'seams' | 'voicevoxClient' | 'isLocal' | 'showAlerts'
>;

/** The members of the service's readiness answer (GET /readyz) that the probe reads. */
interface Readiness extends KeyMeta {
  zel_configured?: unknown;
  claude_configured?: unknown;
  feedback_configured?: unknown;
}

export const voicevoxDownText = 'VOICEVOX: つながらない（起動しているか確かめてください）';
export const localReadyText = 'このパソコンの辞書: 使える（MeCab・辞書あり）';

export function createStatusProbe(parts: ProbeParts): () => Promise<void> {
  const fetchService = relayFetch(parts.bridge, 'sorumika');

  async function serviceState(): Promise<string> {
    try {
      const answer = await fetchService(pseudoOrigins.sorumika + '/readyz', { method: 'GET' });
      const body: unknown = await answer.json();
      const stored = await parts.bridge.tokenStatus();
      const readiness: Readiness = typeof body === 'object' && body !== null ? body : {};
      if (!answer.ok) {
        parts.slots.readinessAlerts = [];
        parts.showAlerts();
        return `API: ${answer.status}`;
      }
      parts.slots.readinessAlerts = keyWarnings(readiness);
      parts.showAlerts();
      const zel = tierState(readiness.zel_configured, readiness.zel_key);
      const upper = tierState(readiness.claude_configured, readiness.claude_key);
      const feedback = readiness.feedback_configured === true ? 'あり' : 'なし';
      const signIn = stored ? '' : '・ログインなし: 速い段階だけ';
      return `API: つながる（Zel ${zel}・上位の AI ${upper}・報告 ${feedback}${signIn}）`;
    } catch (failure) {
      return `API: ${errorMessage(failure)}`;
    }
  }

  async function voicevoxState(): Promise<string> {
    try {
      const speakers = await parts.voicevoxClient.speakers();
      parts.slots.speakerList = speakers;
      parts.seams.speech.renderCast();
      fillVoiceList(parts.el.speaker, speakers);
      return `VOICEVOX: つながる（${parts.el.speaker.options.length} 声）`;
    } catch {
      return voicevoxDownText;
    }
  }

  async function localState(): Promise<string> {
    try {
      await parts.bridge.localCheck();
      return localReadyText;
    } catch (failure) {
      return `このパソコンの辞書: 使えない（${errorMessage(failure)}）`;
    }
  }

  return async function probeStatus() {
    const states = [await serviceState(), await voicevoxState()];
    if (parts.isLocal()) states.push(await localState());
    parts.el.status.textContent = states.join(' / ');
  };
}

function tierState(configured: unknown, key: KeyMeta['zel_key']): string {
  if (configured !== true) return 'なし';
  return keyRejected(key) ? 'あり（鍵が使えない）' : 'あり';
}
