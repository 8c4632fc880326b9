// @vitest-environment happy-dom
import { describe, expect, test, vi } from 'vitest';
import type { VoicevoxSpeaker } from '../core/speech/voice-types';
import { createWelcome, type SampleHooks, type WelcomeElements } from './welcome';
import { loadSample } from '../core/check/sample-project';

const markup = `
<button id="open" type="button">原稿を開く</button>
<select id="mode"><option value="fast">fast</option><option value="standard">standard</option><option value="careful" selected>careful</option></select>
<dialog id="settings"><button id="settings-sample" type="button">見本を開く</button></dialog>
<dialog id="welcome"><form method="dialog" class="settings welcome">
  <p id="welcome-voicevox" class="hint">確かめています…</p>
  <div id="welcome-voicevox-row" hidden>
    <button id="welcome-voicevox-page" type="button"></button><button id="welcome-voicevox-retry" type="button"></button>
  </div>
  <button id="welcome-sample" type="button"></button><button id="welcome-open" type="button"></button>
  <input id="welcome-email" type="email"><button id="welcome-send" type="button">認証コードを送る</button>
  <input id="welcome-code"><button id="welcome-login" type="button">ログイン</button>
  <p id="welcome-message"></p>
  <button id="welcome-later" value="later">あとで</button>
</form></dialog>`;

const camel = (id: string) => id.replace(/-(\w)/g, (_, c: string) => c.toUpperCase());

const speakers: VoicevoxSpeaker[] = [
  { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }, { name: 'あまあま', id: 1 }] },
  { name: '四国めたん', styles: [{ name: 'ノーマル', id: 2 }] },
];

function setup(opts: { token?: boolean; engine?: boolean; sample?: boolean; login?: boolean } = {}) {
  document.body.innerHTML = markup;
  const els: Record<string, Element> = {};
  for (const el of document.querySelectorAll('[id]')) els[camel(el.id)] = el;
  const we = els as unknown as WelcomeElements;
  const map = new Map<string, string>();
  const calls: string[] = [];
  const sample: SampleHooks = {
    loadSample,
    applyProject: (p) => {
      calls.push(`apply ${p.text.slice(0, 7)}`);
      we.mode.value = 'standard';
    },
    afterOpen: (name) => void calls.push(`afterOpen ${name}`),
    setOpenedSample: () => void calls.push('opened'),
  };
  const deps = {
    bridge: {
      openPage: vi.fn(async () => true),
      tokenStatus: vi.fn(async () => opts.token ?? false),
    },
    els: we,
    store: { get: (k: string) => map.get(k) ?? null, set: (k: string, v: string) => void map.set(k, v) },
    speakers: vi.fn(async () => {
      if (opts.engine === false) throw new Error('VOICEVOX /speakers could not be reached');
      return speakers;
    }),
    probeStatus: vi.fn(async () => undefined),
    showMessage: vi.fn(),
    requestCode: vi.fn(async () => undefined),
    logIn: vi.fn(async (_e: string, _c: HTMLInputElement, message: HTMLElement) => {
      message.textContent = opts.login === false ? '認証コードが違います' : 'ログインしました';
      return opts.login !== false;
    }),
    sample: opts.sample === false ? null : sample,
  };
  const welcome = createWelcome(deps);
  welcome.wire();
  return { els: we, deps, welcome, map, calls };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('voice-engine line', () => {
  test('counts the styles of every speaker', async () => {
    const { els, welcome } = setup();
    els.welcomeVoicevoxRow.hidden = false;
    expect(await welcome.checkVoicevox()).toBe(3);
    expect([els.welcomeVoicevox.textContent, els.welcomeVoicevoxRow.hidden]).toEqual(['つながっています（3 声）', true]);
  });

  test('an engine that is down shows the way to install it', async () => {
    const { els, welcome } = setup({ engine: false });
    expect(await welcome.checkVoicevox()).toBeNull();
    expect(els.welcomeVoicevox.textContent).toBe(
      'VOICEVOX が見つかりません。無料の VOICEVOX を入れて起動してから、「確かめ直す」を押してください',
    );
    expect(els.welcomeVoicevoxRow.hidden).toBe(false);
  });

  test('retry checks again and then probes the status', async () => {
    const { els, deps } = setup();
    els.welcomeVoicevoxRetry.click();
    await vi.waitFor(() => expect(deps.probeStatus).toHaveBeenCalled());
    expect(els.welcomeVoicevox.textContent).toBe('つながっています（3 声）');
  });

  test('the page button asks for the VOICEVOX page and ignores a failure', async () => {
    const { els, deps } = setup();
    deps.bridge.openPage.mockRejectedValueOnce('unknown page');
    els.welcomeVoicevoxPage.click();
    await settle();
    expect(deps.bridge.openPage).toHaveBeenCalledWith('voicevox');
  });
});

describe('showWelcome', () => {
  test('opens at once while the engine is asked, and empties the message', () => {
    const { els, welcome } = setup();
    els.welcomeMessage.textContent = 'old';
    welcome.showWelcome();
    expect([els.welcome.open, els.welcomeMessage.textContent, els.welcomeVoicevox.textContent]).toEqual([
      true,
      '',
      '確かめています…',
    ]);
    expect(document.activeElement).not.toBe(els.welcomeEmail);
  });

  test('a second call on the open dialog asks again and focuses the e-mail field', async () => {
    const { els, deps, welcome } = setup();
    welcome.showWelcome();
    welcome.showWelcome(true);
    expect(els.welcome.open).toBe(true);
    expect(deps.speakers).toHaveBeenCalledTimes(2);
    expect(document.activeElement).toBe(els.welcomeEmail);
  });
});

describe('buttons', () => {
  test('open closes the dialog and starts the open flow', () => {
    const { els, welcome } = setup();
    const opened = vi.fn();
    els.open.addEventListener('click', opened);
    welcome.showWelcome();
    els.welcomeOpen.click();
    expect([els.welcome.open, opened.mock.calls.length]).toEqual([false, 1]);
  });

  test('open can be used exactly when the toolbar open button can', () => {
    const { els, welcome } = setup();
    els.open.disabled = true;
    welcome.showWelcome();
    expect(els.welcomeOpen.disabled).toBe(true);
    els.welcome.close();
    els.open.disabled = false;
    welcome.showWelcome();
    expect(els.welcomeOpen.disabled).toBe(false);
  });

  test('send uses the welcome fields and its own button', () => {
    const { els, deps } = setup();
    els.welcomeEmail.value = 'yomi@example.com';
    els.welcomeSend.click();
    expect(deps.requestCode).toHaveBeenCalledWith('yomi@example.com', els.welcomeMessage, els.welcomeSend);
  });

  test('a successful login repeats its message in the main line and closes', async () => {
    const { els, deps, welcome } = setup();
    welcome.showWelcome();
    els.welcomeLogin.click();
    await vi.waitFor(() => expect(els.welcome.open).toBe(false));
    expect(deps.showMessage).toHaveBeenCalledWith('ログインしました');
  });

  test('a failed login keeps the dialog open', async () => {
    const { els, deps, welcome } = setup({ login: false });
    welcome.showWelcome();
    els.welcomeLogin.click();
    await settle();
    expect([els.welcome.open, els.welcomeMessage.textContent]).toEqual([true, '認証コードが違います']);
    expect(deps.showMessage).not.toHaveBeenCalled();
  });

  test('the sample buttons stay disabled while the sample cannot be opened', () => {
    const { els } = setup({ sample: false });
    expect([els.welcomeSample.disabled, els.settingsSample.disabled]).toEqual([true, true]);
  });
});

describe('opening the sample', () => {
  test.each([
    [false, true, 'fast', '見本を開きました（ログインは要りません）。「合成する」を押すと聞けます'],
    [true, true, 'standard', '見本を開きました（ログインは要りません）。「合成する」を押すと聞けます'],
    [false, false, 'fast', '見本を開きました（ログインは要りません）。VOICEVOX を起動すると「合成する」で聞けます'],
  ])('token %s, engine %s: mode %s', async (token, engine, mode, message) => {
    const { els, deps, welcome, map, calls } = setup({ token, engine });
    await welcome.openSample();
    expect(calls).toEqual(['apply 今日の日本では', 'opened', 'afterOpen 見本']);
    expect(els.mode.value).toBe(mode);
    expect(map.get('sorumika.sampleOpened')).toBe('1');
    expect(deps.showMessage).toHaveBeenCalledWith(message);
  });

  test('from the settings dialog, which closes first', async () => {
    const { els, deps } = setup();
    els.settings.showModal();
    els.settingsSample.click();
    expect(els.settings.open).toBe(false);
    await vi.waitFor(() => expect(deps.showMessage).toHaveBeenCalled());
  });

  test('a failing token query counts as no token', async () => {
    const { els, deps, welcome } = setup({ token: true });
    deps.bridge.tokenStatus.mockRejectedValueOnce('keyring: locked');
    await welcome.openSample();
    expect(els.mode.value).toBe('fast');
  });
});
