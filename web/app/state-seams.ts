// The seam members that change an owner's state: each owner's folder says how its state changes
// (its state.ts or state-changes.ts); here they are wired to the seams the other sections call.
// They need no section installed, only the state and the page's elements.
import type { AppElements } from './elements';
import type { AppState } from './state';
import type { Seams } from './seams';
import { addFixes, dropCheckResult, pickAt, setSpanReading, takeCheckRecord, takeToolbar } from '../check/state-changes';
import { takeProof } from '../ai/state';
import { setOpenedSample } from '../docs/state';
import { enableOnly, learnInto } from '../dict/state';
import { forgetRun, startOver, takeProjectSettings } from '../speech/state';

export function wireStateChanges(seams: Seams, state: AppState, el: AppElements): void {
  Object.assign(seams.view, {
    pickAt: (begin: number, end: number) => pickAt(state, begin, end),
    clearPick: () => {
      state.picked = null;
    },
    dropCheckResult: () => dropCheckResult(state),
    takeCheckRecord: (record, words) => takeCheckRecord(state, record, words),
    addFixes: (fixes) => addFixes(state, fixes),
    setSpanReading: (span, reading, decision) => setSpanReading(state, span, reading, decision),
  } satisfies Partial<Seams['view']>);
  seams.check.takeToolbar = (project) => takeToolbar(el, project);
  seams.ai.takeProof = (proof) => takeProof(state, proof);
  seams.docs.setOpenedSample = (sample) => setOpenedSample(state, sample);
  Object.assign(seams.records, {
    learnInto: (id: string) => {
      learnInto(state, id);
      seams.records.renderDictPicker();
    },
    enableOnly: (ids: readonly string[]) => {
      const missing = enableOnly(state, ids);
      seams.records.renderDictPicker();
      return missing;
    },
  } satisfies Partial<Seams['records']>);
  Object.assign(seams.speech, {
    takeProjectSettings: (project) => {
      takeProjectSettings(state, el, project);
      seams.speech.renderCast();
    },
    startOver: () => {
      startOver(state, el);
      seams.speech.renderCast();
    },
    forgetRun: () => {
      forgetRun(state);
      seams.speech.refreshChaptersSoon();
    },
  } satisfies Partial<Seams['speech']>);
}
