// The boot sequence and the status probe of the built page in Chromium, with a scripted native side.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, waitForBoot } from './page-harness.mjs';
import { FakeNative, readyAll, relayAnswer } from './fake-native.mjs';

const signInHint =
  'ログインしなくても「速い」段階で使えます。AI で確かめるときはログイン（ログインは無料・カード不要。無料で 1,000 クレジット。設定 →「基本」）';
const brokenCosts = '費用の記録のファイルが壊れていたので、空にしました（元のファイルは costs.json.broken に残しています）';
const brokenMisreads = '誤読の記録のファイルが壊れていたので、空にしました（元のファイルは misreadings.json.broken に残しています）';
const brokenDicts = 'あなたの辞書のファイルが壊れていたので、空にしました（元のファイルは user-dict.json.broken に残しています）';
const serviceUp = 'API: つながる（Zel あり・上位の AI あり・報告 あり）';
const engineUp = 'VOICEVOX: つながる（3 声）';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

/** Opens the page over `native`, waits for the boot and reads what the user sees. */
async function booted(native, options) {
  const opened = await harness.open(native, options);
  await waitForBoot(opened.page);
  const seen = await opened.page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    message: document.getElementById('message').textContent,
    mode: document.getElementById('mode').value,
    dictionary: document.getElementById('dictionary').value,
    speaker: document.getElementById('speaker').value,
    voices: [...document.getElementById('speaker').options].map((o) => o.textContent),
    tokenState: document.getElementById('token-state').textContent,
    alert: document.getElementById('alert').hidden ? null : document.getElementById('alert-text').textContent,
    notice: document.getElementById('update-notice').hidden ? null : document.getElementById('update-notice-text').textContent,
    welcomed: localStorage.getItem('sorumika.welcomed'),
    claudeMonth: localStorage.getItem('sorumika.claudeMonth'),
  }));
  return { ...opened, seen };
}

describe('boot with a stored token', () => {
  it('keeps the careful mode, greets nobody and writes the status line and the voice list', async () => {
    const native = new FakeNative();
    const { seen, errors, close } = await booted(native);
    assert.deepEqual(errors, []);
    assert.equal(seen.mode, 'careful');
    assert.equal(seen.message, '');
    assert.equal(seen.welcomed, null);
    assert.equal(seen.tokenState, '鍵は保存されています');
    assert.equal(seen.status, `${serviceUp} / ${engineUp}`);
    assert.deepEqual(seen.voices, ['四国めたん（ノーマル）', '四国めたん（あまあま）', 'ずんだもん（ノーマル）']);
    assert.equal(seen.speaker, '2');
    assert.deepEqual(
      native.calls.map((c) => c.name),
      // The boot's reads are asked before the sections are installed (the own-key box then reads
      // whether a key is stored), and taken after.
      ['settingsGet', 'costsGet', 'misreadsGet', 'userdictGet', 'aiKeyStatus', 'tokenStatus', 'http', 'tokenStatus', 'http', 'latestRelease'],
    );
    await close();
  });

  it('shows the message of the last broken list file', async () => {
    const native = new FakeNative();
    native.costs = { records: [], broken: true };
    native.dicts = { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }], broken: true };
    const both = await booted(native);
    assert.equal(both.seen.message, brokenDicts);
    await both.close();

    for (const [field, text] of [['costs', brokenCosts], ['misreads', brokenMisreads]]) {
      const one = new FakeNative();
      one[field] = { records: [], broken: true };
      const page = await booted(one);
      assert.equal(page.seen.message, text);
      await page.close();
    }
  });

  it('names the copy the native side made, and says once that the folder cannot be used', async () => {
    const folder = '設定のフォルダを読み書きできません（辞書と記録を読めないか、保存できません）';
    const rows = [
      ['costs', { records: [], broken: true, broken_copy: 'costs.json.broken.3' }, brokenCosts.replace('costs.json.broken', 'costs.json.broken.3')],
      ['dicts', { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }], broken: true, broken_copy: 'user-dict.json.broken.1' },
        brokenDicts.replace('user-dict.json.broken', 'user-dict.json.broken.1')],
      ['misreads', { records: [], broken: false, folder_unusable: true }, folder],
    ];
    for (const [field, loaded, text] of rows) {
      const native = new FakeNative();
      native[field] = loaded;
      const page = await booted(native);
      assert.equal(page.seen.message, text, field);
      await page.close();
    }

    // Every list out of reach: one message, after the first list, and nothing names a broken copy.
    const native = new FakeNative();
    native.costs = { records: [], broken: false, folder_unusable: true };
    native.misreads = { records: [], broken: false, folder_unusable: true };
    native.dicts = { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }], broken: false, folder_unusable: true };
    // The ledger is held back until the page's message line is watched.
    let release;
    const watched = new Promise((resolve) => (release = resolve));
    const answer = native.on_costsGet.bind(native);
    native.on_costsGet = async () => (await watched, answer());
    const { page, close } = await harness.open(native);
    await page.waitForFunction(() => document.getElementById('message') !== null);
    await page.evaluate(() => {
      window.__shown = [];
      new MutationObserver(() => window.__shown.push(document.getElementById('message').textContent)).observe(
        document.getElementById('message'), { childList: true, characterData: true, subtree: true });
    });
    release();
    await waitForBoot(page);
    const shown = await page.evaluate(() => window.__shown.filter((text) => text.includes('フォルダ')));
    assert.deepEqual(shown, [folder]);
    await close();
  });

  it('sets the dictionary from the settings and adds the local analyzer to the status line', async () => {
    const native = new FakeNative();
    native.settings = { ...native.settings, dictionary: 'kindai_bungo' };
    native.localProblem = '辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください）';
    const { seen, page, close } = await booted(native);
    assert.equal(seen.dictionary, 'kindai_bungo');
    assert.equal(
      seen.status,
      `${serviceUp} / ${engineUp} / このパソコンの辞書: 使えない（辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください））`,
    );
    assert.equal(await page.isVisible('#mode'), false);
    await close();
  });
});

describe('boot without a token', () => {
  it('on the first start switches to fast and opens the welcome instead of the hint', async () => {
    const native = new FakeNative();
    native.token = false;
    const { seen, close } = await booted(native);
    assert.equal(seen.mode, 'fast');
    assert.equal(seen.welcomed, '1');
    assert.equal(seen.message, '');
    assert.equal(seen.tokenState, '鍵はまだありません');
    assert.equal(seen.status, `API: つながる（Zel あり・上位の AI あり・報告 あり・ログインなし: 速い段階だけ） / ${engineUp}`);
    await close();
  });

  it('on later starts shows the sign-in hint', async () => {
    for (const storage of [{ 'sorumika.welcomed': '1' }, { 'sorumika.sampleOpened': '1' }]) {
      const native = new FakeNative();
      native.token = false;
      const { seen, close } = await booted(native, { storage });
      assert.equal(seen.mode, 'fast');
      assert.equal(seen.message, signInHint);
      assert.equal(seen.welcomed, storage['sorumika.welcomed'] ?? null);
      await close();
    }
  });

  it('a second load of the page is a later start', async () => {
    const native = new FakeNative();
    native.token = false;
    const { page, close } = await booted(native);
    await page.reload();
    await waitForBoot(page);
    assert.equal(await page.textContent('#message'), signInHint);
    await close();
  });
});

describe('a failing secret store', () => {
  it('shows its error where the token state would be and lets the boot go on', async () => {
    const native = new FakeNative();
    native.token = { err: 'keyring: Cannot autolaunch D-Bus without X11 $DISPLAY' };
    native.latest = { version: '0.3.0', date: '2026-02-01', notes: '' };
    const { seen, errors, close } = await booted(native);
    assert.deepEqual(errors, []);
    const told = 'キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（Cannot autolaunch D-Bus without X11 $DISPLAY）';
    assert.equal(seen.tokenState, told);
    assert.equal(seen.message, told);
    assert.equal(seen.status, `API: ${told} / ${engineUp}`);
    assert.equal(seen.welcomed, null);
    assert.equal(seen.notice, '新しい版 0.3.0（2026-02-01）があります。');
    await close();
  });
});

describe('a list file that cannot be read', () => {
  it('ends the boot at that step', async () => {
    const native = new FakeNative();
    native.failing.misreadsGet = 'poisoned lock: another task failed inside';
    const { page, consoleErrors, close } = await harness.open(native);
    await waitUntil(() => consoleErrors.length > 0);
    assert.match(consoleErrors[0], /the boot stopped: poisoned lock: another task failed inside/);
    assert.equal(native.callsOf('http').length, 0);
    assert.equal(native.callsOf('latestRelease').length, 0);
    assert.equal(await page.textContent('#status'), '');
    await close();
  });
});

describe('the legacy month total', () => {
  const legacy = JSON.stringify({ month: '2025-11', usd: 1.25, calls: 3, input_tokens: 1200, output_tokens: 300 });

  it('is carried into the ledger once and its key emptied', async () => {
    const native = new FakeNative();
    const first = await booted(native, { storage: { 'sorumika.claudeMonth': legacy } });
    assert.equal(first.seen.claudeMonth, '');
    assert.equal(native.callsOf('costsSet').length, 1);
    assert.deepEqual(native.costs.records, [
      {
        at: '2025-11-01T00:00:00', kind: 'carried', file: '', mode: '', claude_calls: 3, input_tokens: 1200,
        cache_read_tokens: 0, output_tokens: 300, usd: 1.25, estimate_usd: null, estimate_max_usd: null, zel_questions: 0,
      },
    ]);
    await first.page.evaluate((text) => localStorage.setItem('sorumika.claudeMonth', text), legacy);
    await first.page.reload();
    await waitForBoot(first.page);
    assert.equal(native.callsOf('costsSet').length, 1, 'a ledger with a carried record is not carried into again');
    assert.equal(await first.page.evaluate(() => localStorage.getItem('sorumika.claudeMonth')), legacy);
    await first.close();
  });

  it('stays in its key when the ledger cannot be saved, so the next start tries again', async () => {
    const native = new FakeNative();
    native.costsSetError = 'costs.json: No space left on device';
    const { page, seen, close } = await booted(native, { storage: { 'sorumika.claudeMonth': legacy } });
    assert.equal(seen.claudeMonth, legacy);
    assert.deepEqual(native.costs.records, []);
    native.costsSetError = null;
    await page.reload();
    await waitForBoot(page);
    assert.equal(await page.evaluate(() => localStorage.getItem('sorumika.claudeMonth')), '');
    assert.equal(native.costs.records[0]?.kind, 'carried');
    await close();
  });

  it('without calls carries nothing and keeps the text', async () => {
    for (const text of [JSON.stringify({ month: '2025-11', usd: 0, calls: 0 }), JSON.stringify({ month: '2025-11', usd: 2 })]) {
      const native = new FakeNative();
      const { seen, close } = await booted(native, { storage: { 'sorumika.claudeMonth': text } });
      assert.equal(seen.claudeMonth, text);
      assert.equal(native.callsOf('costsSet').length, 0);
      await close();
    }
  });
});

describe('the status probe', () => {
  const cases = [
    [
      'a service that answers 503 with JSON',
      { '/readyz': relayAnswer(503, { title: 'starting' }) },
      `API: 503 / ${engineUp}`,
      null,
    ],
    [
      'a service whose key for Zel is rejected',
      { '/readyz': relayAnswer(200, { ...readyAll, zel_key: { status: 'rejected' } }) },
      `API: つながる（Zel あり（鍵が使えない）・上位の AI あり・報告 あり） / ${engineUp}`,
      'Zel の API キーが使えません（Worker の ZEL_API_KEY）。AI に問えないので、読みは解析器のままになります。',
    ],
    [
      'a service that cannot be reached',
      { '/readyz': { err: { kind: 'network', message: 'https://api.sorumika.example/readyz could not be reached' } } },
      `API: つながりません: https://api.sorumika.example/readyz could not be reached / ${engineUp}`,
      null,
    ],
    [
      'a voice engine that is not running',
      { '/speakers': { err: { kind: 'network', message: 'http://127.0.0.1:50021/speakers could not be reached' } } },
      `${serviceUp} / VOICEVOX: つながらない（起動しているか確かめてください）`,
      null,
    ],
  ];
  for (const [name, routes, status, alert] of cases) {
    it(name, async () => {
      const native = new FakeNative();
      Object.assign(native.routes, routes);
      const { seen, close } = await booted(native);
      assert.equal(seen.status, status);
      assert.equal(seen.alert, alert);
      await close();
    });
  }

  it('shows the parse failure of a body that is not JSON and leaves the banner alone', async () => {
    const native = new FakeNative();
    native.routes['/readyz'] = relayAnswer(200, '<html>maintenance</html>', 'text/html');
    const { seen, close } = await booted(native);
    const [service, engine] = seen.status.split(' / ');
    assert.match(service, /^API: .*JSON/);
    assert.equal(engine, engineUp);
    assert.equal(seen.alert, null);
    await close();
  });

  it('leaves the voice list empty while the engine has never answered', async () => {
    const native = new FakeNative();
    native.routes['/speakers'] = relayAnswer(500, 'Internal Server Error', 'text/plain');
    const { seen, close } = await booted(native);
    assert.deepEqual(seen.voices, []);
    await close();
  });
});

describe('the update notice', () => {
  it('shows a newer release, opens the download page and closes', async () => {
    const native = new FakeNative();
    native.latest = { version: '0.3.0', date: '2026-02-01', notes: '読みの候補を増やしました。\n ' };
    const { page, seen, close } = await booted(native);
    assert.equal(seen.notice, '新しい版 0.3.0（2026-02-01）があります。読みの候補を増やしました。');
    await page.click('#update-notice-open');
    await waitForCall(native, 'openPage');
    assert.deepEqual(native.callsOf('openPage')[0].args, ['download']);
    await page.click('#update-notice-close');
    assert.equal(await page.isVisible('#update-notice'), false);
    await close();
  });

  it('shows nothing when the check fails', async () => {
    const native = new FakeNative();
    native.failing.latestRelease = 'unexpected';
    const { page, errors, close } = await harness.open(native);
    await waitForBoot(page); // the release check has been answered with its failure
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.equal(await page.isVisible('#update-notice'), false);
    assert.deepEqual(errors, []);
    await close();
  });
});

async function waitUntil(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 10));
}

function waitForCall(native, name) {
  return waitUntil(() => native.callsOf(name).length > 0);
}
