// What the shell and the boot call in the sections of other subsystems. Each section fills its
// own seam when it is installed (see sections.ts); until then the shell's defaults stand in:
// drawing does nothing, and features that are not there answer as "nothing to do".
import type { BridgeTable } from '../core/base/bridge-types';
import type { PageElements } from '../shell/elements';
import type { AnalysisToken, CheckResult, CorrectionHow, CurrentReading, NormalizeOptions, NormalizeResponse, PickedWord, ReadingFix, Span, Suspect } from '../core/check/check-types';
import type { UserEntry, WordDict } from '../core/base/bridge-types';
import type { RubyImport } from '../core/docs/aozora-import';
import type { ScriptSynthOptions } from '../speech/synth-flow';
import type { SpeakerNameSpan } from '../core/speech/script-settings';
import type { SynthResult } from '../core/speech/synthesize';
import type { ProjectFile } from '../core/docs/project-file';

/** The reading view and the picked-word panel. */
export interface ReadingViewSeam {
  renderView(): void;
  renderPicked(): void;
  /** A document range over a span of the text in the reading view, or null. */
  viewRange(begin: number, end: number): Range | null;
  /** Picks the decision, else the plain word, with exactly that span; else clears the pick. */
  pickRange(begin: number, end: number): void;
  /** The word of the current site or word pick, or null. */
  pickedWord(): PickedWord | null;
}

/** The check pipeline: the builders every request about the manuscript is made with. */
export interface CheckSeam {
  /** Checks the manuscript with the given mode (default: the toolbar's) and answers the result. */
  runCheck(mode?: NormalizeOptions['mode']): Promise<CheckResult>;
  /** The editor text as it is sent for analysis, of the same length. */
  analysedText(): string;
  /** The user entries that fit one request and how many did not. */
  textEntries(): { entries: UserEntry[]; dropped: number };
  currentDomain(): string | null;
  withDomain<T extends object>(body: T): T & { domain?: string };
  /** The options of a request about the manuscript, without `outputs` and `overrides`. */
  requestOptions(mode?: NormalizeOptions['mode']): NormalizeOptions;
}

/** What the local analyzer adds to the check and to the picked-word panel. */
export interface LocalSeam {
  /** The local road of the check: the result and the message parts it adds. */
  checkLocal(analysed: string): Promise<{ result: CheckResult; notes: string[] }>;
  /** The local fix row for a plain word, or null. */
  localFixRow(word: PickedWord): HTMLElement | null;
  /** A fix in local mode. */
  applyLocalReading(word: PickedWord, reading: string): Promise<void>;
  /** Rebuilds the local result after a fix was taken back. */
  rebuildLocal(): void;
}

/** The user dictionaries as other sections change them. */
export interface DictSeam {
  /** The learn panel for a picked word, or null. */
  learnPanel(word: PickedWord): HTMLElement | null;
  /** Stores the dictionaries, re-checks when needed and answers the reading now at the span. */
  applyDictChange(dicts: WordDict[], begin: number, end: number, how?: CorrectionHow): Promise<string>;
  /** The entry to learn for a typed reading (fixed, or candidates when the user says so); null: cancelled. */
  askFixedOrCandidates(surface: string, reading: string): Promise<UserEntry | null>;
  /** The list with the entry in the learning target, and that dictionary's name; nothing is stored yet. */
  addToLearnTarget(entry: UserEntry): { dicts: WordDict[]; name: string };
  /** The message after a word was learnt, with the reading the check now gives it. */
  learnedMessage(entry: UserEntry, name: string, reading: string): string;
}

/** The account section of the settings dialog. */
export interface AccountSeam {
  /** Writes the operator-key state line and resolves to whether a service token is stored. */
  showTokenState(): Promise<boolean>;
  /** False (after asking the user to sign in) when the mode needs a token and none is stored. */
  requireLogin(mode: string): Promise<boolean>;
  /** Refreshes the account section from the service; reports failures in its message line. */
  fetchAccount(): Promise<void>;
  /** Asks for a sign-in code; the dialog's own message line and button. */
  requestCode(email: string, message: HTMLElement, button: HTMLButtonElement): Promise<void>;
  /** Signs in with a code; resolves to true when signed in. */
  logIn(email: string, codeInput: HTMLInputElement, message: HTMLElement): Promise<boolean>;
}

/** The user dictionaries, the misreads log and the corrections sent. */
export interface RecordsSeam {
  renderDictList(): void;
  renderDictPicker(): void;
  renderMisreads(): void;
  renderSentLog(): void;
  /** Stores the whole dictionary list and takes the stored one; no check runs. Throws on refusal. */
  storeDicts(dicts: WordDict[]): Promise<void>;
  /** The reading a span has now and its source. */
  currentReading(begin: number, end: number): CurrentReading;
  /** Queues the report and logs the misread; never fails. */
  recordCorrection(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow): Promise<void>;
  /** Forgets the misread logged at the span with that right reading (a correction taken back). */
  dropCorrection(begin: number, end: number, right: string): Promise<void>;
}

/** The cost page of the settings dialog, the estimates and the cost records. */
export interface CostsSeam {
  renderCosts(): void;
  /** False when the user declined the estimate (nothing was sent). */
  confirmEstimate(fixes?: ReadingFix[]): Promise<boolean>;
  /** Records the service's cost of these answers and answers the message part. */
  recordServiceCost(answers: NormalizeResponse[], kind: string): Promise<string>;
  /** Forgets the estimate of an action that ended without a cost record. */
  dropEstimate(): void;
}

/** The user's own OpenAI key, range asks and proofreading. */
export interface AiSeam {
  ownKeyStored(): boolean;
  /** True when a check in this mode lets the user's own key answer the AI questions. */
  usesOwnOpenAi(mode: string): boolean;
  /** Answers the result's AI questions with the user's key and rewrites its decisions. */
  askOwnOpenAi(result: CheckResult): Promise<void>;
  /** The message part of the last own-key pass (empty when none ran in this check). */
  ownAiNote(): string;
  /** Fills the picked-word panel for a range pick. */
  rangePanel(begin: number, end: number): void;
  proofreadSentence(begin: number, end: number): Promise<void>;
  /** The note block of a proofreading finding at the span, or null. */
  findingNote(begin: number, end: number): HTMLElement | null;
  /** Redraws the findings list. */
  renderFindings(): void;
}

/** A ruby import: the text without ruby marks, its fixes and what the import did. */
export type { RubyImport } from '../core/docs/aozora-import';

/** Manuscript ruby in pasted text. */
export interface RubyPasteSeam {
  /** True when the text holds ruby that the paste should take over. */
  wantsImport(text: string): boolean;
  /** The import, or null when the user declines. */
  askRubyImport(text: string): Promise<RubyImport | null>;
  /** What follows "貼り付けました" after an import. */
  rubySummary(imported: RubyImport): string;
}

/** Script mode, the cast panel, the audio and the chapter panel. */
export interface SpeechSeam {
  renderCast(): void;
  /** The remembered cast on the settings page "台本". */
  renderLastCast(): void;
  dropAudio(): void;
  /** Puts a WAV and its line timings into the player and the lines list (the manuscript's text). */
  showAudio(audio: Pick<SynthResult, 'wav' | 'lines' | 'lineWavs'>, text: string): void;
  refreshChaptersSoon(): void;
  looksLikeScript(text: string): boolean;
  askScriptMode(text: string): Promise<void>;
  /** The speaker names of script mode; empty when it is off. */
  speakerNameSpans(): SpeakerNameSpan[];
  /** The text with every speaker-name prefix blanked (script mode only). */
  blankNames(text: string): string;
  /** Moves a selection's start past a speaker name; null when nothing remains. */
  skipName(begin: number, end: number): Span | null;
  /** What script mode adds to a synthesis, and the note on names without a voice. */
  scriptSynthOptions(): { opts: ScriptSynthOptions; note: string };
  /** The second reader: words the voice engine reads differently; never fails the check. */
  secondReading(
    text: string,
    tokens: AnalysisToken[],
    taken: readonly Span[],
    speaker: number,
  ): Promise<{ found: Suspect[]; engineOk: boolean }>;
}

/** Projects and opened files. */
export interface DocsSeam {
  /** Puts a project record into the page; answers how many of its dictionaries are missing. */
  applyProject(project: ProjectFile): number;
  /** The common end of opening a file. */
  afterOpen(fileName: string): void;
  /** The name every proposed file name is made from. */
  baseName(): string;
}

export interface WelcomeSeam {
  showWelcome(focusEmail?: boolean): void;
}

export type SettingsPageName = 'basic' | 'dict' | 'cost' | 'log' | 'script';

export interface SettingsSeam {
  showSettings(page?: SettingsPageName): Promise<void>;
}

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

const nothing = (): void => {};

/** What a seam answers when the section behind it is not on the page. */
export const notReadyText = 'まだ使えません（この機能は準備中です）';

export const tokenStoredText = '鍵は保存されています';
export const noTokenText = '鍵はまだありません';

export function defaultSeams(bridge: BridgeTable, el: PageElements): Seams {
  return {
    view: {
      renderView: nothing,
      renderPicked: nothing,
      viewRange: () => null,
      pickRange: nothing,
      pickedWord: () => null,
    },
    check: {
      runCheck: async () => {
        throw new Error(notReadyText);
      },
      analysedText: () => el.editor.value,
      textEntries: () => ({ entries: [], dropped: 0 }),
      currentDomain: () => null,
      withDomain: (body) => body,
      requestOptions: (mode) => ({ mode: mode ?? 'standard' }),
    },
    local: {
      checkLocal: async () => {
        throw new Error(notReadyText);
      },
      localFixRow: () => null,
      applyLocalReading: async () => {},
      rebuildLocal: nothing,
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
    },
    costs: {
      renderCosts: nothing,
      confirmEstimate: async () => true,
      recordServiceCost: async () => '',
      dropEstimate: nothing,
    },
    ruby: { wantsImport: () => false, askRubyImport: async () => null, rubySummary: () => '' },
    speech: {
      renderCast: nothing,
      renderLastCast: nothing,
      dropAudio: nothing,
      showAudio: nothing,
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
