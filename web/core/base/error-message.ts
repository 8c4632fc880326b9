// Turns any failure into the one text the user sees.
import { SoruMikaError, type Problem } from '../check/service-client';
import type { RelayError } from './bridge-types';
import { entryRules } from '../dict/entry-rules';
import { tooManyDictsText } from '../dict/page-texts';

export const signInRequest =
  'AI で確かめるにはログインしてください（ログインは無料・カード不要。無料で 1,000 クレジット。設定 →「基本」）';

const noAiSpent = '。AI には問うていません。「fast」の段階なら、クレジットを使わずに確かめられます';

export function errorMessage(failure: unknown): string {
  try {
    if (failure instanceof SoruMikaError) return serviceText(failure.status, failure.problem ?? {});
    if (isRelayError(failure)) return relayText(failure);
    if (failure instanceof Error) return nativeText(failure.message);
    return nativeText(String(failure));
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
  return nativeText(String(error.message));
}

const keyringPrefix = 'keyring: ';

/**
 * The native side's English refusals that can reach the user, in Japanese; the native words
 * follow in brackets where they add a detail. Any other text is shown as it came.
 */
export function nativeText(text: string): string {
  if (text.startsWith(keyringPrefix)) return keyringText(text.slice(keyringPrefix.length));
  if (isIpcRefusal(text)) return `SoruMika の本体がこの操作を受け付けませんでした。SoruMika を起動し直してから、もう一度お試しください（${text}）`;
  return dictionaryText(text) ?? text;
}

function keyringText(detail: string): string {
  if (detail === 'there is no default keyring') {
    return (
      '既定のキーリングがありません。「パスワードと鍵」（Seahorse）でキーリングを作って既定にするか、' +
      'ログインし直してデスクトップのキーリングを起動してから、もう一度お試しください'
    );
  }
  return (
    'キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、' +
    `ロックが解除されているか確かめてから、もう一度お試しください（${detail}）`
  );
}

const ipcRefusals = [/^IPC /, /^command \S+ missing required key /, /^invalid args `[^`]*` for command `/, /^command "[^"]*" not found$/];
const isIpcRefusal = (text: string): boolean => ipcRefusals.some((pattern) => pattern.test(text));

/** The refusals of the dictionary store's rules, or null for another text. */
function dictionaryText(text: string): string | null {
  let match = /^up to (\d+) dictionaries \((\d+) given\)$/.exec(text);
  if (match) return `${tooManyDictsText}（${match[2]} 個あります）`;
  if (text === 'the dictionary "mine" (your dictionary) cannot be removed') return 'マイ辞書は消せません';
  match = /^dictionary (\d+): (.*)$/s.exec(text);
  if (!match) return null;
  const place = `${Number(match[1]) + 1} 番目の辞書: `;
  const rest = match[2]!;
  if (rest === 'the id must be unique letters, digits or _') return `${place}ID は英数字と _ で、ほかの辞書と違うものにしてください`;
  if (rest === 'the name must be 1 to 32 characters and unique') return `${place}名前は 1〜32 字で、ほかの辞書と違うものにしてください`;
  match = /^up to (\d+) words in a dictionary \((\d+) given\)$/.exec(rest);
  if (match) return `${place}1 つの辞書に入れられるのは ${match[1]} 語までです（${match[2]} 語あります）。別の辞書に分けてください`;
  match = /^entry (\d+): (.*)$/s.exec(rest);
  const rule = match ? entryRuleText(match[2]!) : null;
  return match && rule !== null ? `${place}${Number(match[1]) + 1} 語目: ${rule}` : null;
}

function entryRuleText(rule: string): string | null {
  if (/^the word must be 1 to \d+ characters$/.test(rule)) return entryRules.surface;
  if (rule === 'give either candidates or a fixed reading') return '候補か固定の読みの、どちらか一方だけを入れてください';
  if (/^(the reading|readings) must be hiragana \(up to \d+\)$/.test(rule)) return entryRules.reading;
  if (rule === 'give 2 to 8 candidate readings') return entryRules.candidateCount;
  if (rule === 'the same reading is given twice') return entryRules.sameCandidate;
  if (rule === 'the same word is already in the dictionary') return '同じ表記の語が 2 つあります';
  return null;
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
