// @vitest-environment happy-dom
import { describe, expect, test, vi } from 'vitest';
import type { KeyStore } from '../core/base/preferences';
import type { Settings } from '../core/base/bridge-types';
import {
  createSettingsDialog,
  type SettingsBridge,
  type SettingsElements,
  showSettingsPage,
} from './settings-dialog';

const markup = `
<select id="dictionary"><option value="modern">現代語（サーバ）</option><option value="kindai_bungo">このパソコンの辞書（MeCab）</option></select>
<dialog id="settings"><form method="dialog" class="settings">
  <nav class="tabs settings-tabs">
    <button type="button" class="tab active" data-page="basic">基本</button>
    <button type="button" class="tab" data-page="dict">辞書</button>
    <button type="button" class="tab" data-page="cost">費用</button>
    <button type="button" class="tab" data-page="log">記録</button>
    <button type="button" class="tab" data-page="script">台本</button>
  </nav>
  <section class="settings-page" data-page="basic">
    <input id="api-url" type="url"><input id="voicevox-url" type="url">
    <input id="second-reader" type="checkbox" checked>
    <select id="ruby-mode"><option value="ask">取り込むか聞く</option><option value="always">いつも取り込む</option><option value="never">取り込まない</option></select>
    <input id="ruby-brackets" type="checkbox">
  </section>
  <section class="settings-page" data-page="dict" hidden>
    <input id="mecab-path"><input id="unidic-dir" readonly><button type="button" id="pick-unidic">フォルダを選ぶ</button>
  </section>
  <section class="settings-page" data-page="cost" hidden></section>
  <section class="settings-page" data-page="script" hidden></section>
  <section class="settings-page" data-page="log" hidden><input id="proof-show" type="checkbox" checked></section>
  <p id="settings-message"></p>
  <button type="button" id="settings-save">設定を保存</button><button value="close">閉じる</button>
</form></dialog>`;

const camel = (id: string) => id.replace(/-(\w)/g, (_, c: string) => c.toUpperCase());

function elements(): SettingsElements {
  document.body.innerHTML = markup;
  const els: Record<string, Element> = {};
  for (const el of document.querySelectorAll('[id]')) els[camel(el.id)] = el;
  return els as unknown as SettingsElements;
}

const stored: Settings = {
  api_url: 'https://api.example.com',
  voicevox_url: 'http://127.0.0.1:50021',
  dictionary: 'modern',
  mecab_path: '/usr/bin/mecab',
  unidic_dir: null,
  script: { cast: [], unnamed: 'narrator', gaps: { same: 0.15, change: 0.4, blank: 0.8 } },
};

function memoryStore(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  const store: KeyStore = { get: (k) => map.get(k) ?? null, set: (k, v) => void map.set(k, v) };
  return { store, map };
}

function setup(opts: { bridge?: Partial<SettingsBridge>; store?: Record<string, string>; busy?: boolean } = {}) {
  const els = elements();
  let record = structuredClone(stored);
  const bridge = {
    settingsGet: vi.fn(async () => structuredClone(record)),
    settingsSet: vi.fn(async (s: Settings) => {
      record = structuredClone(s);
      return s;
    }),
    pickFolder: vi.fn(async () => '/var/lib/mecab/dic/unidic'),
    ...opts.bridge,
  };
  const { store, map } = memoryStore(opts.store);
  const deps = {
    bridge,
    els,
    store,
    busy: () => opts.busy ?? false,
    showMessage: vi.fn(),
    probeStatus: vi.fn(async () => undefined),
    isLocal: () => els.dictionary.value === 'kindai_bungo',
    applyLocalMode: vi.fn(),
    dropCheckResult: vi.fn(),
    redrawReading: vi.fn(),
    showTokenState: vi.fn(async () => true),
    fetchAccount: vi.fn(async () => undefined),
    refreshParts: vi.fn(),
  };
  const dialog = createSettingsDialog(deps);
  dialog.wire();
  return { els, bridge, deps, dialog, map, record: () => record };
}

const visiblePages = (els: SettingsElements) =>
  [...els.settings.querySelectorAll<HTMLElement>('section.settings-page')].filter((s) => !s.hidden).map((s) => s.dataset['page']);
const activeTabs = (els: SettingsElements) =>
  [...els.settings.querySelectorAll<HTMLElement>('.tab.active')].map((t) => t.dataset['page']);

describe('pages and tabs', () => {
  test.each([
    ['dict', ['dict']],
    ['log', ['log']],
    ['nowhere', []],
  ])('%s', (page, shown) => {
    const els = elements();
    showSettingsPage(els.settings, page);
    expect(visiblePages(els)).toEqual(shown);
    expect(activeTabs(els)).toEqual(shown);
  });

  test('a click on a tab shows its page', () => {
    const { els } = setup();
    els.settings.querySelector<HTMLElement>('[data-page="cost"].tab')!.click();
    expect(visiblePages(els)).toEqual(['cost']);
  });
});

describe('opening the dialog', () => {
  test('shows the stored values on the asked page and drops unsaved edits', async () => {
    const { els, deps, dialog } = setup();
    await dialog.showSettings('cost');
    expect([els.apiUrl.value, els.voicevoxUrl.value, els.mecabPath.value, els.unidicDir.value]).toEqual([
      'https://api.example.com',
      'http://127.0.0.1:50021',
      '/usr/bin/mecab',
      '',
    ]);
    expect(els.settings.open).toBe(true);
    expect(visiblePages(els)).toEqual(['cost']);
    expect(deps.refreshParts).toHaveBeenCalled();
    expect(deps.fetchAccount).toHaveBeenCalled();

    els.apiUrl.value = 'https://edited.example.com';
    els.settings.close();
    await dialog.showSettings();
    expect([els.apiUrl.value, visiblePages(els)]).toEqual(['https://api.example.com', ['basic']]);
  });

  test('keeps the message line of earlier handlers', async () => {
    const { els, dialog } = setup();
    els.settingsMessage.textContent = '設定を保存しました';
    await dialog.showSettings();
    expect(els.settingsMessage.textContent).toBe('設定を保存しました');
  });

  test('a failing secret store still opens the dialog', async () => {
    const { els, deps, dialog } = setup();
    deps.showTokenState.mockRejectedValueOnce('keyring: no such interface');
    await dialog.showSettings();
    expect(els.settings.open).toBe(true);
  });

  test('an unreadable settings record is reported and the dialog stays shut', async () => {
    const { els, deps, dialog } = setup({
      bridge: { settingsGet: vi.fn(async () => Promise.reject('poisoned lock: another task failed inside')) },
    });
    await dialog.showSettings();
    expect(els.settings.open).toBe(false);
    expect(deps.showMessage).toHaveBeenCalledWith('poisoned lock: another task failed inside');
  });
});

describe('save', () => {
  test('merges the fields into the record read afresh and keeps the rest', async () => {
    const { els, bridge, deps, dialog, record } = setup();
    await dialog.showSettings();
    els.apiUrl.value = '  https://api.example.org/  ';
    els.mecabPath.value = ' /opt/mecab/bin/mecab ';
    els.unidicDir.value = '/var/lib/mecab/dic/unidic';
    els.dictionary.value = 'kindai_bungo';
    await dialog.save();
    expect(bridge.settingsGet).toHaveBeenCalledTimes(2);
    expect(record()).toEqual({
      ...stored,
      api_url: 'https://api.example.org/',
      dictionary: 'kindai_bungo',
      mecab_path: '/opt/mecab/bin/mecab',
      unidic_dir: '/var/lib/mecab/dic/unidic',
    });
    expect(els.settingsMessage.textContent).toBe('設定を保存しました');
    expect(deps.probeStatus).toHaveBeenCalled();
  });

  test('an empty folder field stores null', async () => {
    const { els, dialog, record } = setup();
    els.apiUrl.value = stored.api_url;
    els.voicevoxUrl.value = stored.voicevox_url;
    els.mecabPath.value = stored.mecab_path;
    els.unidicDir.value = '   ';
    await dialog.save();
    expect(record().unidic_dir).toBeNull();
  });

  test('a refused record shows the native text, keeps the dialog open and probes nothing', async () => {
    const message = 'mecab_path: give the absolute path of the mecab program (its name must be mecab)';
    const { els, deps, dialog } = setup({ bridge: { settingsSet: vi.fn(async () => Promise.reject(message)) } });
    await dialog.showSettings();
    els.mecabPath.value = 'mecab';
    els.settingsSave.click();
    await vi.waitFor(() => expect(els.settingsMessage.textContent).toBe(message));
    expect(els.settings.open).toBe(true);
    expect(els.mecabPath.value).toBe('mecab');
    expect(deps.probeStatus).not.toHaveBeenCalled();
  });
});

describe('dictionary folder', () => {
  test.each([
    ['a folder with dicrc fills the field', async () => '/var/lib/mecab/dic/unidic', '/var/lib/mecab/dic/unidic', ''],
    ['a cancelled dialog changes nothing', async () => null, '/old', ''],
    [
      'a folder without dicrc is reported',
      async () =>
        Promise.reject('辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）'),
      '/old',
      '辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）',
    ],
  ])('%s', async (_name, answer, field, message) => {
    const { els, bridge, record } = setup({ bridge: { pickFolder: vi.fn(answer) } });
    els.unidicDir.value = '/old';
    els.pickUnidic.click();
    await vi.waitFor(() => expect(bridge.pickFolder).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 0));
    expect([els.unidicDir.value, els.settingsMessage.textContent]).toEqual([field, message]);
    expect(record().unidic_dir).toBeNull();
  });
});

describe('analysis dictionary choice', () => {
  test('drops the check result, stores the choice and probes', async () => {
    const { els, deps, dialog, record } = setup();
    els.dictionary.value = 'kindai_bungo';
    await dialog.chooseDictionary();
    expect(deps.applyLocalMode).toHaveBeenCalled();
    expect(deps.dropCheckResult).toHaveBeenCalled();
    expect(record()).toEqual({ ...stored, dictionary: 'kindai_bungo' });
    expect(deps.showMessage).toHaveBeenCalledWith(
      '解析の辞書を「このパソコンの辞書（MeCab）」にしました。「読みを確かめる」を押してください',
    );
    expect(deps.probeStatus).toHaveBeenCalled();
  });

  test('a failed store is reported and the probe still runs', async () => {
    const { els, deps, dialog } = setup({ bridge: { settingsSet: vi.fn(async () => Promise.reject('disk full (os error 28)')) } });
    els.dictionary.value = 'modern';
    await dialog.chooseDictionary();
    expect(deps.showMessage).toHaveBeenCalledWith('disk full (os error 28)');
    expect(deps.probeStatus).toHaveBeenCalled();
  });

  test('ignored while an action runs', async () => {
    const { els, bridge, deps } = setup({ busy: true });
    els.dictionary.value = 'kindai_bungo';
    els.dictionary.dispatchEvent(new Event('change'));
    await new Promise((r) => setTimeout(r, 0));
    for (const f of [deps.applyLocalMode, deps.dropCheckResult, bridge.settingsSet, deps.probeStatus]) {
      expect(f).not.toHaveBeenCalled();
    }
  });
});

describe('preference switches', () => {
  test('start from storage, overriding the markup', () => {
    const { els } = setup({
      store: {
        'sorumika.secondReader': '0',
        'sorumika.rubyBrackets': '1',
        'sorumika.showProof': 'junk',
        'sorumika.rubyMode': 'always',
      },
    });
    expect([els.secondReader.checked, els.rubyBrackets.checked, els.proofShow.checked, els.rubyMode.value]).toEqual([
      false,
      true,
      true,
      'always',
    ]);
  });

  test('an unknown ruby mode shows "ask"', () => {
    const { els } = setup({ store: { 'sorumika.rubyMode': 'sometimes' } });
    expect(els.rubyMode.value).toBe('ask');
  });

  test.each([
    ['secondReader', 'sorumika.secondReader', '0', 'VOICEVOX と読み合わせません'],
    ['rubyBrackets', 'sorumika.rubyBrackets', '1', '括弧の読みがなも読みにします'],
    ['proofShow', 'sorumika.showProof', '0', '校閲の指摘を画面に出しません'],
  ] as const)('toggling %s writes %s', (id, key, value, text) => {
    const { els, map, deps } = setup();
    const box = els[id];
    box.checked = !box.checked;
    box.dispatchEvent(new Event('change'));
    expect([map.get(key), els.settingsMessage.textContent]).toEqual([value, text]);
    expect(deps.redrawReading).toHaveBeenCalledTimes(id === 'proofShow' ? 1 : 0);
  });

  test('the ruby mode writes its value and names the option', () => {
    const { els, map } = setup();
    els.rubyMode.value = 'never';
    els.rubyMode.dispatchEvent(new Event('change'));
    expect([map.get('sorumika.rubyMode'), els.settingsMessage.textContent]).toEqual(['never', '原稿のルビ: 取り込まない']);
  });

  test('a storage that cannot be written leaves the switch and its message', () => {
    const { els, deps } = setup();
    (deps.store as { set: KeyStore['set'] }).set = () => undefined;
    els.secondReader.checked = false;
    els.secondReader.dispatchEvent(new Event('change'));
    expect(els.settingsMessage.textContent).toBe('VOICEVOX と読み合わせません');
  });
});
