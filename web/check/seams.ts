// What the reading-check sections offer the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.
import type { CheckResult, NormalizeOptions, PickedWord } from '../core/check/check-types';
import type { UserEntry } from '../core/base/bridge-types';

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
