// What the AI and cost sections keep: the proofreading findings and the cost ledger.
import type { CostRecord } from '../core/base/bridge-types';
import { emptyProofreadState, type ProofreadState } from '../core/ai/proofread-state';
import { defaultLimitUsd } from '../core/ai/cost-ledger';
import type { TextChange } from '../shell/page-state';
import { shiftSpans } from '../core/check/fix-lists';

export interface AiState {
  proof: ProofreadState;
  /** The cost ledger, newest first. */
  costRecords: CostRecord[];
  /** The per-run cost limit in USD. */
  limitUsd: number;
}

export function newAiState(): AiState {
  return { proof: emptyProofreadState(), costRecords: [], limitUsd: defaultLimitUsd };
}

/** The findings follow the edit. */
export function aiTextChanged(state: AiState, { oldText, newText }: TextChange): void {
  state.proof.records = shiftSpans(oldText, newText, state.proof.records);
}

/** The findings of an opened project, or empty ones for a new manuscript. */
export function takeProof(state: AiState, proof: ProofreadState): void {
  state.proof = proof;
}
