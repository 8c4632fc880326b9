// Installs the misreads log and the reports to the service: the log's part of the settings page
// "log", the sent list, the reporting switch and its one-time notice, and fills the corrections'
// members of the records seam.
import type { DictContext } from './context';
import type { PageSection } from '../shell/section';
import { errorMessage } from '../core/base/error-message';
import { currentReading } from '../core/dict/current-reading';
import { createLearnReports, reportingOn, type LearnReports } from '../core/dict/learn-reports';
import { learnOffText, learnOnText, learnSendKey, learnSentKey, parseSentLog, sentCountText, sentEntryText, sentShown } from '../core/dict/learn-item';
import { createMisreadsRecorder } from '../core/dict/misreads-recorder';
import {
  misreadsArmedLabel,
  misreadsClearLabel,
  misreadsClearedText,
  misreadsCountText,
  misreadsCsvName,
  misreadsExportedText,
  misreadsJsonName,
  misreadsShown,
  misreadsToCsv,
  misreadsToJson,
  misreadText,
  recordMisreadsKey,
  recordOffText,
  recordOnText,
} from '../core/dict/misreads-log';

function listItems(doc: Document, texts: readonly string[]): HTMLLIElement[] {
  return texts.map((text) => {
    const item = doc.createElement('li');
    item.textContent = text;
    return item;
  });
}

/** The auto-depth select as a number; 0 when it holds none. */
function depthOf(value: string): number {
  const depth = Number(value);
  return Number.isInteger(depth) && depth >= 0 ? depth : 0;
}

/** The reports for the service over the page's context. */
export function pageReports(ctx: DictContext, sent: () => void): LearnReports {
  const { el } = ctx;
  return createLearnReports({
    bridge: ctx.bridge,
    store: ctx.store,
    timer: { set: (run, ms) => setTimeout(run, ms), clear: (handle) => clearTimeout(handle as number) },
    scene: () => ({
      local: ctx.isLocal(),
      sample: ctx.activeSample() !== null,
      checked: ctx.state.checked,
      analysedText: () => ctx.seams.check.analysedText(),
      toolbarMode: el.mode.value,
      speakerNames: () => ctx.seams.speech.speakerNameSpans(),
    }),
    now: () => new Date().toISOString(),
    sent,
    showNotice(text) {
      el.learnNoticeText.textContent = text;
      el.learnNotice.hidden = false;
    },
  });
}

export const misreadsSection: PageSection<DictContext> = {
  claims: ['misreadsOn', 'misreadsCsv', 'misreadsJson', 'misreadsClear', 'learnOn'],
  install(ctx: DictContext) {
    const { el, state, store, doc } = ctx;
    const say = (text: string) => {
      el.settingsMessage.textContent = text;
    };

    function renderMisreads(): void {
      el.misreadsCount.textContent = misreadsCountText(state.misreads.length);
      el.misreadsList.replaceChildren(...listItems(doc, state.misreads.slice(0, misreadsShown).map(misreadText)));
    }

    function renderSentLog(): void {
      el.learnOn.checked = reportingOn(store);
      const log = parseSentLog(store.get(learnSentKey));
      el.learnSentCount.textContent = sentCountText(log.length);
      el.learnSentList.replaceChildren(...listItems(doc, log.slice(0, sentShown).map(sentEntryText)));
    }

    const reports = pageReports(ctx, renderSentLog);
    const recorder = createMisreadsRecorder({
      bridge: ctx.bridge,
      state,
      queueLearn: reports.queueLearn,
      scene: () => ({
        sample: ctx.activeSample() !== null,
        recording: store.get(recordMisreadsKey) !== '0',
        mode: ctx.isLocal() ? 'local' : el.mode.value,
        depth: depthOf(el.autoDepth.value),
        dictionary: el.dictionary.value,
      }),
      now: () => new Date().toISOString(),
      render: renderMisreads,
    });

    el.misreadsOn.checked = store.get(recordMisreadsKey) !== '0';
    el.misreadsOn.addEventListener('change', () => {
      store.set(recordMisreadsKey, el.misreadsOn.checked ? '1' : '0');
      say(el.misreadsOn.checked ? recordOnText : recordOffText);
    });

    el.learnOn.addEventListener('change', () => {
      store.set(learnSendKey, el.learnOn.checked ? '1' : '0');
      if (!el.learnOn.checked) reports.dropQueue();
      say(el.learnOn.checked ? learnOnText : learnOffText);
    });

    async function exportLog(name: string, text: string): Promise<void> {
      let saved: boolean;
      try {
        saved = await ctx.bridge.saveText(name, text);
      } catch {
        return; // a failed export shows nothing, like a cancelled one
      }
      if (saved) say(misreadsExportedText(name));
    }
    el.misreadsCsv.addEventListener('click', () => void exportLog(misreadsCsvName, misreadsToCsv(state.misreads)));
    el.misreadsJson.addEventListener('click', () => void exportLog(misreadsJsonName, misreadsToJson(state.misreads)));

    // The first click arms the button; the next one, however much later, clears the log.
    let armed = false;
    el.misreadsClear.addEventListener('click', () => {
      armed = !armed;
      el.misreadsClear.textContent = armed ? misreadsArmedLabel : misreadsClearLabel;
      if (armed) return;
      recorder.clearMisreads().then(
        () => say(misreadsClearedText),
        (failure: unknown) => say(errorMessage(failure)),
      );
    });

    el.learnNoticeClose.addEventListener('click', () => {
      el.learnNotice.hidden = true;
      reports.noticeDismissed(true);
    });
    el.learnNoticeSettings.addEventListener('click', () => {
      el.learnNotice.hidden = true;
      reports.noticeDismissed(false);
      ctx.seams.settings.showSettings('basic').catch(() => {});
    });

    Object.assign(ctx.seams.records, {
      currentReading: (begin: number, end: number) => currentReading(state.checked, begin, end),
      recordCorrection: recorder.recordCorrection,
      dropCorrection: recorder.dropCorrection,
      renderMisreads,
      renderSentLog,
    });
  },
};
