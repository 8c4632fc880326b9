// The part worker: inflates and decodes the parts of a project file that the page hands it, off
// the page's thread. Built as a script of its own beside the page's (build.mjs).
import { answerPartJob, type PartJob } from './core/docs/part-job';

const port = self as unknown as {
  onmessage: ((event: { data: PartJob }) => void) | null;
  postMessage(message: unknown, transfer: ArrayBuffer[]): void;
};
port.onmessage = (event) => void answerPartJob(event.data, (answer, transfer) => port.postMessage(answer, transfer));
