// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createAlerts } from './alerts';
import { frameElementSpec, lookUpElements } from './elements';
import { loadPageMarkup } from '../testing/test-page';
import { upperKeyRejected, zelKeyRejected } from '../core/check/key-warnings';

function banner(readinessAlerts: string[]) {
  loadPageMarkup(document);
  const el = lookUpElements(document, frameElementSpec);
  return { el, showAlerts: createAlerts(el, { readinessAlerts }) };
}

describe('showAlerts', () => {
  it('shows a text that is both a readiness alert and a key warning once, readiness alerts first', () => {
    const { el, showAlerts } = banner([zelKeyRejected]);
    showAlerts(['chunk 1: escalation auth', 'chunk 2: inference auth']);
    expect(el.alertText.textContent).toBe(`${zelKeyRejected}\n${upperKeyRejected}`);
    expect(el.alert.hidden).toBe(false);
  });

  it('hides the banner when there is nothing to say, and its close button hides it until the next call', () => {
    const { el, showAlerts } = banner([]);
    showAlerts();
    expect(el.alert.hidden).toBe(true);
    showAlerts(['inference auth']);
    el.alertClose.click();
    expect(el.alert.hidden).toBe(true);
    showAlerts(['inference auth']);
    expect(el.alert.hidden).toBe(false);
  });
});
