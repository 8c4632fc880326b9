// What the reading-check sections offer the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.
import type { AnalysisToken, CheckResult, NormalizeOptions, PickedWord, ReadingDecision, ReadingFix, Span } from '../core/check/check-types';
import type { CheckRecord } from './state-changes';
import type { UserEntry } from '../core/base/bridge-types';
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
  /** Picks the first decision over the stretch, else the first plain word, else nothing. */
  pickAt(begin: number, end: number): void;
  clearPick(): void;
  /** Drops the check result, which no longer fits the page; the fixes stay. */
  dropCheckResult(): void;
  /**
   * Takes the fixes, check result and second-reader entries of an opened project; `words`, the
   * record's plain words drawn ahead in slices (`checkedWordsInSlices`), or they are drawn at once.
   */
  takeCheckRecord(record: CheckRecord, words?: AnalysisToken[]): void;
  /** Adds fixes to the user's own (an import of manuscript ruby). */
  addFixes(fixes: readonly ReadingFix[]): void;
  /** Puts a reading at a span as a user fix and, with a check result, as that decision; null takes both out. */
  setSpanReading(span: Span, reading: string | null, decision: ReadingDecision | null): void;
}

/** A check behind the gates that spend: its result and the cost part of its message. */
export interface CheckSpend {
  result: CheckResult;
  cost: string;
}

/** The check pipeline: the builders every request about the manuscript is made with. */
export interface CheckSeam {
  /** Sets the toolbar's check options (mode, depth, dictionary, domain) from an opened project. */
  takeToolbar(project: Pick<ProjectFile, 'mode' | 'auto_depth' | 'dictionary' | 'domain'>): void;
  /** Checks the manuscript with the given mode (default: the toolbar's) and answers the result. */
  runCheck(mode?: NormalizeOptions['mode']): Promise<CheckResult>;
  /**
   * Checks in the toolbar's mode behind the check button's gates: the sign-in, the estimate with
   * its limit question, and the record of what the service's AI cost. Null when a gate stopped it.
   */
  checkWithCosts(): Promise<CheckSpend | null>;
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
  /** Rebuilds the local result after a fix was taken back; false when the rebuild was dropped (nothing to draw). */
  rebuildLocal(): Promise<boolean>;
}
