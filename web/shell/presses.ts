// Button-press feedback: the press animation and the record of the last press, which places toasts.

export interface LastPress {
  /** The button's rectangle at the moment of the press, in window coordinates. */
  rect: DOMRect;
  /** The open dialog that holds the button, else the document body. */
  host: HTMLElement;
  /** When, in milliseconds. */
  at: number;
}

export interface PressTracker {
  last(): LastPress | null;
}

export function trackPresses(doc: Document): PressTracker {
  let lastPress: LastPress | null = null;
  doc.addEventListener(
    'click',
    (event) => {
      const target = event.target;
      const button = target instanceof Element ? target.closest('button') : null;
      if (!button || button.disabled) return;
      button.classList.remove('pressed');
      void button.offsetWidth; // restart the animation, also on a quick second press
      button.classList.add('pressed');
      const dialog = button.closest('dialog');
      lastPress = {
        rect: button.getBoundingClientRect(),
        host: dialog?.open ? dialog : doc.body,
        at: Date.now(),
      };
    },
    { capture: true },
  );
  return { last: () => lastPress };
}
