// Controls whose feature is not installed stay disabled, whatever the shell enables later, and
// their tooltip says why.
import { notReadyText } from '../core/base/common-texts';

export type Control = HTMLButtonElement | HTMLInputElement | HTMLSelectElement;

export const unavailableTitle = notReadyText;

export interface Availability {
  markUnavailable(control: Control): void;
  setEnabled(control: Control, enabled: boolean): void;
  /** Sets the tooltip of a control that is installed; an unavailable one keeps its own. */
  setTitle(control: Control, title: string): void;
}

export function createAvailability(): Availability {
  const unavailable = new Set<Control>();
  return {
    markUnavailable(control) {
      unavailable.add(control);
      control.disabled = true;
      control.title = unavailableTitle;
    },
    setEnabled(control, enabled) {
      control.disabled = !enabled || unavailable.has(control);
    },
    setTitle(control, title) {
      if (!unavailable.has(control)) control.title = title;
    },
  };
}
