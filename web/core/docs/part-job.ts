// The work a part worker does, as messages: a part's compressed bytes in, its pieces out (see
// part-text.ts), then its end or why it failed. The worker script only wires this to its port.
import { inflatePartText, NotUtf8, type PartPiece } from './part-text';

export interface PartJob {
  job: number;
  compressed: Uint8Array;
  /** The part's length once inflated. */
  length: number;
}

/** Why a job failed: the bytes are not UTF-8, or the error's message. */
export type PartFailure = { notUtf8: true } | { message: string };

/**
 * The job's pieces as they come, the texts several to a message, then `done` or `failed`. The
 * texts go as they were decoded: joining them would only make one more copy of each.
 */
export type PartJobAnswer = { job: number } & ({ head: Uint8Array } | { texts: string[] } | { tail: Uint8Array } | { done: true } | { failed: PartFailure });

/** Characters of text sent in one message, about. */
const charsPerMessage = 1 << 20;

/** Runs one job, answering through `post` (with the buffers it may hand over). */
export async function answerPartJob({ job, compressed, length }: PartJob, post: (answer: PartJobAnswer, transfer: ArrayBuffer[]) => void): Promise<void> {
  let texts: string[] = [];
  let chars = 0;
  const sendTexts = () => {
    if (texts.length > 0) post({ job, texts }, []);
    texts = [];
    chars = 0;
  };
  const send = (piece: PartPiece) => {
    if ('text' in piece) {
      texts.push(piece.text);
      chars += piece.text.length;
      if (chars >= charsPerMessage) sendTexts();
      return;
    }
    sendTexts();
    const bytes = 'head' in piece ? piece.head : piece.tail;
    post({ job, ...piece }, [bytes.buffer as ArrayBuffer]);
  };
  try {
    await inflatePartText(compressed, length, send);
    post({ job, done: true }, []);
  } catch (e) {
    post({ job, failed: e instanceof NotUtf8 ? { notUtf8: true } : { message: e instanceof Error ? e.message : String(e) } }, []);
  }
}

/** The failure a job answered, as the error the reader throws. */
export const failureError = (failed: PartFailure): Error => ('notUtf8' in failed ? new NotUtf8() : new Error(failed.message));
