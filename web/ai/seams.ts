// What the AI and cost sections offer the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.
import type { CheckResult, NormalizeResponse, ReadingFix } from '../core/check/check-types';
import type { ProofreadState } from '../core/ai/proofread-state';

/** The cost page of the settings dialog, the estimates and the cost records. */
export interface CostsSeam {
  renderCosts(): void;
  /** Writes the stored monthly limit into the cost page's field. */
  showLimit(): void;
  /** False when the user declined the estimate (nothing was sent). */
  confirmEstimate(fixes?: ReadingFix[]): Promise<boolean>;
  /** Records the service's cost of these answers and answers the message part. */
  recordServiceCost(answers: NormalizeResponse[], kind: string): Promise<string>;
  /** Forgets the estimate of an action that ended without a cost record. */
  dropEstimate(): void;
}

/** The user's own OpenAI key, range asks and proofreading. */
export interface AiSeam {
  /** Takes the proofreading findings of an opened project (or empty ones for a new manuscript). */
  takeProof(proof: ProofreadState): void;
  ownKeyStored(): boolean;
  /** True when a check in this mode lets the user's own key answer the AI questions. */
  usesOwnOpenAi(mode: string): boolean;
  /** Answers the result's AI questions with the user's key and rewrites its decisions. */
  askOwnOpenAi(result: CheckResult): Promise<void>;
  /** The message part of the last own-key pass (empty when none ran in this check). */
  ownAiNote(): string;
  /** Fills the picked-word panel for a range pick. */
  rangePanel(begin: number, end: number): void;
  proofreadSentence(begin: number, end: number): Promise<void>;
  /** The note block of a proofreading finding at the span, or null. */
  findingNote(begin: number, end: number): HTMLElement | null;
  /** Redraws the findings list. */
  renderFindings(): void;
}
