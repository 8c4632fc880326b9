// The page controller: builds the shared context, installs every section, then boots.
import type { Bridge } from '../shell/bridge';
import type { BridgeTable } from '../core/base/bridge-types';
import type { AppContext } from './seams';
import { lookUpAppElements } from './elements';
import { newAppState } from './state';
import { createLocalStore } from '../shell/local-store';
import { defaultSeams } from './seams';
import { wireStateChanges } from './state-seams';
import { createAvailability, type Availability } from '../shell/availability';
import { trackPresses } from '../shell/presses';
import { createToaster } from '../shell/toast';
import { createMessageLine } from '../shell/message-line';
import { createDialogs } from '../shell/dialogs';
import { createAlerts } from '../shell/alerts';
import { createBusyGuard } from '../shell/busy';
import { createTabs } from '../shell/tabs';
import { createLocalMode, isLocalIn } from '../shell/local-mode';
import { createSetText, installClearScript, installEditorHandlers } from './text-change';
import { createStatusProbe } from '../shell/status-probe';
import { askBootReads, runBoot } from './boot';
import { pageSections } from './sections';
import { featureControls, type PageSection } from '../shell/section';
import { ServiceClient } from '../core/check/service-client';
import { createServiceStatus, localStatus } from '../check/service-status';
import { relayFetch } from '../core/check/relay-fetch';
import { pseudoOrigins } from '../core/check/pseudo-origins';
import { createVoiceStatus } from '../speech/voice-status';
import { VoicevoxClient } from '../core/speech/voicevox-client';

export function buildContext(doc: Document, bridge: BridgeTable, availability: Availability): AppContext {
  const win = doc.defaultView as Window;
  const el = lookUpAppElements(doc);
  const state = newAppState();
  const seams = defaultSeams(bridge, el);
  wireStateChanges(seams, state, el);
  const showMessage = createMessageLine(el.message, createToaster(doc, trackPresses(doc)));
  const showAlerts = createAlerts(el, state);
  const isLocal = () => isLocalIn(el);
  const voicevoxClient = new VoicevoxClient({ baseUrl: pseudoOrigins.voicevox, fetch: relayFetch(bridge, 'voicevox') });

  return {
    doc,
    win,
    bridge,
    el,
    state,
    seams,
    store: createLocalStore(win),
    serviceClient: new ServiceClient({
      baseUrl: pseudoOrigins.sorumika,
      fetch: relayFetch(bridge, 'sorumika'),
      timeoutMs: 60000,
    }),
    voicevoxClient,
    showMessage,
    ...createDialogs(el),
    showAlerts,
    runBusy: createBusyGuard({
      state,
      guarded: [el.check, el.synth, el.open],
      setEnabled: availability.setEnabled,
      showMessage,
      ended: () => seams.costs.dropEstimate(),
    }),
    showTab: createTabs(el),
    setText: createSetText({ state, seams }),
    isLocal,
    applyLocalMode: createLocalMode(el, availability.setEnabled, availability.setTitle),
    activeSample() {
      const sample = state.openedSample;
      return sample && state.text === sample.project.text && !isLocal() ? sample : null;
    },
    probeStatus: createStatusProbe({
      el,
      isLocal,
      service: createServiceStatus({
        bridge,
        showReadiness: (alerts) => {
          state.readinessAlerts = alerts;
          showAlerts();
        },
      }),
      voice: createVoiceStatus({ el, state, speech: () => seams.speech, voicevoxClient }),
      local: () => localStatus(bridge),
    }),
    setEnabled: availability.setEnabled,
  };
}

/** A message that reports AI token use opens the settings on the cost page when clicked. */
function openCostPageFromMessages({ el, seams }: AppContext): void {
  el.message.addEventListener('click', () => {
    if (el.message.classList.contains('has-cost')) seams.settings.showSettings('cost').catch(() => {});
  });
}

/**
 * Starts the page once the script has loaded. A missing element stops it before any handler is
 * installed; otherwise it completes when the boot sequence ends.
 */
export async function startPage(
  doc: Document,
  bridge: Bridge | BridgeTable,
  sections: readonly PageSection<AppContext>[] = pageSections,
): Promise<void> {
  const availability = createAvailability();
  const ctx = buildContext(doc, bridge as BridgeTable, availability);
  const reads = askBootReads(ctx.bridge);
  installEditorHandlers(ctx);
  installClearScript(ctx);
  openCostPageFromMessages(ctx);
  for (const section of sections) section.install(ctx);
  const claimed = new Set(sections.flatMap((section) => section.claims));
  for (const key of featureControls) {
    if (!claimed.has(key)) availability.markUnavailable(ctx.el[key]);
  }
  await runBoot(ctx, reads);
}
