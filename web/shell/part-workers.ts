// Workers that inflate and decode a large project file's parts while the page reads the part
// before: the page's thread only builds the record. Each worker reads one part; the pool lives
// for one open.
import { failureError, type PartJob, type PartJobAnswer } from '../core/docs/part-job';
import { inflatePartText, type InflatePart, type PartPiece } from '../core/docs/part-text';

/** The worker's script, beside the page's own. */
export const partWorkerScript = 'part-worker.js';

/** The worker stopped or could not start: the open fails, and nothing on the page changed. */
export const workerFailedMessage = 'ファイルを読む処理が止まりました。もう一度開いてください';

/** Inflates parts; `ahead`: how many parts after the one being read it inflates meanwhile. */
export interface PartInflater {
  inflate: InflatePart;
  readonly ahead: number;
}

export interface PartWorkers extends PartInflater {
  /** Stops the workers; a part still being inflated fails. */
  close(): void;
}

/** Each part inflated on this thread as it is read: a small project, or a platform without workers. */
export const inThreadInflater: PartInflater = { inflate: inflatePartText, ahead: 0 };

interface Job {
  message: PartJob;
  emit: (piece: PartPiece) => void;
  resolve: () => void;
  reject: (error: Error) => void;
}

type WorkerLike = Pick<Worker, 'postMessage' | 'terminate'> & {
  onmessage: ((event: MessageEvent<PartJobAnswer>) => void) | null;
  onerror: ((event: Event) => void) | null;
};

/** Where workers come from: the window, or none. */
export interface WorkerHost {
  Worker?: new (url: string) => WorkerLike;
}

/**
 * Workers for one open, `parallel` of them at work at a time. One is enough: it inflates and
 * decodes a part in about the time the page takes to build the record from the one before, and
 * a second made the open no faster while it held more memory (bench/project_file.md). Each worker
 * reads one part and is let go: a worker's heap is given back only when it ends, and would
 * otherwise keep the text of the parts it read until its next collection. The next workers are
 * started while the parts before are read, so that they are ready when their part comes.
 */
export function startPartWorkers(win: Window | WorkerHost, parallel = 1): PartWorkers {
  const WorkerClass = (win as WorkerHost).Worker;
  if (!WorkerClass) return { ...inThreadInflater, close: () => {} };
  const ready: WorkerLike[] = [];
  const working = new Map<WorkerLike, Job>();
  const queue: Job[] = [];
  let nextJob = 0;
  let closed = false;

  const run = () => {
    while (queue.length > 0 && working.size < parallel && !closed) {
      const worker = ready.pop() ?? spawn();
      const job = queue.shift()!;
      working.set(worker, job);
      worker.postMessage(job.message, [job.message.compressed.buffer as ArrayBuffer]);
    }
    while (!closed && ready.length < parallel) ready.push(spawn());
  };
  const finished = (worker: WorkerLike) => {
    working.delete(worker);
    worker.terminate();
    run();
  };
  const stopAll = (error: Error) => {
    closed = true;
    for (const [worker, job] of working) {
      worker.terminate();
      job.reject(error);
    }
    for (const worker of ready) worker.terminate();
    for (const waiting of queue.splice(0)) waiting.reject(error);
    working.clear();
    ready.length = 0;
  };
  function spawn(): WorkerLike {
    const worker = new WorkerClass!(partWorkerScript);
    worker.onmessage = ({ data: answer }) => {
      const job = working.get(worker);
      if (!job || job.message.job !== answer.job) return;
      if ('done' in answer) {
        finished(worker);
        job.resolve();
      } else if ('failed' in answer) {
        finished(worker);
        job.reject(failureError(answer.failed));
      } else if ('texts' in answer) {
        for (const text of answer.texts) job.emit({ text });
      } else {
        const { job: _, ...piece } = answer;
        job.emit(piece);
      }
    };
    // A worker that cannot load its script or breaks down fails its part and every part after.
    worker.onerror = () => stopAll(new Error(workerFailedMessage));
    return worker;
  }

  return {
    ahead: parallel,
    inflate(compressed, length, emit) {
      return new Promise<void>((resolve, reject) => {
        if (closed) {
          reject(new Error(workerFailedMessage));
          return;
        }
        queue.push({ message: { job: nextJob++, compressed, length }, emit, resolve, reject });
        run();
      });
    },
    close: () => stopAll(new Error(workerFailedMessage)),
  };
}
