// What the dictionary sections offer the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.
import type { CorrectionHow, CurrentReading, PickedWord } from '../core/check/check-types';
import type { UserEntry, WordDict } from '../core/base/bridge-types';

/** What a dictionary change ends with: the reading now, and the cost part of the message. */
export interface DictChangeOutcome {
  reading: string;
  /** What the re-check's service AI cost, as a message part (empty when nothing was spent). */
  cost: string;
}

/** The user dictionaries as other sections change them. */
export interface DictSeam {
  /** The learn panel for a picked word, or null. */
  learnPanel(word: PickedWord): HTMLElement | null;
  /** Stores the dictionaries, re-checks behind the check button's gates and answers the reading now at the span. */
  applyDictChange(dicts: WordDict[], begin: number, end: number, how?: CorrectionHow): Promise<DictChangeOutcome>;
  /** The entry to learn for a typed reading (fixed, or candidates when the user says so); null: cancelled. */
  askFixedOrCandidates(surface: string, reading: string): Promise<UserEntry | null>;
  /** The list with the entry in the learning target, and that dictionary's name; nothing is stored yet. */
  addToLearnTarget(entry: UserEntry): { dicts: WordDict[]; name: string };
  /** The message after a word was learnt, with the reading the check now gives it. */
  learnedMessage(entry: UserEntry, name: string, reading: string): string;
}

/** The user dictionaries, the misreads log and the corrections sent. */
export interface RecordsSeam {
  renderDictList(): void;
  renderDictPicker(): void;
  renderMisreads(): void;
  renderSentLog(): void;
  /** Stores the whole dictionary list and takes the stored one; no check runs. Throws on refusal. */
  storeDicts(dicts: WordDict[]): Promise<void>;
  /** Turns the dictionary on for checks and makes it where learning goes; redraws the picker. */
  learnInto(id: string): void;
  /** Turns on exactly those of the dictionaries that exist; answers how many are missing. */
  enableOnly(ids: readonly string[]): number;
  /** The reading a span has now and its source. */
  currentReading(begin: number, end: number): CurrentReading;
  /** Queues the report and logs the misread; never fails. */
  recordCorrection(begin: number, end: number, before: CurrentReading, after: string, how: CorrectionHow): Promise<void>;
  /** Forgets the misread logged at the span with that right reading (a correction taken back). */
  dropCorrection(begin: number, end: number, right: string): Promise<void>;
}
