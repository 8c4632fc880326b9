// The welcome section's own elements: the welcome dialog and the sample button in the settings.
import type { ElementSpec, ElementsOf } from '../shell/elements';

export const welcomeElementSpec = {
  settingsSample: ['settings-sample', 'button'],
  welcome: ['welcome', 'dialog'],
  welcomeVoicevox: ['welcome-voicevox', 'p'],
  welcomeVoicevoxRow: ['welcome-voicevox-row', 'div'],
  welcomeVoicevoxPage: ['welcome-voicevox-page', 'button'],
  welcomeVoicevoxRetry: ['welcome-voicevox-retry', 'button'],
  welcomeSample: ['welcome-sample', 'button'],
  welcomeOpen: ['welcome-open', 'button'],
  welcomeEmail: ['welcome-email', 'input'],
  welcomeSend: ['welcome-send', 'button'],
  welcomeCode: ['welcome-code', 'input'],
  welcomeLogin: ['welcome-login', 'button'],
  welcomeMessage: ['welcome-message', 'p'],
} as const satisfies ElementSpec;

export type WelcomeElements = ElementsOf<typeof welcomeElementSpec>;
