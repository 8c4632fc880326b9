// The texts the dictionary import shows. Names and words from files go into them as plain text;
// the page sets them with textContent.
import type { ImportConflict, ImportDiff, ImportProblem, UserEntry } from './dict-types';
import { readingsText } from './import-entries';
import { wordCountText } from './page-texts';

const shownProblems = 5;
const shownConflicts = 5;

/** The tail of the import message: empty without problems, else the first five and how many more. */
export function problemsText(problems: readonly ImportProblem[]): string {
  if (problems.length === 0) return '';
  const shown = problems
    .slice(0, shownProblems)
    .map((p) => (p.line === 0 ? p.reason : `${p.line} 行目: ${p.reason}`))
    .join('、');
  const rest = problems.length - shownProblems;
  return `。読み込めなかった行 — ${shown}${rest > 0 ? ` ほか ${rest} 行` : ''}`;
}

/** "{count} 語" for a new dictionary. */
export function newDictSummary(count: number): string {
  return wordCountText(count);
}

/** What a merge did: added, conflicts replaced or kept, and words already the same. */
export function mergeSummary(diff: ImportDiff, replaced: boolean): string {
  return `追加 ${diff.added.length}・${replaced ? '置き換え' : '今のまま'} ${diff.conflicts.length}・同じ ${diff.same}`;
}

export function importedMessage(name: string, what: string, problems: readonly ImportProblem[]): string {
  return `読み込みました（${name} に ${what}${problemsText(problems)}）`;
}

const readingLabel = (entry: UserEntry): string => readingsText(entry, '・');

/** The text of the question asked when a merge meets words with other readings. */
export function conflictQuestion(name: string, conflicts: readonly ImportConflict[]): string {
  const lines = [`「${name}」に、同じ表記で読みが違う語が ${conflicts.length} 語あります。`];
  for (const { now, incoming } of conflicts.slice(0, shownConflicts)) {
    lines.push(`${now.surface}: 今 ${readingLabel(now)} → 読み込む ${readingLabel(incoming)}`);
  }
  if (conflicts.length > shownConflicts) lines.push(`ほか ${conflicts.length - shownConflicts} 語`);
  lines.push('', '「今の読みのまま」なら、その語だけ読み込まず、ほかの語は読み込みます。');
  return lines.join('\n');
}
