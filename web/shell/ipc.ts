// The invoke shim: one command name and one argument object in, a promise out.
// The request travels as one JSON text to the native script message handler "ipc"; the
// answer comes back as one JSON text, and a rejection's message is the error value as a JSON
// text, so a RelayError reaches the caller as an object and an error text as a string.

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

/** The answer header that marks a value made of raw bytes. */
export const BYTE_ROAD_ANSWER_HEADER = 'X-SoruMika-Answer';

/** Where a part of the body stands in the arguments. */
export interface BytesPlaceholder {
  $bytes: number;
}

function joined(parts: Uint8Array[]): Uint8Array {
  const [only] = parts;
  if (parts.length === 1 && only) return only;
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

/**
 * The byte road: a command whose byte arguments travel as the raw body of one request to the
 * page's own origin, with no Base64 and no JSON around them. In `args`, { $bytes: i } stands
 * for `parts[i]`. The answer is the command's JSON text, as through `invoke` (a value, or a
 * rejection with the error value), or, for a command that answers bytes, the bytes themselves.
 */
export async function invokeBytes(
  win: Window,
  cmd: string,
  args: Record<string, unknown>,
  parts: Uint8Array[],
): Promise<unknown> {
  const call = encodeURIComponent(JSON.stringify({ cmd, args, parts: parts.map((part) => part.length) }));
  const response = await win.fetch(new URL(BYTE_ROAD_PATH, win.location.href).href, {
    method: 'POST',
    headers: { [BYTE_ROAD_CALL_HEADER]: call },
    body: parts.length === 0 ? null : (joined(parts) as BodyInit),
    cache: 'no-store',
  });
  if (response.status === 200 && response.headers.get(BYTE_ROAD_ANSWER_HEADER) === 'bytes') {
    return new Uint8Array(await response.arrayBuffer());
  }
  const text = await response.text();
  const parsed = parseJson(text);
  if (response.status === 200 && parsed.ok) return parsed.value;
  if (parsed.ok) throw parsed.value;
  throw new Error(`IPC answer of ${cmd} is not a JSON text (status ${response.status})`);
}
