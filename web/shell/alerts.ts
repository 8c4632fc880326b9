// The alert banner: the readiness alerts of the status probe and the key warnings of a run.
import type { FrameElements } from './elements';
import type { FrameState } from './page-state';
import { keyWarnings } from '../core/check/key-warnings';

export function createAlerts(
  el: Pick<FrameElements, 'alert' | 'alertText' | 'alertClose'>,
  state: Pick<FrameState, 'readinessAlerts'>,
): (warnings?: readonly string[]) => void {
  el.alertClose.addEventListener('click', () => {
    el.alert.hidden = true;
  });
  return function showAlerts(warnings = []) {
    const lines = [...new Set([...state.readinessAlerts, ...keyWarnings(null, warnings)])];
    el.alertText.textContent = lines.join('\n');
    el.alert.hidden = lines.length === 0;
  };
}
