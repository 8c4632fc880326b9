// Opening a project a part at a time: the native side keeps the file open and the page pulls
// its bytes part by part, reading each as it comes, one part asked for ahead. No process ever
// holds the whole file beside its record; the window is given back between slices.
import type { BridgeTable, OpenedParts } from '../core/base/bridge-types';
import type { ProjectFile } from '../core/docs/project-file';
import { readProject } from '../core/docs/project-read';
import { NotUtf8, ProjectStream } from '../core/docs/project-stream';
import { decodeShiftJis } from '../core/base/shift-jis';
import { normalizeNewlines } from '../core/dict/newlines';
import type { SliceClock } from '../core/base/slices';

/** How far the reading has come, in bytes. */
export type PartsProgress = (done: number, total: number) => void;

type PartsBridge = Pick<BridgeTable, 'readPart'>;

/** The next part, or an error when the file ends before its size. */
async function part(bridge: PartsBridge, id: string, at: number): Promise<Uint8Array> {
  const bytes = await bridge.readPart(id, at);
  if (bytes.length === 0) throw new Error('ファイルが読んでいるあいだに変わりました。もう一度開いてください');
  return bytes;
}

/** The whole file as one array: only for a file that is not UTF-8, read as a legacy text. */
async function wholeBytes(bridge: PartsBridge, { id, size }: OpenedParts['parts']): Promise<Uint8Array> {
  const all = new Uint8Array(size);
  for (let at = 0; at < size; ) {
    const bytes = await part(bridge, id, at);
    all.set(bytes.subarray(0, size - at), at);
    at += bytes.length;
  }
  return all;
}

/** The project of the opened file, read part by part; refused with the reader's messages. */
export async function readProjectParts(bridge: PartsBridge, opened: OpenedParts, progress: PartsProgress, clock: SliceClock): Promise<ProjectFile> {
  const { id, size } = opened.parts;
  const reader = new ProjectStream();
  let next: Promise<Uint8Array> | null = null;
  try {
    let at = 0;
    next = size > 0 ? part(bridge, id, 0) : null;
    while (next !== null && !reader.settled) {
      const bytes = await next;
      at += bytes.length;
      // The next part crosses while this one is read.
      next = at < size ? part(bridge, id, at) : null;
      await reader.push(bytes, clock);
      progress(Math.min(at, size), size);
    }
    return await reader.end(clock);
  } catch (e) {
    if (!(e instanceof NotUtf8)) throw e;
    // Not UTF-8: read as the text of any other file that is not, whole (Shift_JIS).
    return readProject(normalizeNewlines(decodeShiftJis(await wholeBytes(bridge, opened.parts))));
  } finally {
    next?.catch(() => {});
    // The native side lets the file go.
    void bridge.readPart(id, size).catch(() => {});
  }
}
