// Controls whose feature is not installed stay disabled, whatever the shell enables later.

export type Control = HTMLButtonElement | HTMLInputElement | HTMLSelectElement;

export interface Availability {
  markUnavailable(control: Control): void;
  setEnabled(control: Control, enabled: boolean): void;
}

export function createAvailability(): Availability {
  const unavailable = new Set<Control>();
  return {
    markUnavailable(control) {
      unavailable.add(control);
      control.disabled = true;
    },
    setEnabled(control, enabled) {
      control.disabled = !enabled || unavailable.has(control);
    },
  };
}
