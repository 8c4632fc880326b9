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

/** The entry id of the decisions a finding's reading becomes. */
export const proofreadEntry = 'proofread';

/** The most paragraph keys kept; the oldest go first. */
export const doneMax = 5000;

/** `done` with the keys added at the end (a key already there moves to the end), the last 5000. */
export function addDone(done: readonly string[], keys: readonly string[]): string[] {
  const adding = new Set(keys);
  const kept = done.filter((key) => !adding.has(key));
  const merged = [...kept, ...adding];
  return merged.length > doneMax ? merged.slice(merged.length - doneMax) : merged;
}
