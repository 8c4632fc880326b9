// The proofreading findings on the page: the side list with its learning controls, the note in
// the picked-word panel with its accept and undo buttons. The marks in the reading view are the
// view's own; it calls `renderFindings` after every drawing.
import { overlaps } from '../core/check/fix-lists';
import type { AiContext } from './context';
import type { ProofFinding } from '../core/ai/proofread-state';
import type { FindingActions } from './finding-actions';
import { defaultDictId } from '../core/dict/default-dict';
import { upsertEntry } from '../core/dict/dict-edit';
import { dictName } from '../core/dict/dict-lookup';
import {
  acceptFindingText,
  findingLine,
  findingNoteText,
  findingsCountText,
  findingsShown,
  isBuiltinSite,
  learnBusyText,
  learnedText,
  learnProposals,
  modeLabels,
  nothingChosenText,
  pickTitle,
  proposalEntry,
  choiceKey,
  undoFindingText,
  type LearnMode,
  type LearnProposal,
} from '../core/ai/proof-learn';

type FindingsParts = Pick<AiContext, 'doc' | 'el' | 'state' | 'store' | 'seams' | 'runBusy' | 'showMessage' | 'showTab'>;

interface LearnChoice {
  on: boolean;
  mode: LearnMode;
}

export interface FindingsView {
  renderFindings(): void;
  findingNote(begin: number, end: number): HTMLElement | null;
  /** Picks the first decision overlapping the span, else the first plain word, else nothing. */
  pickAt(begin: number, end: number): void;
  afterFindingChange(finding: ProofFinding, message: string): void;
  learnChosen(): Promise<void>;
  /** The user's choices in the list, by finding; emptied when the learn target changes. */
  readonly learnChoices: Map<string, LearnChoice>;
}


const sameFinding = (a: ProofFinding, b: ProofFinding): boolean =>
  a.begin === b.begin && a.end === b.end && a.suggested === b.suggested;

/** What the note does to a finding's readings. */
export type FindingChanges = Pick<FindingActions, 'acceptFinding' | 'rejectFinding' | 'markParagraphsDone'>;

export function createFindingsView(ctx: FindingsParts, actions: FindingChanges): FindingsView {
  const { doc, el, state, seams } = ctx;
  const learnChoices = new Map<string, LearnChoice>();
  /** The learn target the user chose in the list, or null before any choice. */
  let chosenTarget: string | null = null;

  const node = <K extends keyof HTMLElementTagNameMap>(tag: K, text?: string, className?: string) => {
    const element = doc.createElement(tag);
    if (text !== undefined) element.textContent = text;
    if (className) element.className = className;
    return element;
  };

  /** The select's dictionary: the previous choice while it exists, else "mine". */
  function targetId(): string {
    const wanted = chosenTarget ?? state.learnTo;
    return state.dicts.some((d) => d.id === wanted) ? wanted : defaultDictId;
  }

  function proposalsFor(target: string): LearnProposal[] {
    const entries = state.dicts.find((d) => d.id === target)?.entries ?? [];
    const sites = state.checked?.sites ?? [];
    return learnProposals(state.proof.records, state.text, entries, (f) => isBuiltinSite(f, sites));
  }

  function choiceOf(p: LearnProposal): LearnChoice {
    const key = choiceKey(state.proof.records[p.index]!);
    let choice = learnChoices.get(key);
    if (!choice) {
      choice = { on: p.on, mode: p.mode };
      learnChoices.set(key, choice);
    }
    return choice;
  }

  function fillTargets(target: string): void {
    el.proofLearnTo.replaceChildren(
      ...state.dicts.map((d) => {
        const option = node('option', d.name);
        option.value = d.id;
        return option;
      }),
    );
    el.proofLearnTo.value = target;
  }

  function learnControls(p: LearnProposal): HTMLElement[] {
    const choice = choiceOf(p);
    const box = node('input', undefined, 'proof-pick');
    box.type = 'checkbox';
    box.checked = p.learnable && choice.on;
    box.disabled = !p.learnable;
    box.title = p.reason ?? pickTitle;
    box.addEventListener('change', () => {
      choice.on = box.checked;
    });
    const out: HTMLElement[] = [box];
    if (p.learnable && p.canCandidates) {
      const select = node('select', undefined, 'proof-mode');
      for (const mode of ['fixed', 'candidates'] as const) {
        const option = node('option', modeLabels[mode]);
        option.value = mode;
        select.append(option);
      }
      select.value = choice.mode;
      select.addEventListener('change', () => {
        choice.mode = select.value === 'candidates' ? 'candidates' : 'fixed';
      });
      out.push(select);
    }
    // Ticking or choosing a mode is not a pick of the finding.
    for (const control of out) control.addEventListener('click', (event) => event.stopPropagation());
    return out;
  }

  function renderFindings(): void {
    const records = state.proof.records;
    if (!findingsShown(ctx.store) || records.length === 0) {
      el.proofSection.hidden = true;
      el.proofList.replaceChildren();
      return;
    }
    el.proofSection.hidden = false;
    el.proofCount.textContent = findingsCountText(records.length, records.filter((f) => f.status === 'accepted').length);
    const target = targetId();
    fillTargets(target);
    const proposals = proposalsFor(target);
    el.proofLearn.hidden = !proposals.some((p) => p.learnable);
    const byIndex = new Map(proposals.map((p) => [p.index, p]));
    const items = records.map((f, index) => {
      const item = node('li');
      const p = byIndex.get(index);
      if (p) item.append(...learnControls(p));
      item.append(doc.createTextNode(findingLine(f, state.dicts)));
      const said = p ? (p.reason ?? p.note) : null;
      if (said) item.append(node('span', said, 'proof-note'));
      if (f.status !== 'accepted') item.classList.add('done');
      item.addEventListener('click', () => {
        pickAt(f.begin, f.end);
        seams.view.renderView();
        seams.view.renderPicked();
        ctx.showTab('view');
      });
      return item;
    });
    el.proofList.replaceChildren(...items);
  }

  const pickAt = (begin: number, end: number): void => seams.view.pickAt(begin, end);

  function afterFindingChange(finding: ProofFinding, message: string): void {
    void actions.markParagraphsDone([finding.begin]);
    pickAt(finding.begin, finding.end);
    seams.view.renderView();
    seams.view.renderPicked();
    ctx.showMessage(message);
  }

  function noteButton(id: string, text: string, action: () => Promise<void>): HTMLButtonElement {
    const button = node('button', text);
    button.type = 'button';
    button.id = id;
    button.addEventListener('click', () => void action());
    return button;
  }

  function findingNote(begin: number, end: number): HTMLElement | null {
    if (!findingsShown(ctx.store)) return null;
    const f = state.proof.records.find((r) => overlaps(r, { begin, end }));
    if (!f) return null;
    const block = node('div', undefined, 'learn');
    block.id = 'proof-note';
    block.append(node('p', findingNoteText(f)));
    const row = node('div', undefined, 'row');
    if (f.status === 'accepted') {
      row.append(
        noteButton('proof-undo', '元に戻す', async () => {
          await actions.rejectFinding(f);
          afterFindingChange(f, undoFindingText(f));
        }),
      );
    } else if (f.status !== 'yours') {
      row.append(
        noteButton('proof-accept', 'AI の読みにする', async () => {
          await actions.acceptFinding(f);
          afterFindingChange(f, acceptFindingText(f));
        }),
      );
    }
    if (row.childElementCount > 0) block.append(row);
    return block;
  }

  async function learnChosen(): Promise<void> {
    await ctx.runBusy(learnBusyText, async () => {
      const target = el.proofLearnTo.value || defaultDictId;
      const records = state.proof.records;
      const chosen = proposalsFor(target)
        .filter((p) => p.learnable)
        .map((p) => ({ p, choice: choiceOf(p) }))
        .filter(({ choice }) => choice.on);
      if (chosen.length === 0) {
        ctx.showMessage(nothingChosenText);
        return;
      }
      let dicts = [...state.dicts];
      let fixed = 0;
      let candidates = 0;
      const learned: ProofFinding[] = [];
      for (const { p, choice } of chosen) {
        const finding = records[p.index]!;
        const entry = proposalEntry(finding, choice.mode);
        if (entry.candidates) candidates++;
        else fixed++;
        dicts = upsertEntry(dicts, target, entry);
        learned.push(finding);
      }
      // A refusal throws here and leaves the findings as they were.
      await seams.records.storeDicts(dicts);
      seams.records.learnInto(target);
      // Accept and undo are not guarded: match the findings again in today's list.
      state.proof.records = state.proof.records.map((r) =>
        learned.some((f) => sameFinding(f, r)) ? { ...r, learned: target } : r,
      );
      seams.view.renderView();
      seams.view.renderPicked();
      ctx.showMessage(learnedText(dictName(state.dicts, target), fixed, candidates));
    });
  }

  function setAll(on: boolean): void {
    for (const p of proposalsFor(targetId())) {
      if (p.learnable) choiceOf(p).on = on;
    }
    renderFindings();
  }

  el.proofLearnTo.addEventListener('change', () => {
    chosenTarget = el.proofLearnTo.value;
    learnChoices.clear();
    renderFindings();
  });
  el.proofLearnAll.addEventListener('click', () => setAll(true));
  el.proofLearnNone.addEventListener('click', () => setAll(false));
  el.proofLearnGo.addEventListener('click', () => void learnChosen());

  return { renderFindings, findingNote, pickAt, afterFindingChange, learnChosen, learnChoices };
}
