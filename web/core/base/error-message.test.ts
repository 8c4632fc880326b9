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

  // The native side's English refusals, as the page meets them: plain texts of a command, and
  // relay errors whose message comes from the keyring.
  const keyringHelp = (detail: string) =>
    'キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、' +
    `ロックが解除されているか確かめてから、もう一度お試しください（${detail}）`;
  const noDefault =
    '既定のキーリングがありません。「パスワードと鍵」（Seahorse）でキーリングを作って既定にするか、' +
    'ログインし直してデスクトップのキーリングを起動してから、もう一度お試しください';
  const ipc = (text: string) => `SoruMika の本体がこの操作を受け付けませんでした。SoruMika を起動し直してから、もう一度お試しください（${text}）`;
  const nativeCases: [string, unknown, string][] = [
    ['the dictionary limit', 'dictionary 1: up to 5000 words in a dictionary (5001 given)', '2 番目の辞書: 1 つの辞書に入れられるのは 5000 語までです（5001 語あります）。別の辞書に分けてください'],
    ['too many dictionaries', 'up to 50 dictionaries (51 given)', '辞書は 50 個までです（51 個あります）'],
    ['"mine" removed', 'the dictionary "mine" (your dictionary) cannot be removed', 'マイ辞書は消せません'],
    ['a bad name', 'dictionary 0: the name must be 1 to 32 characters and unique', '1 番目の辞書: 名前は 1〜32 字で、ほかの辞書と違うものにしてください'],
    ['a bad id', 'dictionary 2: the id must be unique letters, digits or _', '3 番目の辞書: ID は英数字と _ で、ほかの辞書と違うものにしてください'],
    ['a long word', 'dictionary 0: entry 4: the word must be 1 to 16 characters', '1 番目の辞書: 5 語目: 表記は 1〜16 字です'],
    ['a bad reading', 'dictionary 0: entry 0: the reading must be hiragana (up to 32)', '1 番目の辞書: 1 語目: 読みはひらがな 32 字までです'],
    ['bad candidates', 'dictionary 0: entry 0: readings must be hiragana (up to 32)', '1 番目の辞書: 1 語目: 読みはひらがな 32 字までです'],
    ['too few candidates', 'dictionary 0: entry 0: give 2 to 8 candidate readings', '1 番目の辞書: 1 語目: 候補は 2〜8 個です'],
    ['a repeated candidate', 'dictionary 0: entry 0: the same reading is given twice', '1 番目の辞書: 1 語目: 同じ候補が 2 つあります'],
    ['both kinds', 'dictionary 0: entry 0: give either candidates or a fixed reading', '1 番目の辞書: 1 語目: 候補か固定の読みの、どちらか一方だけを入れてください'],
    ['a repeated word', 'dictionary 0: entry 3: the same word is already in the dictionary', '1 番目の辞書: 4 語目: 同じ表記の語が 2 つあります'],
    ['an unknown dictionary rule stays as it is', 'dictionary 0: something new', 'dictionary 0: something new'],
    ['no default keyring', 'keyring: there is no default keyring', noDefault],
    ['a locked keyring', 'keyring: the keyring is locked', keyringHelp('the keyring is locked')],
    ['a keyring that does not answer', new Error('keyring: the keyring did not answer within 10 seconds'), keyringHelp('the keyring did not answer within 10 seconds')],
    [
      'the keyring through the relay',
      { kind: 'bad_request', message: 'keyring: The name org.freedesktop.secrets was not provided by any .service files' },
      keyringHelp('The name org.freedesktop.secrets was not provided by any .service files'),
    ],
    ['a message that is no JSON object', 'IPC message must be a JSON object with a command name "cmd"', ipc('IPC message must be a JSON object with a command name "cmd"')],
    ['a missing argument', 'command userdict_set missing required key dicts', ipc('command userdict_set missing required key dicts')],
    ['a bad argument', 'invalid args `text` for command `analyze_local`: must be text', ipc('invalid args `text` for command `analyze_local`: must be text')],
    ['an unknown command', 'command "frobnicate" not found', ipc('command "frobnicate" not found')],
  ];

  it.each(nativeCases)('native: %s', (_, failure, text) => {
    expect(errorMessage(failure)).toBe(text);
  });

  it('never fails itself', () => {
    expect(typeof errorMessage(Object.create(null))).toBe('string');
  });
});
