// The invoke shim: one command name and one argument object in, a promise out.
// The request travels as one JSON text to the native script message handler "ipc"; the
// answer comes back as one JSON text, and a rejection's message is the error value as a JSON
// text, so a RelayError reaches the caller as an object and an error text as a string.
import { joinBytes } from '../core/base/byte-pieces';

interface IpcHandler {
  postMessage(message: string): Promise<unknown>;
}

interface WebKitWindow {
  webkit?: { messageHandlers?: { ipc?: IpcHandler } };
}

/** The shell's IPC object of this window, or undefined outside the desktop window. */
export function ipcHandler(win: Window): IpcHandler | undefined {
  return (win as unknown as WebKitWindow).webkit?.messageHandlers?.ipc;
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

/** The error value a rejected post carries; anything else (the web view's own errors) as it came. */
function errorValue(thrown: unknown): unknown {
  const message =
    typeof thrown === 'string' ? thrown : thrown instanceof Error ? thrown.message : undefined;
  if (message === undefined) return thrown;
  const parsed = parseJson(message);
  return parsed.ok ? parsed.value : thrown;
}

export async function invoke(
  win: Window,
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<unknown> {
  // Without the handler this throws the web view's own error, which rejects the promise.
  const handler = (win as unknown as Required<WebKitWindow>).webkit.messageHandlers!.ipc!;
  // A JSON text always reaches the native side; a structured-clone failure would never answer.
  const message = JSON.stringify({ cmd, args });
  let answer: unknown;
  try {
    answer = await handler.postMessage(message);
  } catch (thrown) {
    throw errorValue(thrown);
  }
  if (typeof answer !== 'string') throw new Error(`IPC answer of ${cmd} is not a JSON text`);
  return JSON.parse(answer);
}

/** The byte road's address under the page's own origin. */
export const BYTE_ROAD_PATH = '/ipc';
/** The request header that carries the call (percent-encoded JSON). */
export const BYTE_ROAD_CALL_HEADER = 'X-SoruMika-Call';

/** The answer header that marks a value made of raw bytes ("bytes") or a record holding them ("record"). */
export const BYTE_ROAD_ANSWER_HEADER = 'X-SoruMika-Answer';
/** With a "record" answer: the record (percent-encoded JSON) whose { $bytes: 0 } the body fills. */
export const BYTE_ROAD_RECORD_HEADER = 'X-SoruMika-Record';
/** The answer header that gives the number of raw bytes (the scheme sends no Content-Length). */
export const BYTE_ROAD_LENGTH_HEADER = 'X-SoruMika-Length';

/** Where a part of the body stands in the arguments. */
export interface BytesPlaceholder {
  $bytes: number;
}

/** Bytes above this go in chunks of this size, a few on the way at once. */
export const BYTE_ROAD_CHUNK = 8 * 1024 * 1024;
const CHUNKS_ON_THE_WAY = 4;

/** Bytes `from` to `to` of the parts taken as one array: a view where they lie in one part. */
function slice(parts: Uint8Array[], from: number, to: number): Uint8Array {
  const pieces: Uint8Array[] = [];
  let start = 0;
  for (const part of parts) {
    const end = start + part.length;
    if (end > from && start < to) pieces.push(part.subarray(Math.max(from, start) - start, Math.min(to, end) - start));
    start = end;
  }
  const [only] = pieces;
  if (pieces.length === 1 && only) return only;
  return joinBytes(pieces);
}

function isPlaceholder(value: unknown): value is BytesPlaceholder {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && Object.keys(value).length === 1 && (value as BytesPlaceholder).$bytes === 0;
}

/** The record with the bytes in the place of its { $bytes: 0 }. */
function filled(value: unknown, bytes: Uint8Array): unknown {
  if (isPlaceholder(value)) return bytes;
  if (Array.isArray(value)) return value.map((item) => filled(item, bytes));
  if (typeof value === 'object' && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, filled(item, bytes)]));
  }
  return value;
}

/**
 * A raw answer, read piece by piece into one array of the declared length (or joined once at
 * the end when none is declared). In WebKit this is markedly faster than arrayBuffer(), which
 * gathers the pieces in a growing buffer first.
 */
async function bytesOf(cmd: string, response: Response): Promise<Uint8Array> {
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(await response.arrayBuffer());
  const declared = response.headers.get(BYTE_ROAD_LENGTH_HEADER);
  const length = declared !== null && /^\d+$/.test(declared) ? Number(declared) : undefined;
  const pieces: Uint8Array[] = [];
  const all = length === undefined ? undefined : new Uint8Array(length);
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (all) {
      if (at + value.length > all.length) throw new Error(`IPC answer of ${cmd} is longer than it said`);
      all.set(value, at);
    } else {
      pieces.push(value);
    }
    at += value.length;
  }
  if (all) {
    if (at !== all.length) throw new Error(`IPC answer of ${cmd} is shorter than it said`);
    return all;
  }
  return joinBytes(pieces);
}

async function answerOf(cmd: string, response: Response): Promise<unknown> {
  const raw = response.status === 200 ? response.headers.get(BYTE_ROAD_ANSWER_HEADER) : null;
  if (raw === 'bytes') return bytesOf(cmd, response);
  if (raw === 'record') {
    const header = response.headers.get(BYTE_ROAD_RECORD_HEADER);
    let record: { ok: true; value: unknown } | { ok: false } = { ok: false };
    try {
      if (header !== null) record = parseJson(decodeURIComponent(header));
    } catch {}
    if (!record.ok) throw new Error(`IPC answer of ${cmd} carries no record`);
    return filled(record.value, await bytesOf(cmd, response));
  }
  const text = await response.text();
  const parsed = parseJson(text);
  if (response.status === 200 && parsed.ok) return parsed.value;
  if (parsed.ok) throw parsed.value;
  throw new Error(`IPC answer of ${cmd} is not a JSON text (status ${response.status})`);
}

/**
 * The byte road: a command whose byte arguments travel as the raw body of one request to the
 * page's own origin, with no Base64 and no JSON around them. In `args`, { $bytes: i } stands
 * for `parts[i]`. The answer is the command's JSON text, as through `invoke` (a value, or a
 * rejection with the error value), or, for a command that answers bytes, the bytes themselves,
 * alone or in the place of { $bytes: 0 } in the record that holds them.
 */
/** One request of the byte road: the call in its header, the bytes as its body. */
function postCall(win: Window, call: Record<string, unknown>, body: Uint8Array | null): Promise<Response> {
  return win.fetch(new URL(BYTE_ROAD_PATH, win.location.href).href, {
    method: 'POST',
    headers: { [BYTE_ROAD_CALL_HEADER]: encodeURIComponent(JSON.stringify(call)) },
    body: body as BodyInit | null,
    cache: 'no-store',
  });
}

export async function invokeBytes(
  win: Window,
  cmd: string,
  args: Record<string, unknown>,
  parts: Uint8Array[],
): Promise<unknown> {
  const sizes = parts.map((part) => part.length);
  const total = sizes.reduce((sum, size) => sum + size, 0);
  const post = (call: Record<string, unknown>, body: Uint8Array | null) => postCall(win, call, body);
  const call = { cmd, args, parts: sizes };
  if (total <= BYTE_ROAD_CHUNK) return answerOf(cmd, await post(call, total === 0 ? null : slice(parts, 0, total)));

  // In chunks: the native side answers every chunk but the one that completes the call at once
  // (202); that one carries the command's answer.
  const id = win.crypto.randomUUID();
  let next = 0;
  let answer: { value: unknown } | undefined;
  const send = async () => {
    while (next < total) {
      const at = next;
      next += BYTE_ROAD_CHUNK;
      const chunk = { ...call, chunk: { id, at, size: BYTE_ROAD_CHUNK } };
      const response = await post(chunk, slice(parts, at, Math.min(total, at + BYTE_ROAD_CHUNK)));
      if (response.status === 202) continue;
      next = total; // a failed chunk ends the call: nothing more is sent
      answer = { value: await answerOf(cmd, response) };
    }
  };
  await Promise.all(Array.from({ length: CHUNKS_ON_THE_WAY }, send));
  if (!answer) throw new Error(`IPC answer of ${cmd} never came`);
  return answer.value;
}

/** Bytes a page is still writing, in pieces of any size as they come. */
export type BytePieces = AsyncIterable<Uint8Array>;

/** The pieces gathered until a chunk is full; each chunk goes out only once more follows it. */
class ChunkCutter {
  private pieces: Uint8Array[] = [];
  private held = 0;

  add(piece: Uint8Array): void {
    if (piece.length === 0) return;
    this.pieces.push(piece);
    this.held += piece.length;
  }

  /** The next full chunk, when bytes beyond it are held (the last chunk is told apart at the end). */
  full(): Uint8Array | null {
    return this.held > BYTE_ROAD_CHUNK ? this.take(BYTE_ROAD_CHUNK) : null;
  }

  /** What is left, at most one chunk. */
  rest(): Uint8Array {
    return this.take(this.held);
  }

  private take(length: number): Uint8Array {
    const chunk = slice(this.pieces, 0, length);
    let left = length;
    while (left > 0) {
      const first = this.pieces[0]!;
      if (first.length > left) {
        this.pieces[0] = first.subarray(left);
        break;
      }
      this.pieces.shift();
      left -= first.length;
    }
    this.held -= length;
    return chunk;
  }
}

type Settled = { ok: true; value: unknown } | { ok: false; error: unknown };

/**
 * The byte road for one byte argument the page is still writing ({ $bytes: 0 } in `args`): each
 * chunk goes as soon as it is full, a few on the way at once, while the writing goes on. The
 * call says it is of open length; every chunk is full but the last, which says so and where
 * the bytes end. Only a command that takes its bytes as they arrive takes such a call (a save
 * to a file): it starts at the first chunk, and its answer comes on the chunk that completes
 * the bytes, or, when it answers first (a cancelled dialog), on the next one, and the writing
 * then stops. When the writing fails, an empty last chunk takes the call back, so that the
 * command stops at once, and the writing's error comes through.
 */
export async function invokeStreamed(win: Window, cmd: string, args: Record<string, unknown>, pieces: BytePieces): Promise<unknown> {
  const id = win.crypto.randomUUID();
  const onTheWay = new Set<Promise<void>>();
  let settled: Settled | undefined;
  let sent = 0;
  const post = (at: number, body: Uint8Array, last: boolean) =>
    postCall(win, { cmd, args, open: true, chunk: { id, at, size: BYTE_ROAD_CHUNK, ...(last ? { last } : {}) } }, body);
  const send = async (body: Uint8Array, last: boolean) => {
    while (onTheWay.size >= CHUNKS_ON_THE_WAY) await Promise.race(onTheWay);
    if (settled) return;
    const at = sent;
    sent += body.length;
    const going = (async () => {
      try {
        const response = await post(at, body, last);
        if (response.status === 202 || settled) return;
        settled = { ok: true, value: await answerOf(cmd, response) };
      } catch (error) {
        settled ??= { ok: false, error };
      }
    })();
    onTheWay.add(going);
    void going.finally(() => onTheWay.delete(going));
  };

  const cutter = new ChunkCutter();
  try {
    for await (const piece of pieces) {
      cutter.add(piece);
      for (let chunk = cutter.full(); chunk && !settled; chunk = cutter.full()) await send(chunk, false);
      if (settled) break;
    }
  } catch (writing) {
    await Promise.all(onTheWay);
    // Only once a chunk has started the command (and after the chunks on the way, so that it
    // cannot start one): its own answer is of no use then.
    if (sent > 0 && !settled) await post(sent, new Uint8Array(0), true).catch(() => {});
    throw writing;
  }
  if (!settled) {
    // All of it fits one request (or there is nothing): the road's plain call, of known size.
    if (sent === 0) return invokeBytes(win, cmd, args, [cutter.rest()]);
    await send(cutter.rest(), true);
  }
  while (onTheWay.size > 0) await Promise.all(onTheWay);
  if (!settled) throw new Error(`IPC answer of ${cmd} never came`);
  if (!settled.ok) throw settled.error;
  return settled.value;
}
