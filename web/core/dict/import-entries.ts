// What the CSV and JSON readers share: folding readings to hiragana and gathering the entries.
import { toHiragana } from '../check/kana';
import type { ImportProblem, UserEntry } from './dict-types';
import { checkEntry } from './entry-rules';

/** Katakana ァ to ヶ (ヴ ヵ ヶ included) become hiragana; ー and everything else stay. */
export function foldKatakana(text: string): string {
  return toHiragana(text);
}

/** An item of a file: its line (or place in the list) and either an entry or why there is none. */
export type ImportItem = { line: number; entry: UserEntry } | { line: number; reason: string };

/** Entries that pass the rules, in file order; a repeated surface takes the later readings in the earlier place. */
export function collectEntries(items: Iterable<ImportItem>): { entries: UserEntry[]; problems: ImportProblem[] } {
  const entries: UserEntry[] = [];
  const problems: ImportProblem[] = [];
  const at = new Map<string, number>();
  for (const item of items) {
    if ('reason' in item) {
      problems.push({ line: item.line, reason: item.reason });
      continue;
    }
    const reason = checkEntry(item.entry);
    if (reason !== null) {
      problems.push({ line: item.line, reason });
      continue;
    }
    const earlier = at.get(item.entry.surface);
    if (earlier === undefined) {
      at.set(item.entry.surface, entries.length);
      entries.push(item.entry);
    } else {
      entries[earlier] = item.entry;
    }
  }
  return { entries, problems };
}

/** The readings of an entry as one text: the fixed reading, or the candidates joined by `joiner`. */
export function readingsText(entry: UserEntry, joiner: string): string {
  return entry.fixed != null ? entry.fixed : (entry.candidates ?? []).join(joiner);
}
