// Proofreading findings and the paragraphs already proofread.

export type FindingStatus = 'open' | 'accepted' | 'rejected' | 'yours';

export interface ProofFinding {
  begin: number;
  end: number;
  surface: string;
  current: string;
  suggested: string;
  kind: string;
  note: string;
  zel: string | null;
  status: FindingStatus;
  learned?: string;
}

export interface ProofreadState {
  records: ProofFinding[];
  done: string[];
}

export function emptyProofreadState(): ProofreadState {
  return { records: [], done: [] };
}
