// What the reading-check sections keep: the fixes, the check result and the reading view's pick.
import type { AnalysisToken, CheckResult, Pick, ReadingDecision, ReadingFix, Span, Suspect } from '../core/check/check-types';
import type { UserEntry } from '../core/base/bridge-types';

export interface CheckState {
  fixes: ReadingFix[];
  pinned: ReadingFix[];
  checked: CheckResult | null;
  words: AnalysisToken[];
  picked: Pick | null;
  suspects: Suspect[];
  secondEntries: UserEntry[];
  rubyMisses: Span[];
  /** Span key "begin:end" to the decision a user's fix replaced (reading view). */
  savedOriginals: Map<string, ReadingDecision>;
}

export function newCheckState(): CheckState {
  return {
    fixes: [],
    pinned: [],
    checked: null,
    words: [],
    picked: null,
    suspects: [],
    secondEntries: [],
    rubyMisses: [],
    savedOriginals: new Map(),
  };
}
