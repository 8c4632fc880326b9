// Long work over a whole manuscript runs in slices: after each slice of about `budgetMs` the
// thread is given back (a task, not a microtask), so that the window repaints and takes input.

export interface SliceClock {
  /** True once the current slice has used its budget. */
  due(): boolean;
  /** Ends the slice: resolves in a later task, and the next slice starts then. */
  pause(): Promise<void>;
}

export const sliceBudgetMs = 12;

/**
 * A later task, by a message to a port of its own: timers chained at 0 ms are held back to 4 ms
 * each after the fifth (the web view does so), a quarter of every 12 ms slice; a message comes
 * back in about 0.3 ms and the window still paints and takes input between slices.
 */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      // Closed once used, so no port keeps a worker or Node's loop alive.
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}

export function sliceClock(budgetMs = sliceBudgetMs, now: () => number = () => performance.now(), yieldTask = nextTask): SliceClock {
  let started = now();
  return {
    due: () => now() - started >= budgetMs,
    async pause() {
      await yieldTask();
      started = now();
    },
  };
}

/** A clock that never ends a slice: the work runs in one go (tests, workers, small inputs). */
export const wholeClock: SliceClock = { due: () => false, pause: () => Promise.resolve() };

/** How many steps run between two looks at the clock. */
const stepsPerLook = 2048;

/**
 * Calls `step(i)` for i from 0 to count − 1, pausing whenever the clock's slice is used up. The
 * clock is looked at every `every` steps: fewer for steps that each take long (a line, a
 * paragraph).
 */
export async function forEachInSlices(count: number, step: (index: number) => void, clock: SliceClock, every = stepsPerLook): Promise<void> {
  for (let from = 0; from < count; from += every) {
    const to = Math.min(count, from + every);
    for (let i = from; i < to; i++) step(i);
    if (to < count && clock.due()) await clock.pause();
  }
}

/** The non-null answers of `pick` over the list, in order, in slices (`every` as for `forEachInSlices`). */
export async function collectInSlices<T, U>(list: readonly T[], pick: (item: T) => U | null, clock: SliceClock, every?: number): Promise<U[]> {
  const kept: U[] = [];
  await forEachInSlices(
    list.length,
    (i) => {
      const value = pick(list[i]!);
      if (value !== null) kept.push(value);
    },
    clock,
    every,
  );
  return kept;
}

/**
 * The step that merges two lists in `begin` order into `merged` (of their joint length), an item
 * a step; at equal begins the first list's items go first, as a stable sort of the two joined.
 */
export function mergeStep<T extends { begin: number }>(first: readonly T[], second: readonly T[], merged: T[]): (index: number) => void {
  let i = 0;
  let j = 0;
  return (n) => {
    const takeSecond = i === first.length || (j < second.length && second[j]!.begin < first[i]!.begin);
    merged[n] = takeSecond ? second[j++]! : first[i++]!;
  };
}

/** Whether the list is in `begin` order. */
export function inBeginOrder(spans: readonly { begin: number }[]): boolean {
  for (let k = 1; k < spans.length; k++) if (spans[k - 1]!.begin > spans[k]!.begin) return false;
  return true;
}
