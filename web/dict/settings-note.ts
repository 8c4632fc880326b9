// The settings dialog's message line as the dictionary page uses it: its flows write there, and
// a failure of one of its buttons is shown there rather than in the main message line.
import type { FrameElements } from '../shell/elements';
import { errorMessage } from '../core/base/error-message';

export interface SettingsNote {
  settingsNote(text: string): void;
  /** Runs the action; a failure is shown as its message in the settings message line. */
  settingsGuard(action: () => Promise<unknown>): Promise<void>;
}

export function createSettingsNote(el: Pick<FrameElements, 'settingsMessage'>): SettingsNote {
  const settingsNote = (text: string) => {
    el.settingsMessage.textContent = text;
  };
  return {
    settingsNote,
    async settingsGuard(action) {
      try {
        await action();
      } catch (failure) {
        settingsNote(errorMessage(failure));
      }
    },
  };
}
