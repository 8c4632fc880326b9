// The bridge table: the page's one object of native operations, one per IPC command.
// Each operation turns positional arguments into the command's argument object, carries bytes
// (by the shell's byte road in the window, else as standard Base64 text) and turns the answer
// into what the page wants. Rejections carry the
// command's error value unchanged: an error text, or a RelayError object for the network
// operations.
import { fromBase64, toBase64 } from '../core/base/base64';
import type { AiKind, BridgeTable, OpenedParts, RelayRequest, RelayResponse } from '../core/base/bridge-types';
import { invoke, invokeBytes, invokeStreamed, ipcHandler, type BytePieces, type BytesPlaceholder } from './ipc';
import { gatherBytes } from '../core/base/byte-pieces';
import { relayResponse } from '../core/base/relay-body';
import { decodeShiftJis } from '../core/base/shift-jis';
import { wellFormed } from '../core/dict/characters';

/** The bridge table: the 35 operations, typed in bridge-types.ts. */
export type Bridge = BridgeTable;

/** The answer of file_open_text: exactly one of text and legacy_base64 is a string. */
export interface Opened {
  name: string;
  text: string | null;
  legacy_base64: string | null;
}

/** The answer of file_open_document: as file_open_text's, or a project left open to be read in parts. */
type OpenedDocument = Opened & { parts?: OpenedParts['parts'] };

/**
 * Relayed requests whose answers are commonly large take the byte road: speech (WAV units up
 * to several MB), check results (MBs for a long chunk) and OpenAI's answers (up to tens of KB,
 * on calls that take far longer than the road's cost). In the window
 * the road is cheaper from about 16 KB of answer on and costs about 0.5 ms more a call below
 * that (bench/ipc_bytes.md); the road is chosen before the answer is known, so by route.
 */
const LARGE_ANSWERS: readonly string[] = ['voicevox POST /synthesis', 'sorumika POST /v1/normalize', 'sorumika POST /v1/proofread'];
const largeAnswer = (req: RelayRequest) => LARGE_ANSWERS.includes(`${req.target} ${req.method} ${req.path}`);
const largeAiAnswer = (kind: AiKind) => kind === 'respond';

/** The shell's invoke operation: a command name and its argument object, a promise out. */
export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The shell's byte road: like Invoke, with { $bytes: i } in `args` standing for `parts[i]`. */
export type InvokeBytes = (cmd: string, args: Record<string, unknown>, parts: Uint8Array[]) => Promise<unknown>;

/** The byte road for bytes still being written: { $bytes: 0 } in `args` stands for them. */
export type InvokeStreamed = (cmd: string, args: Record<string, unknown>, pieces: BytePieces) => Promise<unknown>;

/** The text of a file_open_text answer: UTF-8 as it came, else the legacy bytes as Shift_JIS. */
function openedText(opened: Opened): string {
  if (opened.text !== null) return opened.text;
  return decodeShiftJis(fromBase64(opened.legacy_base64 ?? ''));
}

/**
 * The table over `call`. With `callBytes`, bytes cross by the byte road as they are; without
 * it, as standard Base64 text inside the JSON arguments. The native side reads both. With
 * `callStreamed`, bytes still being written cross as they come.
 */
export function makeIpcBridge(call: Invoke, callBytes?: InvokeBytes, callStreamed?: InvokeStreamed): Bridge {
  // Each operation's answer is typed by its command; the native side is the one authority.
  const ask = <T>(cmd: string, args?: Record<string, unknown>) => call(cmd, args) as Promise<T>;
  // `build` puts each byte argument where it belongs through `put`.
  const carry = <T>(cmd: string, build: (put: (bytes: Uint8Array) => string | BytesPlaceholder) => Record<string, unknown>) => {
    if (!callBytes) return ask<T>(cmd, build(toBase64));
    const parts: Uint8Array[] = [];
    const args = build((bytes) => ({ $bytes: parts.push(bytes) - 1 }));
    return callBytes(cmd, args, parts) as Promise<T>;
  };
  // An answer of bytes: by the byte road as they are, over the JSON channel as Base64 text.
  const bytesAnswer = async (cmd: string, args: Record<string, unknown>) => {
    const answer = callBytes ? await callBytes(cmd, args, []) : await ask<string>(cmd, args);
    return answer instanceof Uint8Array ? answer : fromBase64(answer as string);
  };
  // Relayed answers: by the byte road the body comes as raw bytes in its record.
  const relayed = async (cmd: string, args: Record<string, unknown>, large: boolean) => {
    if (!callBytes || !large) return ask<RelayResponse>(cmd, args);
    const answer = (await callBytes(cmd, args, [])) as RelayResponse | (Omit<RelayResponse, 'body_base64'> & { body_base64: Uint8Array });
    if (!(answer.body_base64 instanceof Uint8Array)) return answer as RelayResponse;
    const { body_base64: body, ...record } = answer;
    return relayResponse(record, body);
  };
  return {
    http: (req) => relayed('http_request', { req }, largeAnswer(req)),
    tokenSet: (token) => ask('token_set', { token }),
    tokenClear: () => ask('token_clear'),
    tokenStatus: () => ask('token_status'),
    aiKeySet: (key) => ask('ai_key_set', { key }),
    aiKeyClear: () => ask('ai_key_clear'),
    aiKeyStatus: () => ask('ai_key_status'),
    aiRequest: (kind, body) => relayed('ai_request', { req: { kind, body: body ?? null } }, largeAiAnswer(kind)),
    accountRequestCode: (email) => ask('account_request_code', { email }),
    accountLogin: (email, code, device) => ask('account_login', { email, code, device }),
    billingOpen: (item) => ask('billing_open', { item }),
    openPage: (page) => ask('open_page', { page }),
    latestRelease: () => ask('latest_release'),
    settingsGet: () => ask('settings_get'),
    settingsSet: (settings) => ask('settings_set', { settings }),
    userdictGet: () => ask('userdict_get'),
    userdictSet: (dicts) => ask('userdict_set', { dicts }),
    openText: async () => {
      const opened = await ask<Opened | null>('file_open_text');
      return opened === null ? null : { name: opened.name, text: openedText(opened) };
    },
    openDocument: async () => {
      const opened = await ask<OpenedDocument | null>('file_open_document');
      if (opened === null) return null;
      if (opened.parts) return { name: opened.name, parts: opened.parts };
      return { name: opened.name, text: openedText(opened) };
    },
    readPart: (id, at) => bytesAnswer('file_read_part', { id, at }),
    // Half a surrogate pair (from a saved project) cannot be written as UTF-8; it goes as U+FFFD.
    saveText: (name, text) => ask('file_save_text', { suggestedName: name, text: wellFormed(text) }),
    saveBytes: async (name, bytes) => {
      // Pieces still being written cross as they come; without that road they are gathered first.
      if (!(bytes instanceof Uint8Array) && callStreamed) {
        return (await callStreamed('file_save_bytes', { suggestedName: name, bodyBase64: { $bytes: 0 } }, bytes)) as boolean;
      }
      const all = await gatherBytes(bytes);
      return carry<boolean>('file_save_bytes', (put) => ({ suggestedName: name, bodyBase64: put(all) }));
    },
    chaptersNewFolder: (folder) => ask('chapters_new_folder', { folder }),
    chaptersOpenFolder: () => ask('chapters_open_folder'),
    chaptersWrite: (name, bytes) => carry('chapters_write', (put) => ({ name, bodyBase64: put(bytes) })),
    chaptersRead: (name) => bytesAnswer('chapters_read', { name }),
    chaptersConcat: (names) => ask('chapters_concat', { names }),
    chaptersListen: (name) => ask('chapters_listen', { name }),
    saveFiles: (folder, files) =>
      carry('file_save_many', (put) => ({
        folder,
        files: files.map((file) => ({ name: file.name, body_base64: put(file.bytes) })),
      })),
    misreadsGet: () => ask('misreads_get'),
    misreadsSet: (records) => ask('misreads_set', { records }),
    costsGet: () => ask('costs_get'),
    costsSet: (records) => ask('costs_set', { records }),
    analyzeLocal: (text) => ask('analyze_local', { text: wellFormed(text) }),
    localCheck: () => ask('local_check'),
    pickFolder: () => ask('pick_folder'),
  };
}

/**
 * The table for this window: the IPC bridge when the shell's IPC object is there; otherwise a
 * test bridge the window carries (page tests in a browser); otherwise still the IPC bridge,
 * whose operations then reject with the web view's error for the missing object.
 */
export function chooseBridge(win: Window): Bridge {
  const ipc = makeIpcBridge(
    (cmd, args) => invoke(win, cmd, args),
    (cmd, args, parts) => invokeBytes(win, cmd, args, parts),
    (cmd, args, pieces) => invokeStreamed(win, cmd, args, pieces),
  );
  if (ipcHandler(win)) return ipc;
  const test = (win as unknown as { __sorumikaTestBridge?: Bridge }).__sorumikaTestBridge;
  return test !== undefined ? test : ipc;
}
