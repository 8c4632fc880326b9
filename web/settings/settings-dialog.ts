// The settings dialog frame: pages and tabs, the fields of the settings record with their
// save, the dictionary folder picker, the toolbar's analysis-dictionary choice and the
// preference switches kept in local storage.
import type { BridgeTable, DictionaryChoice, Settings } from '../core/base/bridge-types';
import type { FrameElements } from '../shell/elements';
import type { SettingsElements as OwnSettingsElements } from './elements';
import { errorMessage } from '../core/base/error-message';
import type { SettingsPageName } from './seams';
import {
  type KeyStore,
  preferenceOn,
  rubyModeKey,
  rubyModeMessage,
  rubyModeSetting,
  switchPreferences,
  switchValue,
} from '../core/base/preferences';
import { sourceLabels } from '../core/base/labels';

export type SettingsFields = Pick<Settings, 'api_url' | 'voicevox_url' | 'dictionary' | 'mecab_path' | 'unidic_dir'>;

export type SettingsBridge = Pick<BridgeTable, 'settingsGet' | 'settingsSet' | 'pickFolder'>;

export type SettingsElements = Pick<
  FrameElements & OwnSettingsElements,
  | 'settings'
  | 'settingsMessage'
  | 'settingsSave'
  | 'apiUrl'
  | 'voicevoxUrl'
  | 'mecabPath'
  | 'unidicDir'
  | 'pickUnidic'
  | 'dictionary'
  | 'secondReader'
  | 'rubyMode'
  | 'rubyBrackets'
  | 'proofShow'
>;

export interface SettingsDialogDeps {
  bridge: SettingsBridge;
  els: SettingsElements;
  store: KeyStore;
  busy(): boolean;
  showMessage(text: string): void;
  probeStatus(): Promise<void>;
  isLocal(): boolean;
  applyLocalMode(): void;
  /** Drops the check result, word list, pick, pinned readings and kept originals, and redraws. */
  dropCheckResult(): void;
  /** Redraws the reading view and the pick panel (the findings switch shows or hides marks). */
  redrawReading(): void;
  /** The token state line; may reject when the secret store fails (it then shows the error itself). */
  showTokenState(): Promise<boolean>;
  fetchAccount(): Promise<void>;
  /** Refreshes the other subsystems' parts of the dialog (cost limit, costs, last cast). */
  refreshParts(): void;
}

export const savedText = '設定を保存しました';

export function dictionaryMessage(local: boolean): string {
  const name = local ? sourceLabels.local : '現代語（サーバ）';
  return `解析の辞書を「${name}」にしました。「読みを確かめる」を押してください`;
}

/** Shows one page of the dialog and marks its tab; an unknown name hides every page. */
export function showSettingsPage(dialog: HTMLElement, page: string): void {
  for (const section of dialog.querySelectorAll<HTMLElement>('section.settings-page')) {
    section.hidden = section.dataset['page'] !== page;
  }
  for (const tab of dialog.querySelectorAll<HTMLElement>('.settings-tabs .tab')) {
    tab.classList.toggle('active', tab.dataset['page'] === page);
  }
}

export function fillSettingsFields(els: SettingsElements, settings: Settings): void {
  els.apiUrl.value = settings.api_url;
  els.voicevoxUrl.value = settings.voicevox_url;
  els.mecabPath.value = settings.mecab_path;
  els.unidicDir.value = settings.unidic_dir ?? '';
}

export function settingsFromFields(els: SettingsElements): SettingsFields {
  const folder = els.unidicDir.value.trim();
  return {
    api_url: els.apiUrl.value.trim(),
    voicevox_url: els.voicevoxUrl.value.trim(),
    dictionary: els.dictionary.value as DictionaryChoice,
    mecab_path: els.mecabPath.value.trim(),
    unidic_dir: folder === '' ? null : folder,
  };
}

export interface SettingsDialog {
  showSettings(page?: SettingsPageName): Promise<void>;
  save(): Promise<void>;
  pickUnidic(): Promise<void>;
  chooseDictionary(): Promise<void>;
  /** Sets the switches from storage and installs every handler; runs once before the boot. */
  wire(): void;
}

export function createSettingsDialog(deps: SettingsDialogDeps): SettingsDialog {
  const { bridge, els } = deps;
  const say = (text: string) => {
    els.settingsMessage.textContent = text;
  };

  async function showSettings(page: SettingsPageName = 'basic'): Promise<void> {
    deps.refreshParts();
    let settings: Settings;
    try {
      settings = await bridge.settingsGet();
    } catch (failure) {
      deps.showMessage(errorMessage(failure));
      return;
    }
    fillSettingsFields(els, settings);
    // A failing secret store shows its error in the token line; the dialog still opens.
    await deps.showTokenState().catch(() => false);
    void deps.fetchAccount();
    showSettingsPage(els.settings, page);
    if (!els.settings.open) els.settings.showModal();
  }

  async function save(): Promise<void> {
    try {
      // Read afresh so members other parts of the page changed since opening survive.
      const current = await bridge.settingsGet();
      await bridge.settingsSet({ ...current, ...settingsFromFields(els) });
    } catch (failure) {
      say(errorMessage(failure));
      return;
    }
    say(savedText);
    await deps.probeStatus();
  }

  async function pickUnidic(): Promise<void> {
    try {
      const folder = await bridge.pickFolder();
      if (folder !== null) els.unidicDir.value = folder;
    } catch (failure) {
      say(errorMessage(failure));
    }
  }

  async function chooseDictionary(): Promise<void> {
    if (deps.busy()) return;
    deps.applyLocalMode();
    deps.dropCheckResult();
    try {
      const current = await bridge.settingsGet();
      await bridge.settingsSet({ ...current, dictionary: els.dictionary.value as DictionaryChoice });
      deps.showMessage(dictionaryMessage(deps.isLocal()));
    } catch (failure) {
      deps.showMessage(errorMessage(failure));
    }
    await deps.probeStatus();
  }

  function wireSwitches(): void {
    for (const pref of switchPreferences) {
      const box = switchElement(pref.id);
      box.checked = preferenceOn(deps.store, pref.id);
      box.addEventListener('change', () => {
        deps.store.set(pref.key, switchValue(box.checked));
        say(box.checked ? pref.onText : pref.offText);
        if (pref.id === 'proof-show') deps.redrawReading();
      });
    }
    els.rubyMode.value = rubyModeSetting(deps.store);
    els.rubyMode.addEventListener('change', () => {
      deps.store.set(rubyModeKey, els.rubyMode.value);
      say(rubyModeMessage(els.rubyMode.selectedOptions[0]?.textContent ?? els.rubyMode.value));
    });
  }

  function switchElement(id: (typeof switchPreferences)[number]['id']): HTMLInputElement {
    switch (id) {
      case 'second-reader':
        return els.secondReader;
      case 'ruby-brackets':
        return els.rubyBrackets;
      case 'proof-show':
        return els.proofShow;
    }
  }

  function wire(): void {
    wireSwitches();
    for (const tab of els.settings.querySelectorAll<HTMLElement>('.settings-tabs .tab')) {
      tab.addEventListener('click', () => showSettingsPage(els.settings, tab.dataset['page'] ?? ''));
    }
    els.settingsSave.addEventListener('click', () => void save());
    els.pickUnidic.addEventListener('click', () => void pickUnidic());
    els.dictionary.addEventListener('change', () => void chooseDictionary());
  }

  return { showSettings, save, pickUnidic, chooseDictionary, wire };
}
