// How the reading-check state changes when other sections ask (through the view seam) and when
// the manuscript changes. Only the check sections assign to this state.
import type { CheckState } from './state';
import type { TextChange } from '../shell/page-state';
import type { AnalysisToken, ReadingDecision, ReadingFix, Span } from '../core/check/check-types';
import { mergeFixes, overlaps, shiftSpans, upsertFix } from '../core/check/fix-lists';
import { firstItemFrom, keepOrder, overlappingIndexes, plainWords, plainWordsAfter, spanOrder } from '../core/check/reading-html';
import { projectChecked, type ProjectFile } from '../core/docs/project-file';
import type { FrameElements } from '../shell/elements';

/** The parts of a project record that the check keeps. */
export type CheckRecord = Pick<ProjectFile, 'fixes' | 'pinned' | 'checked' | 'second_entries'>;

/** The fixes follow the edit; whatever was found in the old text goes. */
export function checkTextChanged(state: CheckState, { oldText, newText }: TextChange): void {
  state.fixes = shiftSpans(oldText, newText, state.fixes);
  state.pinned = shiftSpans(oldText, newText, state.pinned);
  if (newText === oldText) return;
  state.checked = null;
  state.savedOriginals.clear();
  state.suspects = [];
  state.secondEntries = [];
  state.rubyMisses = [];
  state.words = [];
  state.picked = null;
}

/** The check result no longer fits the page (another dictionary, script mode turned on or off). */
export function dropCheckResult(state: CheckState): void {
  state.checked = null;
  state.words = [];
  state.pinned = [];
  state.picked = null;
  state.savedOriginals.clear();
}

/** `words`: the record's plain words when they were drawn ahead (`checkedWordsInSlices`); else they are drawn here. */
export function takeCheckRecord(state: CheckState, record: CheckRecord, words?: AnalysisToken[]): void {
  state.fixes = record.fixes;
  state.pinned = record.pinned;
  state.checked = projectChecked(record);
  state.savedOriginals.clear();
  state.words = words ?? (state.checked ? plainWords(state.checked.tokens, state.checked.decisions) : []);
  state.secondEntries = record.second_entries;
}

export function addFixes(state: CheckState, fixes: readonly ReadingFix[]): void {
  state.fixes = mergeFixes(state.fixes, fixes);
}

/** Puts a reading at a span as a user fix and, with a check result, as that decision; null takes both out. */
export function setSpanReading(state: CheckState, span: Span, reading: string | null, decision: ReadingDecision | null): void {
  let fixes = state.fixes.filter((fix) => !overlaps(fix, span));
  if (reading !== null) fixes = upsertFix(fixes, { ...span, reading });
  state.fixes = fixes;
  const checked = state.checked;
  if (!checked) return;
  const before = checked.decisions;
  const order = spanOrder(before);
  if (!order.sorted) {
    // Stable: equal begins keep their order.
    const decisions = before.filter((d) => !overlaps(d, span));
    if (decision !== null) decisions.push(decision);
    checked.decisions = decisions.sort((a, b) => a.begin - b.begin);
    state.words = plainWords(checked.tokens, checked.decisions);
    return;
  }
  // In begin order (a check's result is), the decisions over the span are found by a search and
  // the list is copied and cut: a novel's hundreds of thousands of records are not walked.
  const taken = overlappingIndexes(before, span, order.longest);
  const together = taken.length === 0 || taken[taken.length - 1]! - taken[0]! + 1 === taken.length;
  const decisions = together ? before.slice() : before.filter((d) => !overlaps(d, span));
  if (together && taken.length > 0) decisions.splice(taken[0]!, taken.length);
  const changed: Span[] = taken.map((k) => before[k]!);
  let longest = order.longest;
  if (decision !== null) {
    changed.push(decision);
    // After the decisions that begin at or before it, as a stable sort would put it.
    decisions.splice(firstItemFrom(decisions, decision.begin + 1), 0, decision);
    longest = Math.max(longest, decision.end - decision.begin);
  }
  keepOrder(decisions, { sorted: true, strict: false, longest });
  checked.decisions = decisions;
  // Only the words near the changed readings are looked at again.
  state.words = plainWordsAfter(checked.tokens, decisions, state.words, changed);
}

/** Picks the first decision over the stretch, else the first plain word, else nothing. */
export function pickAt(state: CheckState, begin: number, end: number): void {
  const stretch = { begin, end };
  const i = state.checked?.decisions.findIndex((d) => overlaps(d, stretch)) ?? -1;
  if (i >= 0) {
    state.picked = { kind: 'site', i };
    return;
  }
  const j = state.words.findIndex((w) => overlaps(w, stretch));
  state.picked = j >= 0 ? { kind: 'word', j } : null;
}

/** The toolbar's check options of an opened project. */
export function takeToolbar(
  el: Pick<FrameElements, 'mode' | 'autoDepth' | 'dictionary' | 'domain'>,
  project: Pick<ProjectFile, 'mode' | 'auto_depth' | 'dictionary' | 'domain'>,
): void {
  el.mode.value = project.mode;
  el.autoDepth.value = String(project.auto_depth);
  el.dictionary.value = project.dictionary;
  el.domain.value = project.domain ?? '';
}
