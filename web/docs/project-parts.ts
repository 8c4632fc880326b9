// Opening a project a part at a time: the native side keeps the file open and the page pulls
// its parts, each compressed for the trip, a few parts asked for ahead. Each part is inflated and
// decoded (for a large file by a worker, while the page builds the record from the part before)
// and read as it comes. No process ever holds the whole file beside its record; the window is
// given back between slices.
import type { BridgeTable, OpenedParts } from '../core/base/bridge-types';
import type { ProjectFile } from '../core/docs/project-file';
import { readProject } from '../core/docs/project-read';
import { ProjectStream } from '../core/docs/project-stream';
import { NotUtf8, PartJoin, type PartPiece } from '../core/docs/part-text';
import { inThreadInflater, type PartInflater } from '../shell/part-workers';
import { decodeShiftJis } from '../core/base/shift-jis';
import { normalizeNewlines } from '../core/dict/newlines';
import { gunzip } from '../core/base/gunzip';
import type { SliceClock } from '../core/base/slices';

/** How far the reading has come, in bytes. */
export type PartsProgress = (done: number, total: number) => void;

type PartsBridge = Pick<BridgeTable, 'readPart'>;

/**
 * Parts asked for beyond the one being read: the native side compresses them on its workers at
 * the same time, while the page inflates and reads.
 */
export const partsAhead = 3;

/** The parts of the opened file in order, each asked for `partsAhead` parts before it is read. */
function partsInOrder(bridge: PartsBridge, { id, size, part_size }: OpenedParts['parts']) {
  const count = Math.ceil(size / part_size);
  const asked = new Map<number, Promise<Uint8Array>>();
  let askedUpTo = 0;
  const ask = (k: number) => {
    if (k >= count || k < askedUpTo) return;
    askedUpTo = k + 1;
    const part = bridge.readPart(id, k * part_size).then((bytes) => {
      if (bytes.length === 0) throw new Error('ファイルが読んでいるあいだに変わりました。もう一度開いてください');
      return bytes;
    });
    // A part left waiting when the reading stops fails nowhere.
    part.catch(() => {});
    asked.set(k, part);
  };
  return {
    count,
    /** Where part `k` starts and how long it is once inflated. */
    span: (k: number) => ({ at: k * part_size, length: Math.min(part_size, size - k * part_size) }),
    /** Part `k`, compressed; the parts after it are asked for. */
    take(k: number): Promise<Uint8Array> {
      for (let ahead = k; ahead <= k + partsAhead; ahead++) ask(ahead);
      const part = asked.get(k)!;
      asked.delete(k);
      return part;
    },
  };
}

/** The whole file as one array: only for a file that is not UTF-8, read as a legacy text. */
async function wholeBytes(bridge: PartsBridge, parts: OpenedParts['parts'], clock: SliceClock): Promise<Uint8Array> {
  const all = new Uint8Array(parts.size);
  const inOrder = partsInOrder(bridge, parts);
  for (let k = 0; k < inOrder.count; k++) {
    const { at: start, length } = inOrder.span(k);
    let at = start;
    await gunzip(
      await inOrder.take(k),
      length,
      (bytes) => {
        all.set(bytes, at);
        at += bytes.length;
      },
      clock,
    );
  }
  return all;
}

/** A part's pieces as its inflater hands them on, waiting there until the reader takes them. */
class PartPieces {
  private readonly pieces: PartPiece[] = [];
  private failure: { error: unknown } | null = null;
  private wake: (() => void) | null = null;

  put(piece: PartPiece): void {
    this.pieces.push(piece);
    this.wake?.();
  }

  fail(error: unknown): void {
    this.failure = { error };
    this.wake?.();
  }

  /** The next piece; throws the inflater's error once the pieces before it are taken. */
  async next(): Promise<PartPiece> {
    while (this.pieces.length === 0) {
      if (this.failure) throw this.failure.error;
      await new Promise<void>((resolve) => (this.wake = resolve));
      this.wake = null;
    }
    return this.pieces.shift()!;
  }
}

/**
 * The project of the opened file, read part by part; refused with the reader's messages. The
 * parts are inflated and decoded by `inflater`; one that works off this thread does the next
 * parts while this thread builds the record from the one before.
 */
export async function readProjectParts(
  bridge: PartsBridge,
  opened: OpenedParts,
  progress: PartsProgress,
  clock: SliceClock,
  inflater: PartInflater = inThreadInflater,
): Promise<ProjectFile> {
  const { id, size } = opened.parts;
  const reader = new ProjectStream();
  try {
    const inOrder = partsInOrder(bridge, opened.parts);
    const started = new Map<number, PartPieces>();
    const start = (k: number) => {
      if (k >= inOrder.count || started.has(k)) return;
      const pieces = new PartPieces();
      started.set(k, pieces);
      inOrder
        .take(k)
        .then((compressed) => inflater.inflate(compressed, inOrder.span(k).length, (piece) => pieces.put(piece), clock))
        .catch((e: unknown) => pieces.fail(e));
    };
    const join = new PartJoin();
    for (let k = 0; k < inOrder.count && !reader.settled; k++) {
      // The part read now and the ones its inflater works on meanwhile: on this thread none, as
      // they would only wait here, decoded, beside the part being read.
      for (let ahead = k; ahead <= k + inflater.ahead; ahead++) start(ahead);
      const pieces = started.get(k)!;
      started.delete(k);
      for (;;) {
        const piece = await pieces.next();
        const text = join.take(piece);
        if ('tail' in piece) break;
        await reader.pushText(text, clock);
        if (reader.settled) break;
      }
      const { at, length } = inOrder.span(k);
      progress(at + length, size);
    }
    if (!reader.settled) join.end();
    return await reader.end(clock);
  } catch (e) {
    if (!(e instanceof NotUtf8)) throw e;
    // Not UTF-8: read as the text of any other file that is not, whole (Shift_JIS).
    return readProject(normalizeNewlines(decodeShiftJis(await wholeBytes(bridge, opened.parts, clock))));
  } finally {
    // The native side lets the file go.
    void bridge.readPart(id, size).catch(() => {});
  }
}
