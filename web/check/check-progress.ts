// The check's progress line: the chunks answered (with the time left once one is in) and the
// words the second reader has compared. The second reader's line is written at most every
// quarter second, so a run of quick answers (a second check takes the voice engine's readings
// from its cache) does not spend its time on the message line; its first and last count are
// always shown.
import { chunkProgressText, secondProgressText } from '../core/check/check-message';

export type ProgressReport = (done: number, total: number) => void;

const shownEveryMs = 250;

function throttled(show: (done: number, total: number, elapsedMs: number) => void, now: () => number): ProgressReport {
  const started = now();
  let shownAt = -Infinity;
  return (done, total) => {
    const at = now();
    if (done !== 0 && done !== total && at - shownAt < shownEveryMs) return;
    shownAt = at;
    show(done, total, at - started);
  };
}

/** Reports a pass over the chunks; the time left is the time per chunk so far times the chunks still out. */
export function chunkProgress(showMessage: (text: string) => void, now: () => number = () => Date.now()): ProgressReport {
  // A chunk is a request to the service: every answer is shown.
  const started = now();
  return (done, total) => {
    const left = done === 0 || done === total ? null : ((now() - started) / done) * (total - done);
    showMessage(chunkProgressText(done, total, left));
  };
}

export function secondProgress(showMessage: (text: string) => void, now: () => number = () => Date.now()): ProgressReport {
  return throttled((done, total) => showMessage(secondProgressText(done, total)), now);
}
