// Texts and view models of the account section: what the page shows for the service's
// sign-in and billing replies and for GET /v1/account. No DOM here.
import type { AccountReply, BillingReply } from '../base/bridge-types';

export interface Grant {
  kind: string;
  remaining: number;
  expires_at: string;
}

export interface Subscription {
  status: string;
  current_period_end: string | null;
  cancel_at_period_end: unknown;
}

export interface AccountInfo {
  email: string;
  available: number;
  grants: Grant[];
  billing_available?: unknown;
  packs?: Record<string, { credits: number; yen: number }>;
  plans?: { monthly?: { yen: number; credits: number } };
  subscription?: Subscription | null;
  billing_customer?: unknown;
}

export const loginErrors: Readonly<Record<string, string>> = {
  invalid_email: 'メールアドレスの形が違います',
  rate_limited: '認証コードは 1 分に 1 通までです。少し待ってから送ってください',
  invalid_code: '認証コードが違います',
  expired_code: '認証コードの期限（10 分）が切れました。送り直してください',
  too_many_attempts: '間違いが多すぎます。認証コードを送り直してください',
};

export const billingErrors: Readonly<Record<string, string>> = {
  already_subscribed: 'もう月額プランに申し込んでいます。変更・解約は「支払いの管理」から',
  no_customer: 'まだ支払いの記録がありません（クレジットを買うか、月額プランに申し込むと使えます）',
  unknown_item: 'この商品は選べません。「更新」を押してから選び直してください',
  subscription_active: '月額プランが続いています。先に「支払いの管理」で解約してください',
};

export const grantLabels: Readonly<Record<string, string>> = {
  monthly: '月の分',
  purchased: '買った分',
  free: '無料の枠',
  admin: '追加の分',
};

export const accountTexts = {
  codeSent: '認証コードを送りました。メールを見て、6 桁の認証コードを入れてください（10 分で切れます）',
  notReady: 'まだログインできません（サーバの準備中です）',
  loggedIn: 'ログインしました',
  loggedInNew: 'ログインしました（はじめての方には無料の枠が入っています）',
  sentButton: '送信済み',
  resendButton: 'もう一度送る',
  operatorToken: '運用者の鍵を使っています（アカウントではありません）',
  badToken: '鍵が使えません。ログインし直してください',
  billingPreparing: 'Stripe の頁を用意しています…',
  billingOpened: 'ブラウザで Stripe の頁を開きました。済んだらこのアプリに戻り「更新」を押してください',
  billingNotOpen: 'まだ支払いを受け付けていません（サーバの準備中です）',
  browserFailed: 'ブラウザを開けませんでした',
  choosePack: '買うクレジットを選んでください',
  accountUnreadable: 'アカウントの情報を読めませんでした（サーバの答えの形が違います）',
  loggedOut: 'ログアウトしました',
  tokenSaved: '鍵を保存しました',
  tokenCleared: '鍵を消しました',
  tokenStored: '鍵は保存されています',
  tokenMissing: '鍵はまだありません',
  loginRequired:
    '「速い」より上の段階は AI を使うので、ログインが要ります（ログインは無料・カード不要。無料で 1,000 クレジット）。「速い」ならログインなしで使えます',
  modeHint:
    'この段階は AI を使うので、確かめるときにログインが要ります（ログインは無料・カード不要。無料で 1,000 クレジット）',
} as const;

export function statusText(status: number): string {
  return `API が ${status} を返しました`;
}

/** The text for a sign-in reply that did not succeed. */
export function replyText(reply: AccountReply, fallback: string): string {
  const known = reply.error != null ? loginErrors[reply.error] : undefined;
  if (known !== undefined) return known;
  if (reply.status === 404 || reply.status === 503) return accountTexts.notReady;
  return fallback;
}

/** A code counts as sent when the service mailed it or refused only because one was mailed lately. */
export function codeWasSent(reply: AccountReply): boolean {
  return reply.status === 202 || reply.error === 'rate_limited';
}

export function requestCodeText(reply: AccountReply): string {
  return reply.status === 202 ? accountTexts.codeSent : replyText(reply, statusText(reply.status));
}

export function billingText(reply: BillingReply): string {
  if (reply.opened) return accountTexts.billingOpened;
  const known = reply.error != null ? billingErrors[reply.error] : undefined;
  if (known !== undefined) return known;
  if (reply.status === 503) return accountTexts.billingNotOpen;
  if (reply.status === 200) return accountTexts.browserFailed;
  return statusText(reply.status);
}

export function grouped(n: number): string {
  return n.toLocaleString('ja-JP');
}

export function localDate(iso: string): string {
  return new Date(iso).toLocaleDateString('ja-JP');
}

export function grantLine(grant: Grant): string {
  const label = grantLabels[grant.kind] ?? grant.kind;
  return `${label} ${grouped(grant.remaining)}（${localDate(grant.expires_at)} まで）`;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The answer of GET /v1/account as the page can show it. Throws when it is not an object or
 * when a part the section shows has another shape, so that nothing is drawn half.
 */
export function readAccountInfo(value: unknown): AccountInfo {
  if (!isRecord(value)) throw new TypeError('the account answer is not an object');
  const info = value as unknown as AccountInfo;
  const grants: unknown = info.grants ?? [];
  if (!Array.isArray(grants) || !grants.every(isRecord)) throw new TypeError('grants is not a list of objects');
  if (info.packs != null && !(isRecord(info.packs) && Object.values(info.packs).every(isRecord))) {
    throw new TypeError('packs is not an object of packs');
  }
  if (info.plans != null && !(isRecord(info.plans) && (info.plans.monthly == null || isRecord(info.plans.monthly)))) {
    throw new TypeError('plans is not an object');
  }
  if (info.subscription != null && !isRecord(info.subscription)) throw new TypeError('subscription is not an object');
  return info;
}

export interface PackOption {
  value: string;
  text: string;
}

export interface BillingView {
  packs: PackOption[];
  plan: string;
  planNote: string;
  subscribeHidden: boolean;
  subscribeText: string;
  portalHidden: boolean;
  buyTitle: string;
  buyNote: string;
}

/** What the billing block shows, or null when the service offers no billing. */
export function billingView(info: AccountInfo): BillingView | null {
  if (info.billing_available !== true) return null;
  const packs = Object.entries(info.packs ?? {}).map(([id, pack]) => ({
    value: id,
    text: `${grouped(pack.credits)} クレジット（${grouped(pack.yen)} 円）`,
  }));
  const monthly = info.plans?.monthly;
  const planText = monthly ? `月 ${grouped(monthly.yen)} 円・毎月 ${grouped(monthly.credits)} クレジット` : '';
  const sub = info.subscription ?? null;
  const common = {
    packs,
    subscribeHidden: sub !== null || !monthly,
    subscribeText: `月額プランに申し込む（${planText}）`,
    portalHidden: sub === null && info.billing_customer !== true,
  };
  if (sub === null) {
    return {
      ...common,
      plan: 'プランなし（クレジットを買って使う）',
      planNote: monthly ? `月額プランは${planText}。月の分は翌月に繰り越しません。` : '',
      buyTitle: 'クレジットを買う',
      buyNote: '買った分は、買った日から 180 日使えます。',
    };
  }
  return {
    ...common,
    plan: `月額プラン（${planText}）`,
    planNote: subscriptionNote(sub),
    buyTitle: 'クレジットを買い足す',
    buyNote: '月の分が足りないときに。買った分は 180 日使えます。期限の近い分（ふつうは月の分）から使います。',
  };
}

function subscriptionNote(sub: Subscription): string {
  // The service marks a plan cancelled at the period's end with the number 1; any other value,
  // true included, reads as a running plan.
  if (sub.cancel_at_period_end === 1) {
    const end = sub.current_period_end != null ? localDate(sub.current_period_end) : '期間の終わり';
    return `解約済み。${end} まで使えます`;
  }
  if (sub.status === 'past_due' || sub.status === 'unpaid') {
    return 'お支払いが済んでいません。「支払いの管理」でカードを確かめてください';
  }
  const next = sub.current_period_end != null ? `・次の更新 ${localDate(sub.current_period_end)}` : '';
  return `申し込み中${next}`;
}
