// The welcome dialog of a first start without a service token, and opening the built-in sample.
import type { BridgeTable } from '../core/base/bridge-types';
import type { FrameElements } from '../shell/elements';
import type { WelcomeElements as OwnWelcomeElements } from './elements';
import type { KeyStore } from '../core/base/preferences';
import type { SampleProject } from '../core/check/sample-project';
import type { VoicevoxSpeaker } from '../core/speech/voice-types';
import { accountTexts } from '../core/check/account-texts';

/** Local-storage keys: the welcome was shown once; the sample was opened once. */
export const welcomedKey = 'sorumika.welcomed';
export const sampleOpenedKey = 'sorumika.sampleOpened';

export const welcomeTexts = {
  checking: '確かめています…',
  notFound: 'VOICEVOX が見つかりません。無料の VOICEVOX を入れて起動してから、「確かめ直す」を押してください',
  loggedIn: accountTexts.loggedIn,
  sampleNoVoice: '見本を開きました（ログインは要りません）。VOICEVOX を起動すると「合成する」で聞けます',
  sampleVoice: '見本を開きました（ログインは要りません）。「合成する」を押すと聞けます',
  sampleName: '見本',
} as const;

export function voicesText(count: number): string {
  return `つながっています（${count} 声）`;
}

/** What opening the sample needs of the reading check and project loading. */
export interface SampleHooks {
  loadSample(): SampleProject;
  applyProject(project: SampleProject['project']): void;
  afterOpen(fileName: string): void;
  setOpenedSample(sample: SampleProject): void;
}

export type WelcomeElements = Pick<
  FrameElements & OwnWelcomeElements,
  | 'welcome'
  | 'welcomeVoicevox'
  | 'welcomeVoicevoxRow'
  | 'welcomeVoicevoxPage'
  | 'welcomeVoicevoxRetry'
  | 'welcomeSample'
  | 'welcomeOpen'
  | 'welcomeEmail'
  | 'welcomeSend'
  | 'welcomeCode'
  | 'welcomeLogin'
  | 'welcomeMessage'
  | 'settings'
  | 'settingsSample'
  | 'open'
  | 'mode'
>;

export interface WelcomeDeps {
  bridge: Pick<BridgeTable, 'openPage' | 'tokenStatus'>;
  els: WelcomeElements;
  store: KeyStore;
  speakers(): Promise<VoicevoxSpeaker[]>;
  probeStatus(): Promise<void>;
  showMessage(text: string): void;
  requestCode(email: string, message: HTMLElement, button: HTMLButtonElement): Promise<void>;
  logIn(email: string, codeInput: HTMLInputElement, message: HTMLElement): Promise<boolean>;
  /** Absent until the reading view exists; the sample buttons stay disabled meanwhile. */
  sample: SampleHooks | null;
}

export interface Welcome {
  showWelcome(focusEmail?: boolean): void;
  checkVoicevox(): Promise<number | null>;
  openSample(): Promise<void>;
  wire(): void;
}

export function createWelcome(deps: WelcomeDeps): Welcome {
  const { els } = deps;

  async function checkVoicevox(): Promise<number | null> {
    els.welcomeVoicevox.textContent = welcomeTexts.checking;
    try {
      const speakers = await deps.speakers();
      const voices = speakers.reduce((sum, s) => sum + s.styles.length, 0);
      els.welcomeVoicevox.textContent = voicesText(voices);
      els.welcomeVoicevoxRow.hidden = true;
      return voices;
    } catch {
      els.welcomeVoicevox.textContent = welcomeTexts.notFound;
      els.welcomeVoicevoxRow.hidden = false;
      return null;
    }
  }

  function showWelcome(focusEmail = false): void {
    els.welcomeMessage.textContent = '';
    // The open button only presses the toolbar's: it can be used exactly when that one can.
    els.welcomeOpen.disabled = els.open.disabled;
    els.welcomeOpen.title = els.open.title;
    void checkVoicevox();
    if (!els.welcome.open) els.welcome.showModal();
    if (focusEmail) els.welcomeEmail.focus();
  }

  async function openSample(): Promise<void> {
    const hooks = deps.sample;
    if (hooks === null) return;
    const sample = hooks.loadSample();
    hooks.applyProject(sample.project);
    // Without a confirmed token only "fast" works, so a failing store counts as no token.
    const stored = await deps.bridge.tokenStatus().catch(() => false);
    if (!stored) els.mode.value = 'fast';
    hooks.setOpenedSample(sample);
    hooks.afterOpen(welcomeTexts.sampleName);
    deps.store.set(sampleOpenedKey, '1');
    const voices = await checkVoicevox();
    deps.showMessage(voices === null ? welcomeTexts.sampleNoVoice : welcomeTexts.sampleVoice);
  }

  function wire(): void {
    const sampleReady = deps.sample !== null;
    els.welcomeSample.disabled = !sampleReady;
    els.settingsSample.disabled = !sampleReady;
    els.welcomeVoicevoxPage.addEventListener('click', () => {
      deps.bridge.openPage('voicevox').catch(() => undefined);
    });
    els.welcomeVoicevoxRetry.addEventListener('click', async () => {
      await checkVoicevox();
      await deps.probeStatus();
    });
    els.welcomeSample.addEventListener('click', () => {
      els.welcome.close();
      void openSample();
    });
    els.settingsSample.addEventListener('click', () => {
      els.settings.close();
      void openSample();
    });
    els.welcomeOpen.addEventListener('click', () => {
      els.welcome.close();
      els.open.click();
    });
    els.welcomeSend.addEventListener('click', () => {
      void deps.requestCode(els.welcomeEmail.value, els.welcomeMessage, els.welcomeSend);
    });
    els.welcomeLogin.addEventListener('click', async () => {
      if (!(await deps.logIn(els.welcomeEmail.value, els.welcomeCode, els.welcomeMessage))) return;
      deps.showMessage(els.welcomeMessage.textContent || welcomeTexts.loggedIn);
      els.welcome.close();
    });
  }

  return { showWelcome, checkVoicevox, openSample, wire };
}
