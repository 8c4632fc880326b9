// The seams every section declares, wired together: each section fills its own when it is
// installed (see sections.ts) and calls the others'; until then these defaults stand in:
// drawing does nothing, and features that are not there answer as "nothing to do".
import type { BridgeTable } from '../core/base/bridge-types';
import type { AppElements } from './elements';
import type { PageContext } from '../shell/context';
import type { AppState } from './state';
import type { ReadingViewSeam, CheckSeam, LocalSeam } from '../check/seams';
import type { DictSeam, RecordsSeam } from '../dict/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam, AiSeam } from '../ai/seams';
import type { RubyPasteSeam, DocsSeam } from '../docs/seams';
import type { SpeechSeam } from '../speech/seams';
import type { WelcomeSeam } from '../welcome/seams';
import type { SettingsSeam } from '../settings/seams';
import { notReadyText } from '../core/base/common-texts';
import { accountTexts } from '../core/check/account-texts';

/**
 * Several sections fill parts of one seam (the dictionaries and the misreads log share
 * `records`), so a section sets only its own members: `Object.assign(ctx.seams.records, {...})`.
 */
export interface Seams {
  view: ReadingViewSeam;
  check: CheckSeam;
  local: LocalSeam;
  dict: DictSeam;
  ai: AiSeam;
  docs: DocsSeam;
  account: AccountSeam;
  records: RecordsSeam;
  costs: CostsSeam;
  ruby: RubyPasteSeam;
  speech: SpeechSeam;
  welcome: WelcomeSeam;
  settings: SettingsSeam;
}

/** The context of the whole page: the frame's, every state and every seam. */
export interface AppContext extends PageContext {
  readonly el: AppElements;
  readonly state: AppState;
  readonly seams: Seams;
}

const nothing = (): void => {};

// What a seam answers when the section behind it is not on the page; its tests read it here.
export { notReadyText };

export const tokenStoredText = accountTexts.tokenStored;
export const noTokenText = accountTexts.tokenMissing;

export function defaultSeams(bridge: BridgeTable, el: AppElements): Seams {
  return {
    view: {
      renderView: nothing,
      renderPicked: nothing,
      viewRange: () => null,
      pickRange: nothing,
      pickedWord: () => null,
      pickAt: nothing,
      clearPick: nothing,
      dropCheckResult: nothing,
      takeCheckRecord: nothing,
      addFixes: nothing,
      setSpanReading: nothing,
    },
    check: {
      runCheck: async () => {
        throw new Error(notReadyText);
      },
      checkWithCosts: async () => {
        throw new Error(notReadyText);
      },
      analysedText: () => el.editor.value,
      textEntries: () => ({ entries: [], dropped: 0 }),
      currentDomain: () => null,
      withDomain: (body) => body,
      requestOptions: (mode) => ({ mode: mode ?? 'standard' }),
      takeToolbar: nothing,
    },
    local: {
      checkLocal: async () => {
        throw new Error(notReadyText);
      },
      localFixRow: () => null,
      applyLocalReading: async () => {},
      rebuildLocal: async () => true,
    },
    dict: {
      learnPanel: () => null,
      applyDictChange: async () => {
        throw new Error(notReadyText);
      },
      askFixedOrCandidates: async () => {
        throw new Error(notReadyText);
      },
      addToLearnTarget: () => {
        throw new Error(notReadyText);
      },
      learnedMessage: () => '',
    },
    ai: {
      takeProof: nothing,
      ownKeyStored: () => false,
      usesOwnOpenAi: () => false,
      askOwnOpenAi: async () => {},
      ownAiNote: () => '',
      rangePanel: nothing,
      proofreadSentence: async () => {},
      findingNote: () => null,
      renderFindings: nothing,
    },
    docs: {
      setOpenedSample: nothing,
      applyProject: () => 0,
      afterOpen: nothing,
      baseName: () => '原稿',
    },
    account: {
      async showTokenState() {
        const stored = await bridge.tokenStatus();
        el.tokenState.textContent = stored ? tokenStoredText : noTokenText;
        return stored;
      },
      requireLogin: async () => true,
      fetchAccount: async () => {},
      requestCode: async () => {},
      logIn: async () => false,
    },
    records: {
      renderDictList: nothing,
      renderDictPicker: nothing,
      renderMisreads: nothing,
      renderSentLog: nothing,
      storeDicts: async () => {
        throw new Error(notReadyText);
      },
      currentReading: () => ({ reading: '', source: '' }),
      recordCorrection: async () => {},
      dropCorrection: async () => {},
      learnInto: nothing,
      enableOnly: () => 0,
    },
    costs: {
      renderCosts: nothing,
      showLimit: nothing,
      confirmEstimate: async () => true,
      recordServiceCost: async () => '',
      dropEstimate: nothing,
    },
    ruby: { wantsImport: () => false, askRubyImport: async () => null, rubySummary: () => '' },
    speech: {
      renderCast: nothing,
      takeProjectSettings: nothing,
      startOver: nothing,
      forgetRun: nothing,
      renderLastCast: nothing,
      dropAudio: nothing,
      showAudio: nothing,
      playChapter: async () => {},
      prepareListening: nothing,
      refreshChaptersSoon: nothing,
      looksLikeScript: () => false,
      askScriptMode: async () => {},
      speakerNameSpans: () => [],
      blankNames: (text) => text,
      skipName: (begin, end) => (begin < end ? { begin, end } : null),
      scriptSynthOptions: () => ({ opts: {}, note: '' }),
      secondReading: async () => ({ found: [], engineOk: true }),
    },
    welcome: { showWelcome: nothing },
    settings: { showSettings: async () => {} },
  };
}
