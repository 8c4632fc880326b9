// Reports of corrections to the reading service: queued, sent in batches with POST "/v1/learn"
// straight through the relay, one batch at a time. No failure of reporting is ever shown.
import type { CheckResult, CorrectionHow, CurrentReading, Span } from '../check/check-types';
import type { BridgeTable, RelayError, RelayRequest } from '../base/bridge-types';
import type { KeyStore } from '../base/preferences';
import {
  learnItem,
  learnNoticeMessage,
  learnNoticedKey,
  learnSendKey,
  learnSentKey,
  parseSentLog,
  sentLogAfter,
  type LearnItem,
} from './learn-item';

export const batchSize = 50;
export const batchDelayMs = 3000;
/** After a relay failure at most this many reports wait for the next attempt. */
export const keptOnFailure = 100;

/** What the reports need to know of the page at the moment of a correction. */
export interface ReportScene {
  local: boolean;
  sample: boolean;
  checked: Pick<CheckResult, 'chunks' | 'tokens'> | null;
  analysedText(): string;
  toolbarMode: string;
  speakerNames(): readonly Span[];
}

export interface BatchTimer {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface LearnReportParts {
  bridge: Pick<BridgeTable, 'http' | 'tokenStatus'>;
  store: KeyStore;
  timer: BatchTimer;
  scene(): ReportScene;
  /** The time of an answer, ISO 8601 UTC. */
  now(): string;
  /** Redraws the sent list after an accepted batch. */
  sent(): void;
  /** Shows the one-time notice with this text; its buttons call `noticeDismissed`. */
  showNotice(text: string): void;
}

export interface LearnReports {
  queueLearn(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow | string): void;
  /** Sends one batch and, after its answer, the next; never fails. */
  sendLearn(): Promise<void>;
  /** Forgets what waits (reporting switched off). */
  dropQueue(): void;
  /**
   * The one-time notice was closed: reports may go out. With `send` the waiting ones go after the
   * usual delay; without it (the user went to the settings) they wait for the next correction.
   */
  noticeDismissed(send: boolean): void;
  /** The reports waiting, oldest first (a copy). */
  queued(): LearnItem[];
  /** True once the service refused the token or the route; until the page is loaded again. */
  stopped(): boolean;
}

export const reportingOn = (store: KeyStore): boolean => store.get(learnSendKey) !== '0';

const learnRequest = (items: readonly LearnItem[]): RelayRequest => ({
  target: 'sorumika',
  method: 'POST',
  path: '/v1/learn',
  query: [],
  body: JSON.stringify({ items }),
});

const refusedStatus = new Set([401, 403, 404]);
const refusedKinds = new Set(['forbidden', 'no_token']);

function relayErrorKind(error: unknown): string | null {
  if (typeof error !== 'object' || error === null) return null;
  const kind = (error as Partial<RelayError>).kind;
  return typeof kind === 'string' ? kind : null;
}

export function createLearnReports(parts: LearnReportParts): LearnReports {
  let queue: LearnItem[] = [];
  let timer: unknown = null;
  let learnStopped = false;
  // One batch at a time: a send asked for while one waits for its answer is left to that
  // batch, which sends the next after its answer.
  let inFlight = false;
  // The first correction shows the notice; nothing goes out until the user has dismissed it.
  let heldForNotice = false;

  const cancelTimer = () => {
    if (timer !== null) parts.timer.clear(timer);
    timer = null;
  };

  function stop(): void {
    learnStopped = true;
    queue = [];
    cancelTimer();
  }

  function queueLearn(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow | string): void {
    if (!reportingOn(parts.store) || learnStopped) return;
    const scene = parts.scene();
    if (scene.local || scene.sample || !scene.checked) return;
    const meta = scene.checked.chunks[0]?.response.meta;
    const item = learnItem({
      analysed: scene.analysedText(),
      tokens: scene.checked.tokens,
      begin,
      end,
      before: before.reading,
      after,
      beforeSource: before.source,
      how,
      mode: meta?.mode ?? scene.toolbarMode,
      dictVersion: meta?.homograph_dict_version ?? '',
      tokenizerVersion: meta?.tokenizer_version ?? '',
      speakerNames: scene.speakerNames(),
    });
    if (!item) return;
    queue.push(item);
    if (parts.store.get(learnNoticedKey) !== '1') {
      parts.store.set(learnNoticedKey, '1');
      heldForNotice = true;
      parts.showNotice(learnNoticeMessage(item));
    }
    if (heldForNotice) {
      queue = queue.slice(0, keptOnFailure);
      return;
    }
    startBatch();
  }

  function startBatch(): void {
    if (queue.length >= batchSize) {
      void sendLearn();
    } else {
      cancelTimer();
      timer = parts.timer.set(() => {
        timer = null;
        void sendLearn();
      }, batchDelayMs);
    }
  }

  /** Sends one batch; true when the next may follow at once. */
  async function sendBatch(batch: LearnItem[]): Promise<boolean> {
    let signedIn: boolean;
    try {
      signedIn = await parts.bridge.tokenStatus();
    } catch {
      signedIn = false;
    }
    if (!signedIn) return false;
    let status: number;
    try {
      status = (await parts.bridge.http(learnRequest(batch))).status;
    } catch (error) {
      if (refusedKinds.has(relayErrorKind(error) ?? '')) {
        stop();
      } else {
        queue = [...batch, ...queue].slice(0, keptOnFailure);
      }
      return false;
    }
    if (status === 202) {
      accepted(batch);
      return true;
    }
    if (refusedStatus.has(status)) {
      stop();
      return false;
    }
    return true;
  }

  function accepted(batch: LearnItem[]): void {
    const log = sentLogAfter(batch, parseSentLog(parts.store.get(learnSentKey)), parts.now());
    parts.store.set(learnSentKey, JSON.stringify(log));
    parts.sent();
  }

  async function sendLearn(): Promise<void> {
    cancelTimer();
    if (inFlight || heldForNotice) return;
    for (;;) {
      cancelTimer();
      const batch = queue.splice(0, batchSize);
      if (batch.length === 0 || !reportingOn(parts.store)) return;
      inFlight = true;
      let next: boolean;
      try {
        next = await sendBatch(batch);
      } catch {
        next = false; // drawing the sent list or the notice failed: the batch went out
      } finally {
        inFlight = false;
      }
      if (!next || queue.length === 0) return;
    }
  }

  return {
    queueLearn,
    sendLearn,
    dropQueue() {
      queue = [];
      cancelTimer();
    },
    noticeDismissed(send: boolean) {
      if (!heldForNotice) return;
      heldForNotice = false;
      if (send && queue.length > 0) startBatch();
    },
    queued: () => [...queue],
    stopped: () => learnStopped,
  };
}
