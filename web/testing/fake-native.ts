// Test equipment: one scripted stand-in for the native side behind the bridge table, shared by
// the page's unit tests (vitest) and its Chromium tests (the harness bundles this file and runs
// it in Node, where it keeps its state across page loads). Every operation of the bridge table
// answers as the shell's invoke does: { ok: value } or { err: the error value }. A test sets the
// fields before the page starts, or replaces a handler (`on_<operation>`) in a subclass.
import type {
  AiKind,
  BridgeTable,
  ByteSource,
  CostRecord,
  LoadedCosts,
  LoadedDicts,
  LoadedMisreads,
  OpenedParts,
  OpenedText,
  Misread,
  RelayRequest,
  RelayResponse,
  Settings,
  WordDict,
} from '../core/base/bridge-types';
import { makeIpcBridge } from '../shell/bridge';
import { toBase64 } from '../core/base/base64';
import { gatherBytes, joinBytes } from '../core/base/byte-pieces';

export type Answer = { ok: unknown } | { err: unknown };
export type Operation = keyof BridgeTable;

/** The bridge table's operations in its own order, read from the table itself. */
export const bridgeOperations = Object.keys(makeIpcBridge(() => Promise.resolve(null))) as Operation[];

export const defaultSettings: Settings = {
  api_url: 'https://api.sorumika.example',
  voicevox_url: 'http://127.0.0.1:50021',
  dictionary: 'modern',
  mecab_path: '/usr/bin/mecab',
  unidic_dir: null,
  script: null,
};

export const twoSpeakers = [
  { name: '四国めたん', speaker_uuid: 'a', styles: [{ name: 'ノーマル', id: 2 }, { name: 'あまあま', id: 0 }] },
  { name: 'ずんだもん', speaker_uuid: 'b', styles: [{ name: 'ノーマル', id: 3 }] },
];

export const readyAll = {
  ok: true,
  zel_configured: true,
  zel_key: { status: 'ok' },
  claude_configured: true,
  claude_key: { status: 'ok' },
  feedback_configured: true,
};

/** A relay answer with a JSON body (or a text body as it is). */
export function relayAnswer(status: number, body: unknown, contentType: string | null = 'application/json'): RelayResponse {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return { status, content_type: contentType, body_base64: toBase64(new TextEncoder().encode(text)) };
}

type Handler = (...args: never[]) => Answer | Promise<Answer>;

/** `bytes` as one gzip stream, as the native side sends a part. */
export async function gzip(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new CompressionStream('gzip');
  const writer = stream.writable.getWriter();
  void writer.write(bytes.slice()).then(() => writer.close());
  const pieces: Uint8Array[] = [];
  for (const reader = stream.readable.getReader(); ; ) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(value);
  }
  return joinBytes(pieces);
}

/**
 * The native side's open of the open button over files held in memory: a project (a name
 * ending in ".json") is kept and handed out in parts of `partBytes`, each compressed, the last
 * open replacing the one before; a part from the size on is empty and lets the file go.
 */
export class PartFiles {
  private kept: { id: string; bytes: Uint8Array } | null = null;
  private opens = 0;

  constructor(readonly partBytes = 8 * 1024 * 1024) {}

  open(file: OpenedText | null): OpenedText | OpenedParts | null {
    if (file === null || !file.name.endsWith('.json')) return file;
    return this.openBytes(file.name, new TextEncoder().encode(file.text));
  }

  /** A project of these bytes, whatever they are (not UTF-8, say). */
  openBytes(name: string, bytes: Uint8Array): OpenedParts {
    this.kept = { id: `parts-${++this.opens}`, bytes };
    return { name, parts: { id: this.kept.id, size: bytes.length, part_size: this.partBytes } };
  }

  async read(id: string, at: number): Promise<Answer> {
    if (this.kept === null || this.kept.id !== id) return { err: 'このファイルはもう開いていません。もう一度開いてください' };
    const { bytes } = this.kept;
    if (at >= bytes.length) {
      this.kept = null;
      return { ok: new Uint8Array(0) };
    }
    return { ok: await gzip(bytes.subarray(at, at + this.partBytes)) };
  }
}

/** A healthy native side with a stored token, the stand-in service and a two-speaker engine. */
export class FakeNative {
  settings: Settings = { ...defaultSettings };
  /** Set to refuse the next settings saves with this text. */
  refuseSettings: string | null = null;
  costs: LoadedCosts = { records: [], broken: false };
  misreads: LoadedMisreads = { records: [], broken: false };
  dicts: LoadedDicts = { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }], broken: false };
  /** true or false, or { err } for a failing secret store. */
  token: boolean | { err: unknown } = true;
  /** Relay answers by path: a RelayResponse, or { err: RelayError }. */
  routes: Record<string, RelayResponse | { err: unknown }> = {
    '/readyz': relayAnswer(200, readyAll),
    '/speakers': relayAnswer(200, twoSpeakers),
  };
  /** null when the local analyzer can run, else the error text. */
  localProblem: string | null = null;
  latest: unknown = null;
  /** Set to fail the next saves of the cost ledger with this text. */
  costsSetError: string | null = null;
  /** The stored OpenAI key (the real side keeps it in the keyring and never hands it back). */
  aiKey: string | null = null;
  /** Answers `aiRequest`; by default there is no key to ask with. */
  aiAnswer: (kind: AiKind, body: string | null) => Answer | Promise<Answer> = () => ({
    err: { kind: 'no_ai_key', message: 'the OpenAI key is not set' },
  });
  /** Texts written by `saveText` (and `saveBytes`, read as UTF-8); `saveTextAnswer` false stands for a cancelled dialog. */
  savedTexts: { name: string; text: string }[] = [];
  saveTextAnswer = true;
  /** The answers of the folder dialog, one per call: a path, null (cancelled) or { err }. */
  folders: (string | null | { err: unknown })[] = [];
  /** The answers of the open-text dialog, one per call: a file, or null (cancelled). */
  openedTexts: (OpenedText | null)[] = [];
  /** Projects opened by `openDocument`, read in parts. */
  parts = new PartFiles();
  /** Operations whose calls fail with the given error value. */
  failing: Partial<Record<Operation, unknown>> = {};
  calls: { name: Operation; args: unknown[] }[] = [];

  callsOf(name: Operation) {
    return this.calls.filter((call) => call.name === name);
  }

  async call(name: Operation, args: unknown[]): Promise<Answer> {
    this.calls.push({ name, args });
    if (name in this.failing) return { err: this.failing[name] };
    const handler = (this as unknown as Record<string, Handler | undefined>)[`on_${name}`];
    if (!handler) return { err: `no stand-in for ${name}` };
    return handler.apply(this, args as never[]);
  }

  /** The bridge table over this stand-in: page-side arguments in, page-side answers out. */
  bridge(): BridgeTable {
    return Object.fromEntries(
      bridgeOperations.map((name) => [
        name,
        async (...args: unknown[]) => {
          const answer = await this.call(name, args);
          if ('err' in answer) throw answer.err;
          return answer.ok;
        },
      ]),
    ) as unknown as BridgeTable;
  }

  on_settingsGet(): Answer {
    return { ok: this.settings };
  }
  on_settingsSet(settings: Settings): Answer {
    if (this.refuseSettings !== null) return { err: this.refuseSettings };
    this.settings = settings;
    return { ok: settings };
  }
  on_costsGet(): Answer {
    return { ok: this.costs };
  }
  on_costsSet(records: CostRecord[]): Answer {
    if (this.costsSetError !== null) return { err: this.costsSetError };
    this.costs = { records, broken: false };
    return { ok: records };
  }
  on_misreadsGet(): Answer {
    return { ok: this.misreads };
  }
  /** Stores the log whole and answers it as read back (a copy); `failing.misreadsSet` refuses. */
  on_misreadsSet(records: Misread[]): Answer {
    this.misreads = { records: structuredClone(records), broken: false };
    return { ok: structuredClone(records) };
  }
  on_userdictGet(): Answer {
    return { ok: this.dicts };
  }
  /** Stores the list whole and answers it as read back (a copy); `failing.userdictSet` refuses. */
  on_userdictSet(dicts: WordDict[]): Answer {
    this.dicts = { dicts: structuredClone(dicts), broken: false };
    return { ok: structuredClone(dicts) };
  }
  on_tokenStatus(): Answer {
    return typeof this.token === 'boolean' ? { ok: this.token } : this.token;
  }
  on_tokenClear(): Answer {
    this.token = false;
    return { ok: null };
  }
  on_http(req: RelayRequest): Answer {
    const answer = this.routes[req.path];
    if (!answer) return { err: { kind: 'forbidden', message: `${req.method} ${req.path} is not allowed` } };
    return 'err' in answer ? answer : { ok: answer };
  }
  on_aiKeyStatus(): Answer {
    return { ok: this.aiKey !== null };
  }
  /** Trims and tests the key's form as the native side does. */
  on_aiKeySet(key: string): Answer {
    const trimmed = key.trim();
    if (!trimmed.startsWith('sk-')) {
      return { err: 'OpenAI の鍵は sk- で始まります。OpenAI のダッシュボードの API keys からコピーし直してください' };
    }
    this.aiKey = trimmed;
    return { ok: null };
  }
  on_aiKeyClear(): Answer {
    this.aiKey = null;
    return { ok: null };
  }
  on_aiRequest(kind: AiKind, body: string | null): Answer | Promise<Answer> {
    return this.aiAnswer(kind, body);
  }
  on_saveText(name: string, text: string): Answer {
    if (!this.saveTextAnswer) return { ok: false };
    this.savedTexts.push({ name, text });
    return { ok: true };
  }
  async on_saveBytes(name: string, bytes: ByteSource): Promise<Answer> {
    return this.on_saveText(name, new TextDecoder().decode(await gatherBytes(bytes)));
  }
  on_localCheck(): Answer {
    return this.localProblem === null ? { ok: null } : { err: this.localProblem };
  }
  on_latestRelease(): Answer {
    return { ok: this.latest };
  }
  on_openPage(): Answer {
    return { ok: true };
  }
  on_openText(): Answer {
    return { ok: this.openedTexts.shift() ?? null };
  }
  on_openDocument(): Answer {
    return { ok: this.parts.open(this.openedTexts.shift() ?? null) };
  }
  on_readPart(id: string, at: number): Promise<Answer> {
    return this.parts.read(id, at);
  }
  on_pickFolder(): Answer {
    const next = this.folders.shift() ?? null;
    return typeof next === 'object' && next !== null ? next : { ok: next };
  }
}
