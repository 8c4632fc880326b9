// Every element the page looks up at start: the frame's, each section's own, and the few the
// composition root wires itself. Each key has one owner; the lookup fails at start on a
// missing element or a wrong tag.
import { frameElementSpec, lookUpElements, type ElementSpec, type ElementsOf, type FrameElements } from '../shell/elements';
import { accountElementSpec, type AccountElements } from '../account/elements';
import { aiElementSpec, type AiElements } from '../ai/elements';
import { dictElementSpec, type DictElements } from '../dict/elements';
import { docsElementSpec, type DocsElements } from '../docs/elements';
import { settingsElementSpec, type SettingsElements } from '../settings/elements';
import { speechElementSpec, type SpeechElements } from '../speech/elements';
import { welcomeElementSpec, type WelcomeElements } from '../welcome/elements';

/** Elements no section uses: the update notice and the toolbar's clear-script button. */
export const appElementSpec = {
  updateNotice: ['update-notice', 'div'],
  updateNoticeText: ['update-notice-text', 'p'],
  updateNoticeOpen: ['update-notice-open', 'button'],
  updateNoticeClose: ['update-notice-close', 'button'],
  clearScript: ['clear-script', 'button'],
} as const satisfies ElementSpec;

/** Each owner's spec, by owner. */
export const elementSpecs = {
  frame: frameElementSpec,
  app: appElementSpec,
  account: accountElementSpec,
  ai: aiElementSpec,
  dict: dictElementSpec,
  docs: docsElementSpec,
  settings: settingsElementSpec,
  speech: speechElementSpec,
  welcome: welcomeElementSpec,
} as const satisfies Record<string, ElementSpec>;

/** Every element of the page; only the composition root and tests hold them all. */
export type AppElements = FrameElements &
  ElementsOf<typeof appElementSpec> &
  AccountElements &
  AiElements &
  DictElements &
  DocsElements &
  SettingsElements &
  SpeechElements &
  WelcomeElements;

export function lookUpAppElements(doc: Document): AppElements {
  const found = {};
  for (const spec of Object.values(elementSpecs)) Object.assign(found, lookUpElements(doc, spec));
  return found as AppElements;
}
