// What the shell and the boot call in the sections of other subsystems. Each section fills its
// own seam when it is installed (see sections.ts); until then the shell's defaults stand in:
// drawing does nothing, and features that are not there answer as "nothing to do".
import type { BridgeTable } from './bridge-types';
import type { PageElements } from './elements';
import type { ReadingFix } from '../check';

/** The reading view and the picked-word panel. */
export interface ReadingViewSeam {
  renderView(): void;
  renderPicked(): void;
}

/** The account section of the settings dialog. */
export interface AccountSeam {
  /** Writes the operator-key state line and resolves to whether a service token is stored. */
  showTokenState(): Promise<boolean>;
  /** False (after asking the user to sign in) when the mode needs a token and none is stored. */
  requireLogin(mode: string): Promise<boolean>;
  /** Refreshes the account section from the service; reports failures in its message line. */
  fetchAccount(): Promise<void>;
  /** Asks for a sign-in code; the dialog's own message line and button. */
  requestCode(email: string, message: HTMLElement, button: HTMLButtonElement): Promise<void>;
  /** Signs in with a code; resolves to true when signed in. */
  logIn(email: string, codeInput: HTMLInputElement, message: HTMLElement): Promise<boolean>;
}

/** The user dictionaries, the misreads log and the corrections sent. */
export interface RecordsSeam {
  renderDictList(): void;
  renderDictPicker(): void;
  renderMisreads(): void;
  renderSentLog(): void;
}

/** The cost page of the settings dialog. */
export interface CostsSeam {
  renderCosts(): void;
}

/** A ruby import of pasted text: the text without ruby marks and its fixes. */
export interface RubyImport {
  text: string;
  fixes: ReadingFix[];
}

/** Manuscript ruby in pasted text. */
export interface RubyPasteSeam {
  /** True when the text holds ruby that the paste should take over. */
  wantsImport(text: string): boolean;
  /** The import, or null when the user declines. */
  askRubyImport(text: string): Promise<RubyImport | null>;
  /** What follows "貼り付けました" after an import. */
  rubySummary(imported: RubyImport): string;
}

/** Script mode, the cast panel, the audio and the chapter panel. */
export interface SpeechSeam {
  renderCast(): void;
  dropAudio(): void;
  refreshChaptersSoon(): void;
  looksLikeScript(text: string): boolean;
  askScriptMode(text: string): Promise<void>;
}

export interface WelcomeSeam {
  showWelcome(focusEmail?: boolean): void;
}

export type SettingsPageName = 'basic' | 'dict' | 'cost' | 'log' | 'script';

export interface SettingsSeam {
  showSettings(page?: SettingsPageName): Promise<void>;
}

export interface Seams {
  view: ReadingViewSeam;
  account: AccountSeam;
  records: RecordsSeam;
  costs: CostsSeam;
  ruby: RubyPasteSeam;
  speech: SpeechSeam;
  welcome: WelcomeSeam;
  settings: SettingsSeam;
}

const nothing = (): void => {};

export const tokenStoredText = '鍵は保存されています';
export const noTokenText = '鍵はまだありません';

export function defaultSeams(bridge: BridgeTable, el: PageElements): Seams {
  return {
    view: { renderView: nothing, renderPicked: nothing },
    account: {
      async showTokenState() {
        const stored = await bridge.tokenStatus();
        el.tokenState.textContent = stored ? tokenStoredText : noTokenText;
        return stored;
      },
      requireLogin: async () => true,
      fetchAccount: async () => {},
      requestCode: async () => {},
      logIn: async () => false,
    },
    records: { renderDictList: nothing, renderDictPicker: nothing, renderMisreads: nothing, renderSentLog: nothing },
    costs: { renderCosts: nothing },
    ruby: { wantsImport: () => false, askRubyImport: async () => null, rubySummary: () => '' },
    speech: {
      renderCast: nothing,
      dropAudio: nothing,
      refreshChaptersSoon: nothing,
      looksLikeScript: () => false,
      askScriptMode: async () => {},
    },
    welcome: { showWelcome: nothing },
    settings: { showSettings: async () => {} },
  };
}
