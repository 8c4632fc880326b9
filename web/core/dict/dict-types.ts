// Records the dictionary rules and the import hand back.
import type { ReadingFix } from '../check/check-types';
import type { UserEntry, WordDict } from '../base/bridge-types';

export type { UserEntry, WordDict };

/** An entry together with the dictionary that holds it. */
export interface FoundEntry {
  entry: UserEntry;
  dict: WordDict;
}

/** The dictionary words a text contains, as sent with a check. */
export interface TextEntries {
  entries: UserEntry[];
  /** How many more words were found beyond the ones sent. */
  dropped: number;
}

/** The fixed readings dictionaries give a text when the local analyzer reads it. */
export interface DictFixes {
  fixes: ReadingFix[];
  /** Candidates entries met in the text; the local road cannot use them. */
  candidates: number;
  /** Fixed occurrences left out because they do not sit on token edges. */
  misaligned: number;
}

/** A line of a CSV file (from 1), an item of a JSON list (from 1), or 0 for the whole file. */
export interface ImportProblem {
  line: number;
  reason: string;
}

export interface ParsedDict {
  entries: UserEntry[];
  problems: ImportProblem[];
  /** Only a JSON file names its dictionary. */
  name: string | null;
}

export interface ImportConflict {
  now: UserEntry;
  incoming: UserEntry;
}

export interface ImportDiff {
  added: UserEntry[];
  conflicts: ImportConflict[];
  same: number;
}
