// What counts as unsaved work: the manuscript, its fixes, its check result or its findings
// differ from what was last saved or opened. Settings and the speech panel are not counted.
import type { CheckResult, ReadingFix } from '../check/check-types';
import type { ProofreadState } from '../ai/proofread-state';

/** The parts of the page a project file keeps and a user would miss. */
export interface WorkParts {
  text: string;
  fixes: readonly ReadingFix[];
  pinned: readonly ReadingFix[];
  checked: CheckResult | null;
  proof: ProofreadState;
}

/** The work as it stood when last saved or opened. */
export interface SavedMark {
  text: string;
  fixes: readonly ReadingFix[];
  pinned: readonly ReadingFix[];
  /** Compared by identity: a check result is replaced, and its decisions list only as a whole. */
  checked: CheckResult | null;
  decisions: CheckResult['decisions'] | null;
  /** Findings change in place (a status), so they are kept as text. */
  proof: string;
}

export function markOf(parts: WorkParts): SavedMark {
  return { text: parts.text, fixes: parts.fixes, pinned: parts.pinned, checked: parts.checked, decisions: parts.checked?.decisions ?? null, proof: JSON.stringify(parts.proof) };
}

/** The mark of an empty page: nothing there is worth a question. */
export function emptyMark(): SavedMark {
  return { text: '', fixes: [], pinned: [], checked: null, decisions: null, proof: JSON.stringify({ records: [], done: [] }) };
}

function sameFixes(a: readonly ReadingFix[], b: readonly ReadingFix[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((fix, i) => {
    const other = b[i];
    return other !== undefined && fix.begin === other.begin && fix.end === other.end && fix.reading === other.reading;
  });
}

export function hasUnsavedWork(mark: SavedMark, now: WorkParts): boolean {
  return (
    now.text !== mark.text ||
    now.checked !== mark.checked ||
    (now.checked?.decisions ?? null) !== mark.decisions ||
    !sameFixes(now.fixes, mark.fixes) ||
    !sameFixes(now.pinned, mark.pinned) ||
    JSON.stringify(now.proof) !== mark.proof
  );
}
