import { describe, expect, test } from 'vitest';
import {
  type AccountInfo,
  billingText,
  billingView,
  codeWasSent,
  grantLine,
  replyText,
  requestCodeText,
} from './account-texts';

const reply = (status: number, error: string | null = null) => ({ status, error, new_user: false });

describe('sign-in reply texts', () => {
  test.each([
    [reply(400, 'invalid_email'), 'メールアドレスの形が違います'],
    [reply(429, 'rate_limited'), '認証コードは 1 分に 1 通までです。少し待ってから送ってください'],
    [reply(400, 'invalid_code'), '認証コードが違います'],
    [reply(400, 'expired_code'), '認証コードの期限（10 分）が切れました。送り直してください'],
    [reply(429, 'too_many_attempts'), '間違いが多すぎます。認証コードを送り直してください'],
    [reply(404), 'まだログインできません（サーバの準備中です）'],
    [reply(503, 'something_else'), 'まだログインできません（サーバの準備中です）'],
    [reply(500, 'no_customer'), 'fallback'],
    [reply(500), 'fallback'],
  ])('%j', (r, text) => {
    expect(replyText(r, 'fallback')).toBe(text);
  });

  test('a mailed code and a rate limit both count as sent', () => {
    expect([reply(202), reply(429, 'rate_limited'), reply(400, 'invalid_email'), reply(500)].map(codeWasSent)).toEqual(
      [true, true, false, false],
    );
    expect(requestCodeText(reply(202))).toMatch(/^認証コードを送りました/);
    expect(requestCodeText(reply(500))).toBe('API が 500 を返しました');
  });
});

describe('billing reply texts, first match wins', () => {
  const b = (status: number, error: string | null, opened: boolean) => ({ status, error, opened });
  test.each([
    [b(200, 'no_customer', true), 'ブラウザで Stripe の頁を開きました。済んだらこのアプリに戻り「更新」を押してください'],
    [b(409, 'already_subscribed', false), 'もう月額プランに申し込んでいます。変更・解約は「支払いの管理」から'],
    [b(400, 'unknown_item', false), 'この商品は選べません。「更新」を押してから選び直してください'],
    [b(503, null, false), 'まだ支払いを受け付けていません（サーバの準備中です）'],
    [b(200, null, false), 'ブラウザを開けませんでした'],
    [b(502, 'invalid_code', false), 'API が 502 を返しました'],
  ])('%j', (r, text) => {
    expect(billingText(r)).toBe(text);
  });
});

test('grant lines name the kind, the credits and the expiry', () => {
  expect(grantLine({ kind: 'free', remaining: 1000, expires_at: '2026-05-01T12:00:00Z' })).toBe(
    '無料の枠 1,000（2026/5/1 まで）',
  );
  expect(grantLine({ kind: 'gift', remaining: 5, expires_at: '2026-12-24T12:00:00Z' })).toBe('gift 5（2026/12/24 まで）');
});

describe('billing view', () => {
  const base: AccountInfo = {
    email: 'a@example.com',
    available: 1200,
    grants: [],
    billing_available: true,
    packs: { p1000: { credits: 1000, yen: 500 }, p5000: { credits: 5000, yen: 2200 } },
    plans: { monthly: { yen: 980, credits: 3000 } },
    subscription: null,
    billing_customer: false,
  };

  test('hidden unless billing is available as true', () => {
    expect(billingView({ ...base, billing_available: 'yes' })).toBeNull();
    expect(billingView({ ...base, billing_available: undefined })).toBeNull();
  });

  test('without a subscription', () => {
    expect(billingView(base)).toEqual({
      packs: [
        { value: 'p1000', text: '1,000 クレジット（500 円）' },
        { value: 'p5000', text: '5,000 クレジット（2,200 円）' },
      ],
      plan: 'プランなし（クレジットを買って使う）',
      planNote: '月額プランは月 980 円・毎月 3,000 クレジット。月の分は翌月に繰り越しません。',
      subscribeHidden: false,
      subscribeText: '月額プランに申し込む（月 980 円・毎月 3,000 クレジット）',
      portalHidden: true,
      buyTitle: 'クレジットを買う',
      buyNote: '買った分は、買った日から 180 日使えます。',
    });
  });

  test('without packs or a monthly plan', () => {
    const view = billingView({ ...base, packs: undefined, plans: {}, billing_customer: true });
    expect(view).toMatchObject({ packs: [], planNote: '', subscribeHidden: true, portalHidden: false });
  });

  const sub = (fields: Partial<NonNullable<AccountInfo['subscription']>>) => ({
    ...base,
    subscription: { status: 'active', current_period_end: '2026-06-10T12:00:00Z', cancel_at_period_end: false, ...fields },
  });

  test.each([
    [{}, '申し込み中・次の更新 2026/6/10'],
    [{ current_period_end: null }, '申し込み中'],
    [{ status: 'past_due' }, 'お支払いが済んでいません。「支払いの管理」でカードを確かめてください'],
    [{ status: 'unpaid' }, 'お支払いが済んでいません。「支払いの管理」でカードを確かめてください'],
    [{ cancel_at_period_end: 1 }, '解約済み。2026/6/10 まで使えます'],
    [{ cancel_at_period_end: 1, current_period_end: null }, '解約済み。期間の終わり まで使えます'],
    [{ cancel_at_period_end: 1, status: 'past_due' }, '解約済み。2026/6/10 まで使えます'],
    [{ cancel_at_period_end: true }, '申し込み中・次の更新 2026/6/10'],
    [{ cancel_at_period_end: '1' }, '申し込み中・次の更新 2026/6/10'],
    [{ cancel_at_period_end: true, status: 'unpaid' }, 'お支払いが済んでいません。「支払いの管理」でカードを確かめてください'],
  ])('subscription %j', (fields, note) => {
    const view = billingView(sub(fields));
    expect(view).toMatchObject({
      plan: '月額プラン（月 980 円・毎月 3,000 クレジット）',
      planNote: note,
      subscribeHidden: true,
      portalHidden: false,
      buyTitle: 'クレジットを買い足す',
    });
  });
});
