// The frame's context, which the composition root builds at start and hands to every section
// together with the seams that section uses.
import type { BridgeTable } from '../core/base/bridge-types';
import type { FrameElements } from './elements';
import type { FrameState, ReadonlyState } from './page-state';
import type { LocalStore } from './local-store';
import type { ConfirmOptions, ChoiceOptions, Choice } from './dialogs';
import type { ServiceClient } from '../core/check/service-client';
import type { SampleProject } from '../core/check/sample-project';
import type { VoicevoxClient } from '../core/speech/voicevox-client';

export interface PageContext {
  readonly doc: Document;
  readonly win: Window;
  readonly bridge: BridgeTable;
  /** The frame's elements; each section's context adds its own. */
  readonly el: FrameElements;
  /** The frame's state; each section's context adds the state it owns and reads. */
  readonly state: ReadonlyState<FrameState>;
  readonly store: LocalStore;
  readonly serviceClient: ServiceClient;
  readonly voicevoxClient: VoicevoxClient;

  /** One text in the message line (and as a toast near the last pressed button). */
  showMessage(text: string): void;
  confirmDialog(text: string, options?: ConfirmOptions): Promise<boolean>;
  /** The question before sending to AI, with the default texts. */
  confirmSend(text: string): Promise<boolean>;
  choiceDialog(text: string, options: ChoiceOptions): Promise<Choice>;
  /** Redraws the alert banner from the readiness alerts and these warnings. */
  showAlerts(warnings?: readonly string[]): void;
  /** Runs one long action at a time; resolves when it ended and never fails. */
  runBusy(message: string, action: () => Promise<unknown>): Promise<void>;
  showTab(name: 'edit' | 'view'): void;
  /** The one way in which `state.text` changes. */
  setText(newText: string): void;
  /** True while the toolbar's dictionary is the local analyzer. */
  isLocal(): boolean;
  applyLocalMode(): void;
  /** The built-in sample while it is open, unchanged and not in local mode; else null. */
  activeSample(): SampleProject | null;
  /** Writes the status line; never fails. */
  probeStatus(): Promise<void>;
  /**
   * Enables or disables a control. A control whose feature is not installed stays disabled;
   * every section enables and disables through this.
   */
  setEnabled(control: HTMLButtonElement | HTMLInputElement | HTMLSelectElement, enabled: boolean): void;
}
