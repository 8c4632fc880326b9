// The settings section's own elements: its toolbar button and the switches it saves. The
// dialog itself is the frame's, since several sections keep their pages in it.
import type { ElementSpec, ElementsOf } from '../shell/elements';

export const settingsElementSpec = {
  openSettings: ['open-settings', 'button'],
  apiUrl: ['api-url', 'input'],
  voicevoxUrl: ['voicevox-url', 'input'],
  secondReader: ['second-reader', 'input'],
  rubyMode: ['ruby-mode', 'select'],
  rubyBrackets: ['ruby-brackets', 'input'],
  mecabPath: ['mecab-path', 'input'],
  unidicDir: ['unidic-dir', 'input'],
  pickUnidic: ['pick-unidic', 'button'],
  proofShow: ['proof-show', 'input'],
  settingsSave: ['settings-save', 'button'],
} as const satisfies ElementSpec;

export type SettingsElements = ElementsOf<typeof settingsElementSpec>;
