// The busy guard: one long action at a time.
import type { FrameState } from './page-state';
import type { Control } from './availability';
import { errorMessage } from '../core/base/error-message';

export interface BusyGuardParts {
  state: Pick<FrameState, 'busy'>;
  /** The buttons disabled while an action runs: check, synthesis and open. */
  guarded: readonly Control[];
  setEnabled(control: Control, enabled: boolean): void;
  showMessage(text: string): void;
  /** Runs after every action, however it ended (an estimate made for it is dropped). */
  ended?(): void;
}

export function createBusyGuard(parts: BusyGuardParts) {
  return async function runBusy(message: string, action: () => Promise<unknown>): Promise<void> {
    if (parts.state.busy) return;
    parts.state.busy = true;
    for (const button of parts.guarded) parts.setEnabled(button, false);
    try {
      parts.showMessage(message);
      await action();
    } catch (failure) {
      parts.showMessage(errorMessage(failure));
    } finally {
      parts.state.busy = false;
      for (const button of parts.guarded) parts.setEnabled(button, true);
      parts.ended?.();
    }
  };
}
