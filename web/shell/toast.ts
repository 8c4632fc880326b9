// A short-lived toast beside the button pressed last.
import type { PressTracker } from './presses';

const pressFreshMs = 10000;
const toastShownMs = 2800;

export function createToaster(doc: Document, presses: PressTracker): (text: string) => void {
  let hideTimer: ReturnType<typeof setTimeout> | undefined;
  let shown: HTMLElement | null = null;

  // A toast tells of the work its button started; any later message means that work has moved
  // on, so the toast on screen goes, whether or not a new one takes its place.
  const hideShown = () => {
    clearTimeout(hideTimer);
    shown?.classList.remove('show');
    shown = null;
  };

  return function showToast(text: string) {
    const press = presses.last();
    const closedDialog = press !== null && press.host !== doc.body && !(press.host as HTMLDialogElement).open;
    if (!press || text === '' || Date.now() - press.at > pressFreshMs || !press.host.isConnected || closedDialog) {
      hideShown();
      return;
    }
    const toast = toastOf(doc, press.host);
    if (shown !== toast) hideShown();
    toast.textContent = text;

    const origin = press.host === doc.body ? { left: 0, top: 0 } : press.host.getBoundingClientRect();
    const windowHeight = doc.defaultView?.innerHeight || 800;
    const below = press.rect.bottom + 6;
    const top = below + 40 < windowHeight ? below : press.rect.top - 40;
    let left = press.rect.left - origin.left;
    let topInHost = top - origin.top;
    if (press.host !== doc.body) {
      // Inside a dialog the toast stays within the dialog's box: sticking out, it would give the
      // dialog scroll bars, also after it has faded.
      left = Math.min(left, press.host.clientWidth - toast.offsetWidth - 8);
      topInHost = Math.min(topInHost, press.host.clientHeight - toast.offsetHeight - 8);
    }
    toast.style.left = `${Math.max(8, left)}px`;
    toast.style.top = `${Math.max(8, topInHost)}px`;

    toast.classList.add('show');
    shown = toast;
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideShown, toastShownMs);
  };
}

function toastOf(doc: Document, host: HTMLElement): HTMLElement {
  for (const child of host.children) {
    if (child.classList.contains('toast')) return child as HTMLElement;
  }
  const toast = doc.createElement('div');
  toast.className = 'toast';
  toast.setAttribute('role', 'status');
  host.append(toast);
  return toast;
}
