// The frame's own state, and the read-only view a section has of state another owner keeps.
// Each section declares its state in its own state.ts; the composition root puts them together.

export interface FrameState {
  /** The manuscript exactly as in the editor; changed only through `setText`. */
  text: string;
  /** A guarded action runs; written only by `runBusy`. */
  busy: boolean;
  /** The alert texts of the last readiness answer (status probe). */
  readinessAlerts: string[];
}

export function newFrameState(): FrameState {
  return { text: '', busy: false, readinessAlerts: [] };
}

/** State as a section that does not own it sees it: nothing in it can be assigned or changed. */
export type ReadonlyState<T> = {
  readonly [K in keyof T]: T[K] extends (infer U)[]
    ? readonly U[]
    : T[K] extends Map<infer Key, infer Value>
      ? ReadonlyMap<Key, Value>
      : T[K];
};

/** One change of the manuscript, which each owner of state handles for its own. */
export interface TextChange {
  readonly oldText: string;
  readonly newText: string;
}
