import { describe, expect, it } from 'vitest';
import { errorMessage } from './error-message';
import { SoruMikaError } from '../check/service-client';

const signIn = 'AI で確かめるにはログインしてください（ログインは無料・カード不要。無料で 1,000 クレジット。設定 →「基本」）';
const noAi = '。AI には問うていません。「fast」の段階なら、クレジットを使わずに確かめられます';

describe('errorMessage', () => {
  const cases: [string, unknown, string][] = [
    ['401 login_required', new SoruMikaError(401, { error: 'login_required' }), signIn],
    ['relay no_token gives the same sign-in text', { kind: 'no_token', message: 'the API token is not set' }, signIn],
    ['other 401', new SoruMikaError(401, { error: 'bad_token', title: 'unauthorized' }), 'API の鍵が違います（設定で入れ直してください）'],
    ['401 without a problem', new SoruMikaError(401, null), 'API の鍵が違います（設定で入れ直してください）'],
    [
      '429 guest_daily_limit',
      new SoruMikaError(429, { error: 'guest_daily_limit' }),
      'ログインしないで使える分（1 日 20 万字）を超えました。ログインすると上限なしで使えます（ログインは無料・カード不要）',
    ],
    ['other 429', new SoruMikaError(429, { title: 'slow down' }), 'API が 429 を返しました（slow down）'],
    ['402 daily cap names only available', new SoruMikaError(402, { reason: 'daily_cap', available: 1200, needed: 50 }), `1 日の上限です（あと 1200 クレジットまで）${noAi}`],
    ['402 short of credits', new SoruMikaError(402, { needed: 3000, available: 12 }), `クレジットが足りません（3000 要ります。残り 12）${noAi}`],
    ['402 without a problem', new SoruMikaError(402, null), `クレジットが足りません${noAi}`],
    ['402 without needed', new SoruMikaError(402, { available: 5 }), `クレジットが足りません（残り 5）${noAi}`],
    [
      '403 claude_not_available',
      new SoruMikaError(403, { error: 'claude_not_available' }),
      'このアカウントでは、まだ上位の AI を使えません（standard までの段階で使えます）',
    ],
    ['other 403', new SoruMikaError(403, { title: 'forbidden' }), 'API が 403 を返しました（forbidden）'],
    [
      '503 feedback store',
      new SoruMikaError(503, { title: 'feedback store not configured' }),
      '誤読の報告の置き場所が、本番にまだありません（M3 Part B で作ります）',
    ],
    ['500 without title', new SoruMikaError(500, { error: 'boom' }), 'API が 500 を返しました（error）'],
    ['500 without a problem', new SoruMikaError(500, null), 'API が 500 を返しました（error）'],
    ['relay network', { kind: 'network', message: '/readyz could not be reached' }, 'つながりません: /readyz could not be reached'],
    ['relay timeout unchanged', { kind: 'timeout', message: 'the request timed out' }, 'the request timed out'],
    ['relay forbidden unchanged', { kind: 'forbidden', message: 'GET /v1/normalize is not allowed' }, 'GET /v1/normalize is not allowed'],
    ['relay no_ai_key unchanged', { kind: 'no_ai_key', message: 'the OpenAI key is not set' }, 'the OpenAI key is not set'],
    ['error object', new RangeError('text is 20001 chars; split it with splitByParagraph (max 20000)'), 'text is 20001 chars; split it with splitByParagraph (max 20000)'],
    ['native text', '辞書のフォルダが設定されていません', '辞書のフォルダが設定されていません'],
    ['anything else', 42, '42'],
  ];

  it.each(cases)('%s', (_, failure, text) => {
    expect(errorMessage(failure)).toBe(text);
  });

  it('never fails itself', () => {
    expect(typeof errorMessage(Object.create(null))).toBe('string');
  });
});
