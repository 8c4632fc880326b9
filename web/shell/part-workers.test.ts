// The part workers' pool, with stand-in workers that run the worker's own job code on this
// thread and answer after a delay of their choosing: parts finishing out of order, a worker
// breaking down, the pool closed while parts are still inflating.
import { describe, expect, it } from 'vitest';
import { answerPartJob, type PartJob, type PartJobAnswer } from '../core/docs/part-job';
import { damagedMessage } from '../core/base/gunzip';
import { startPartWorkers, workerFailedMessage } from './part-workers';
import { readProjectParts } from '../docs/project-parts';
import { PartFiles } from '../testing/fake-native';
import { loadSample } from '../core/check/sample-project';
import { writeProject } from '../core/docs/project-file';
import { readProject } from '../core/docs/project-read';
import { decodeShiftJis } from '../core/base/shift-jis';
import { wholeClock } from '../core/base/slices';

const partBytes = 1001;
const text = writeProject({ ...loadSample().project, text: '吾輩は猫である。𠮷野家で名前はまだ無い。\n'.repeat(300) });

interface Stand {
  started: number;
  terminated: number;
  /** Jobs per worker, in the order the workers were started. */
  jobsOf: number[][];
}

/** Worker stand-ins; `delay(job)` is how long a job takes, `breaks(job)` makes its worker fail. */
function standIns(delay: (job: number) => number, breaks: (job: number) => boolean = () => false) {
  const stand: Stand = { started: 0, terminated: 0, jobsOf: [] };
  class StandInWorker {
    onmessage: ((event: MessageEvent<PartJobAnswer>) => void) | null = null;
    onerror: ((event: Event) => void) | null = null;
    private stopped = false;
    private readonly jobs: number[] = [];
    constructor(readonly url: string) {
      stand.started++;
      stand.jobsOf.push(this.jobs);
    }
    postMessage(job: PartJob) {
      this.jobs.push(job.job);
      setTimeout(() => {
        if (this.stopped) return;
        if (breaks(job.job)) return this.onerror?.(new Event('error'));
        // Answers cross as copies, as between threads.
        void answerPartJob(structuredClone(job), (answer) => {
          if (!this.stopped) setTimeout(() => this.onmessage?.({ data: structuredClone(answer) } as MessageEvent<PartJobAnswer>), 0);
        });
      }, delay(job.job));
    }
    terminate() {
      if (!this.stopped) stand.terminated++;
      this.stopped = true;
    }
  }
  return { win: { Worker: StandInWorker }, stand };
}

function native(bytes: Uint8Array = new TextEncoder().encode(text)) {
  const files = new PartFiles(partBytes);
  const opened = files.openBytes('長い.sorumika.json', bytes);
  const bridge = {
    async readPart(id: string, at: number) {
      const answer = await files.read(id, at);
      if ('err' in answer) throw answer.err;
      return answer.ok as Uint8Array;
    },
  };
  return { bridge, opened, count: Math.ceil(bytes.length / partBytes) };
}

describe('startPartWorkers', () => {
  it.each([1, 3])('reads a project through %i workers at a time (with three, parts finish out of order), each worker reading one part', async (parallel) => {
    // Every third part slow: the ones after it finish first.
    const { win, stand } = standIns((job) => (job % 3 === 0 ? 15 : 0));
    const { bridge, opened, count } = native();
    const workers = startPartWorkers(win, parallel);
    const record = await readProjectParts(bridge, opened, () => {}, wholeClock, workers);
    expect(record).toEqual(readProject(text));
    const given = stand.jobsOf.filter((jobs) => jobs.length > 0);
    expect(given.every((jobs) => jobs.length === 1)).toBe(true);
    expect(given.flat().sort((a, b) => a - b)).toEqual(Array.from({ length: count }, (_, k) => k));
    // Each let go once its part was read (the last ones' ends may still be on the way); those
    // started for parts that did not come, at the close.
    expect(stand.terminated).toBeGreaterThanOrEqual(count - parallel);
    expect(stand.started - count).toBeLessThanOrEqual(parallel);
    workers.close();
    expect(stand.terminated).toBe(stand.started);
  });

  it('reads a file that is not UTF-8 as Shift_JIS, as the whole-file reader does', async () => {
    const { win } = standIns(() => 0);
    const bytes = new Uint8Array(Buffer.from('{"version": 1, "text": "\x88\xa2\x82\xa0"}', 'latin1'));
    const { bridge, opened } = native(bytes);
    const workers = startPartWorkers(win);
    const record = await readProjectParts(bridge, opened, () => {}, wholeClock, workers).finally(() => workers.close());
    expect(record).toEqual(readProject(decodeShiftJis(bytes)));
  });

  it.each([
    ['a worker that breaks down', (job: number) => job === 2, workerFailedMessage],
    ['a damaged part', () => false, damagedMessage],
  ])('fails the open for %s with a message, and the parts after it fail too', async (_, breaks, message) => {
    const { win, stand } = standIns(() => 1, breaks);
    const { bridge, opened } = native();
    const workers = startPartWorkers(win, 2);
    const damaging = { readPart: async (id: string, at: number) => (at === 2 * partBytes ? new Uint8Array(40) : bridge.readPart(id, at)) };
    const reading = readProjectParts(message === damagedMessage ? damaging : bridge, opened, () => {}, wholeClock, workers);
    await expect(reading).rejects.toThrow(message);
    // A pool that lost a worker stops every worker and takes no more parts.
    if (message === workerFailedMessage) {
      expect(stand.terminated).toBe(stand.started);
      await expect(workers.inflate(new Uint8Array(1), 1, () => {})).rejects.toThrow(workerFailedMessage);
    }
    workers.close();
  });

  it('closed while parts are inflating, fails them and stops every worker', async () => {
    const { win, stand } = standIns(() => 50);
    const workers = startPartWorkers(win, 2);
    const parts = [1, 2, 3].map(() => workers.inflate(new Uint8Array(10), 10, () => {}));
    workers.close();
    for (const part of parts) await expect(part).rejects.toThrow(workerFailedMessage);
    expect(stand.terminated).toBe(stand.started);
  });

  it('inflates on the page\'s thread where the platform has no workers', async () => {
    const workers = startPartWorkers({});
    expect(workers.ahead).toBe(0);
    const { bridge, opened } = native();
    expect(await readProjectParts(bridge, opened, () => {}, wholeClock, workers)).toEqual(readProject(text));
  });
});
