// Turns any failure into the one text the user sees.
import { SoruMikaError, type Problem } from '../check/service-client';
import type { RelayError } from './bridge-types';

export const signInRequest =
  'AI で確かめるにはログインしてください（ログインは無料・カード不要。無料で 1,000 クレジット。設定 →「基本」）';

const noAiSpent = '。AI には問うていません。「fast」の段階なら、クレジットを使わずに確かめられます';

export function errorMessage(failure: unknown): string {
  try {
    if (failure instanceof SoruMikaError) return serviceText(failure.status, failure.problem ?? {});
    if (isRelayError(failure)) return relayText(failure);
    if (failure instanceof Error) return failure.message;
    return String(failure);
  } catch {
    return 'エラーが起きました';
  }
}

export function isRelayError(value: unknown): value is RelayError {
  return typeof value === 'object' && value !== null && 'kind' in value && 'message' in value;
}

function relayText(error: RelayError): string {
  if (error.kind === 'no_token') return signInRequest;
  if (error.kind === 'network') return `つながりません: ${String(error.message)}`;
  return String(error.message);
}

function serviceText(status: number, problem: Problem): string {
  if (status === 401) {
    return problem.error === 'login_required' ? signInRequest : 'API の鍵が違います（設定で入れ直してください）';
  }
  if (status === 429 && problem.error === 'guest_daily_limit') {
    return 'ログインしないで使える分（1 日 20 万字）を超えました。ログインすると上限なしで使えます（ログインは無料・カード不要）';
  }
  if (status === 402) return creditsText(problem) + noAiSpent;
  if (status === 403 && problem.error === 'claude_not_available') {
    return 'このアカウントでは、まだ上位の AI を使えません（standard までの段階で使えます）';
  }
  if (status === 503 && problem.title === 'feedback store not configured') {
    return '誤読の報告の置き場所が、本番にまだありません（M3 Part B で作ります）';
  }
  const title = typeof problem.title === 'string' ? problem.title : 'error';
  return `API が ${status} を返しました（${title}）`;
}

/** The credit shortage; a number the problem lacks is left out of the text. */
function creditsText(problem: Problem): string {
  const available = plainNumber(problem.available);
  if (problem.reason === 'daily_cap') {
    return available === null ? '1 日の上限です' : `1 日の上限です（あと ${available} クレジットまで）`;
  }
  const needed = plainNumber(problem.needed);
  const parts = [needed === null ? null : `${needed} 要ります`, available === null ? null : `残り ${available}`];
  const known = parts.filter((part) => part !== null);
  return known.length === 0 ? 'クレジットが足りません' : `クレジットが足りません（${known.join('。')}）`;
}

function plainNumber(value: unknown): string | null {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : null;
}
