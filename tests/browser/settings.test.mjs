// The settings dialog, the account section and the welcome dialog of the built page in Chromium,
// with a scripted native side.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { clickAndAnswer, startHarness, waitForBoot } from './page-harness.mjs';
import { FakeNative, relayAnswer } from './fake-native.mjs';

const shots = join(process.env.SORUMIKA_BUILD ?? 'test-output', 'screenshots');

const account = {
  email: 'yomi@example.com',
  available: 1850,
  grants: [
    { kind: 'free', remaining: 850, expires_at: '2026-05-01T12:00:00Z' },
    { kind: 'purchased', remaining: 1000, expires_at: '2026-10-28T12:00:00Z' },
  ],
  billing_available: true,
  packs: { c1000: { credits: 1000, yen: 500 }, c5000: { credits: 5000, yen: 2200 } },
  plans: { monthly: { yen: 980, credits: 3000 } },
  subscription: null,
  billing_customer: true,
};

/** The native side with the settings, folder, token, sign-in and billing commands scripted. */
class SettingsNative extends FakeNative {
  mailed = [];
  routes = {
    ...this.routes,
    '/v1/account': relayAnswer(200, account),
    '/v1/account/logout': relayAnswer(204, ''),
  };

  on_tokenSet(token) {
    if (token.trim().length < 16) return { err: `鍵の長さが ${token.trim().length} 文字です（16〜512 文字のはず）。コピーし直してください` };
    this.token = true;
    return { ok: null };
  }
  on_accountRequestCode(email) {
    this.mailed.push(email);
    return { ok: { status: 202, error: null, new_user: false } };
  }
  on_accountLogin(email, code) {
    if (code !== '123456') return { ok: { status: 400, error: 'invalid_code', new_user: false } };
    this.token = true;
    return { ok: { status: 200, error: null, new_user: true } };
  }
  on_billingOpen() {
    return { ok: { status: 200, error: null, opened: true } };
  }
}

let harness;
before(async () => {
  harness = await startHarness();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await harness?.close();
});

async function booted(native, options) {
  const opened = await harness.open(native, options);
  await waitForBoot(opened.page);
  return opened;
}

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const isOpen = (page, id) => page.evaluate((i) => document.getElementById(i).open, id);
/** Opens the settings dialog; it opens only after its fields are filled from the native side. */
async function openSettings(page) {
  await page.click('#open-settings');
  await page.waitForFunction(() => document.getElementById('settings').open);
}
const visiblePages = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#settings section.settings-page')].filter((s) => !s.hidden).map((s) => s.dataset.page));

describe('settings dialog', () => {
  it('opens on the basic page with the stored values and drops unsaved edits on reopening', async () => {
    const native = new SettingsNative();
    native.settings = { ...native.settings, unidic_dir: '/var/lib/mecab/dic/unidic' };
    const { page, errors, close } = await booted(native);
    await openSettings(page);
    assert.deepEqual(await visiblePages(page), ['basic']);
    assert.equal(await page.inputValue('#api-url'), 'https://api.sorumika.example');
    assert.equal(await page.inputValue('#unidic-dir'), '/var/lib/mecab/dic/unidic');
    assert.equal(await text(page, 'token-state'), '鍵は保存されています');
    await page.click('#settings-tab-dict');
    assert.deepEqual(await visiblePages(page), ['dict']);
    await page.fill('#mecab-path', '/somewhere/else/mecab');
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(page, 'settings'), false);
    await openSettings(page);
    assert.deepEqual(await visiblePages(page), ['basic']);
    assert.equal(await page.inputValue('#mecab-path'), '/usr/bin/mecab');
    assert.deepEqual(errors, []);
    await close();
  });

  it('saves the fields into the record read afresh and keeps its script', async () => {
    const native = new SettingsNative();
    const script = { cast: [{ name: 'めたん', speaker: 2, query: {} }], unnamed: 'narrator', gaps: { same: 0.15, change: 0.4, blank: 0.8 } };
    const { page, close } = await booted(native);
    await page.click('#open-settings');
    native.settings = { ...native.settings, script }; // remembered by another part of the page meanwhile
    await page.fill('#voicevox-url', '  http://127.0.0.1:50099/  ');
    await page.click('#settings-save');
    await page.waitForFunction(() => document.getElementById('settings-message').textContent === '設定を保存しました');
    assert.deepEqual(native.callsOf('settingsSet').at(-1).args[0], {
      ...native.settings,
      voicevox_url: 'http://127.0.0.1:50099/',
      script,
    });
    await close();
  });

  it('shows a refused record in its message line and stays open without probing', async () => {
    const native = new SettingsNative();
    native.refuseSettings = 'api_url: the scheme must be https';
    const { page, close } = await booted(native);
    await page.click('#open-settings');
    const probes = () => native.callsOf('http').filter((c) => c.args[0].path === '/readyz').length;
    const before = probes();
    await page.fill('#api-url', 'http://api.example.com');
    await page.click('#settings-save');
    await page.waitForFunction(() => document.getElementById('settings-message').textContent !== '');
    assert.equal(await text(page, 'settings-message'), 'api_url: the scheme must be https');
    assert.equal(await isOpen(page, 'settings'), true);
    assert.equal(probes(), before);
    await page.screenshot({ path: join(shots, 'settings-refused.png') });
    await close();
  });

  it('fills the folder field from the folder dialog, and reports a folder without dicrc', async () => {
    const native = new SettingsNative();
    native.folders = [
      { ok: '/data/unidic' },
      { ok: null },
      { err: '辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）' },
    ];
    const { page, close } = await booted(native);
    await page.click('#open-settings');
    await page.click('#settings-tab-dict');
    const pick = async () => {
      await clickAndAnswer(page, '#pick-unidic', 'pickFolder');
      return [await page.inputValue('#unidic-dir'), await text(page, 'settings-message')];
    };
    assert.deepEqual(await pick(), ['/data/unidic', '']);
    assert.deepEqual(await pick(), ['/data/unidic', '']);
    assert.deepEqual(await pick(), [
      '/data/unidic',
      '辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）',
    ]);
    assert.equal(native.callsOf('settingsSet').length, 0);
    await close();
  });

  it('keeps the switches in local storage across a reload', async () => {
    const native = new SettingsNative();
    const { page, close } = await booted(native, { storage: { 'sorumika.rubyMode': 'always' } });
    await page.click('#open-settings');
    assert.equal(await page.inputValue('#ruby-mode'), 'always');
    await page.uncheck('#second-reader');
    assert.equal(await text(page, 'settings-message'), 'VOICEVOX と読み合わせません');
    await page.check('#ruby-brackets');
    await page.selectOption('#ruby-mode', 'never');
    assert.equal(await text(page, 'settings-message'), '原稿のルビ: 取り込まない');
    await page.reload();
    await waitForBoot(page);
    const state = await page.evaluate(() => ({
      secondReader: document.getElementById('second-reader').checked,
      rubyBrackets: document.getElementById('ruby-brackets').checked,
      proofShow: document.getElementById('proof-show').checked,
      rubyMode: document.getElementById('ruby-mode').value,
      stored: ['secondReader', 'rubyBrackets', 'rubyMode'].map((k) => localStorage.getItem(`sorumika.${k}`)),
    }));
    assert.deepEqual(state, {
      secondReader: false,
      rubyBrackets: true,
      proofShow: true,
      rubyMode: 'never',
      stored: ['0', '1', 'never'],
    });
    await close();
  });

  it('stores the analysis dictionary and tells the user', async () => {
    const native = new SettingsNative();
    const { page, close } = await booted(native);
    await page.selectOption('#dictionary', 'kindai_bungo');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('このパソコンの辞書'));
    assert.equal(native.settings.dictionary, 'kindai_bungo');
    assert.equal(
      await text(page, 'message'),
      '解析の辞書を「このパソコンの辞書（MeCab）」にしました。「読みを確かめる」を押してください',
    );
    assert.equal(await page.isDisabled('#mode'), true);
    await close();
  });

  it('opens with the error of a failing secret store where the token state would be', async () => {
    const native = new SettingsNative();
    native.token = { err: 'keyring: Cannot autolaunch D-Bus without X11 $DISPLAY' };
    const { page, close } = await booted(native);
    // The boot opens the dialog itself to show the error; close it before opening it again.
    await page.waitForFunction(() => document.getElementById('settings').open);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('settings').open);
    await openSettings(page);
    const told = 'キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（Cannot autolaunch D-Bus without X11 $DISPLAY）';
    assert.equal(await text(page, 'token-state'), told);
    await page.waitForFunction(() => document.getElementById('account-message').textContent !== '');
    assert.equal(await text(page, 'account-message'), told);
    await close();
  });
});

describe('account section', () => {
  it('shows the account, its grants and the billing offer, and logs out', async () => {
    const native = new SettingsNative();
    const { page, close } = await booted(native);
    await page.click('#open-settings');
    await page.waitForFunction(() => !document.getElementById('account-in').hidden);
    const seen = await page.evaluate(() => ({
      info: document.getElementById('account-info').textContent,
      balance: document.getElementById('account-balance').textContent,
      grants: [...document.querySelectorAll('#account-grants li')].map((li) => li.textContent),
      plan: document.getElementById('account-plan').textContent,
      packs: [...document.getElementById('account-pack').options].map((o) => o.textContent),
      portal: !document.getElementById('account-portal').hidden,
    }));
    assert.deepEqual(seen, {
      info: 'yomi@example.com',
      balance: '1,850',
      grants: ['無料の枠 850（2026/5/1 まで）', '買った分 1,000（2026/10/28 まで）'],
      plan: 'プランなし（クレジットを買って使う）',
      packs: ['1,000 クレジット（500 円）', '5,000 クレジット（2,200 円）'],
      portal: true,
    });
    await page.screenshot({ path: join(shots, 'settings-account.png') });

    await page.selectOption('#account-pack', 'c5000');
    await page.click('#account-buy');
    await page.waitForFunction(() => document.getElementById('account-message').textContent.startsWith('ブラウザで'));
    assert.deepEqual(native.callsOf('billingOpen').at(-1).args, ['c5000']);

    await page.click('#account-logout');
    await page.waitForFunction(() => document.getElementById('account-message').textContent === 'ログアウトしました');
    assert.equal(native.token, false);
    assert.equal(await text(page, 'token-state'), '鍵はまだありません');
    assert.equal(await page.isVisible('#account-email'), true);
    assert.deepEqual(native.callsOf('http').at(-1).args[0], {
      target: 'sorumika',
      method: 'POST',
      path: '/v1/account/logout',
      query: [],
      body: '{}',
    });
    await close();
  });

  it('signs in with a mailed code from the section', async () => {
    const native = new SettingsNative();
    native.token = false;
    const { page, close } = await booted(native, { storage: { 'sorumika.welcomed': '1' } });
    await page.click('#open-settings');
    await page.fill('#account-email', 'yomi@example.com');
    await page.click('#account-send');
    await page.waitForFunction(() => document.getElementById('account-send').textContent === '送信済み');
    assert.equal(await page.isDisabled('#account-send'), true);
    await page.fill('#account-code', '123456');
    await page.click('#account-login');
    await page.waitForFunction(() => document.getElementById('account-message').textContent.startsWith('ログインしました'));
    assert.equal(await text(page, 'token-state'), '鍵は保存されています');
    assert.equal(await page.isVisible('#account-info'), true);
    await close();
  });
});

describe('welcome dialog', () => {
  it('greets the first start without a token, with the engine down, and signs in', async () => {
    const native = new SettingsNative();
    native.token = false;
    native.routes['/speakers'] = { err: { kind: 'network', message: 'http://127.0.0.1:50021/speakers could not be reached' } };
    const { page, errors, close } = await booted(native);
    assert.equal(await isOpen(page, 'welcome'), true);
    await page.waitForFunction(() => !document.getElementById('welcome-voicevox-row').hidden);
    assert.equal(
      await text(page, 'welcome-voicevox'),
      'VOICEVOX が見つかりません。無料の VOICEVOX を入れて起動してから、「確かめ直す」を押してください',
    );
    assert.equal(await page.isDisabled('#welcome-sample'), false);
    await page.screenshot({ path: join(shots, 'welcome-first-start.png') });
    await page.click('#welcome-voicevox-page');

    native.routes['/speakers'] = relayAnswer(200, [{ name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }] }]);
    await page.click('#welcome-voicevox-retry');
    await page.waitForFunction(() => document.getElementById('welcome-voicevox').textContent === 'つながっています（1 声）');
    assert.equal(await page.isVisible('#welcome-voicevox-row'), false);

    await page.fill('#welcome-email', 'yomi@example.com');
    await page.click('#welcome-send');
    await page.waitForFunction(() => document.getElementById('welcome-send').textContent === '送信済み');
    await page.fill('#welcome-code', '000000');
    await page.click('#welcome-login');
    await page.waitForFunction(() => document.getElementById('welcome-message').textContent === '認証コードが違います');
    assert.equal(await isOpen(page, 'welcome'), true);
    await page.fill('#welcome-code', '123456');
    await page.click('#welcome-login');
    await page.waitForFunction(() => !document.getElementById('welcome').open);
    assert.equal(await text(page, 'message'), 'ログインしました（はじめての方には無料の枠が入っています）');
    assert.deepEqual(native.callsOf('openPage').map((c) => c.args), [['voicevox']]);
    assert.deepEqual(errors, []);
    await close();
  });

  it('closes on "あとで" and is not offered again on a later start', async () => {
    const native = new SettingsNative();
    native.token = false;
    const { page, close } = await booted(native);
    await page.click('#welcome-later');
    assert.equal(await isOpen(page, 'welcome'), false);
    await page.reload();
    await waitForBoot(page);
    assert.equal(await isOpen(page, 'welcome'), false);
    assert.match(await text(page, 'message'), /^ログインしなくても「速い」段階で使えます/);
    await close();
  });

  it('hints at the sign-in when a mode above fast is chosen without a token', async () => {
    const native = new SettingsNative();
    native.token = false;
    const { page, close } = await booted(native, { storage: { 'sorumika.welcomed': '1' } });
    await page.selectOption('#mode', 'careful');
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('この段階は AI を使うので'));
    assert.equal(await isOpen(page, 'welcome'), false);
    await close();
  });
});
