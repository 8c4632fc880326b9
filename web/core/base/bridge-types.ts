// The page's one table of native operations and the records that cross the IPC boundary.
// Records keep the native side's snake_case keys; bytes on the page are Uint8Array.

export type RelayTarget = 'sorumika' | 'voicevox';
export type RelayMethod = 'GET' | 'POST';

export interface RelayRequest {
  target: RelayTarget;
  method: RelayMethod;
  path: string;
  query: [string, string][];
  body?: string | null;
}

export interface RelayResponse {
  status: number;
  content_type: string | null;
  body_base64: string;
}

export type RelayErrorKind = 'bad_request' | 'forbidden' | 'no_token' | 'no_ai_key' | 'timeout' | 'network';

export interface RelayError {
  kind: RelayErrorKind;
  message: string;
}

export type AiKind = 'respond' | 'count' | 'check';

export interface AccountReply {
  status: number;
  error: string | null;
  new_user: boolean;
}

export interface BillingReply {
  status: number;
  error: string | null;
  opened: boolean;
}

export interface LatestRelease {
  version: string;
  date: string;
  notes: string;
}

export type DictionaryChoice = 'modern' | 'kindai_bungo';

export interface VoiceQuery {
  speedScale?: number;
  pitchScale?: number;
  intonationScale?: number;
  volumeScale?: number;
}

export interface CastEntry {
  name: string;
  speaker: number | null;
  query: VoiceQuery;
}

export type Unnamed = 'narrator' | 'previous';

export interface Gaps {
  same: number;
  change: number;
  blank: number;
}

export interface ScriptDefaults {
  cast: CastEntry[];
  unnamed: Unnamed;
  gaps: Gaps;
}

export interface Settings {
  api_url: string;
  voicevox_url: string;
  dictionary: DictionaryChoice;
  mecab_path: string;
  unidic_dir: string | null;
  script: ScriptDefaults | null;
}

export interface UserEntry {
  surface: string;
  candidates?: string[];
  fixed?: string;
}

export interface WordDict {
  id: string;
  name: string;
  entries: UserEntry[];
}

export interface Misread {
  at: string;
  sentence: string;
  begin: number;
  end: number;
  surface: string;
  wrong: string;
  right: string;
  how: string;
  mode: string;
  depth: number;
  dictionary: string;
  source: string;
}

export type CostKind = 'check' | 'synth' | 'range' | 'proofread' | 'carried';

export interface CostRecord {
  at: string;
  kind: CostKind;
  file: string;
  mode: string;
  claude_calls: number;
  input_tokens: number;
  cache_read_tokens: number;
  output_tokens: number;
  usd: number | null;
  estimate_usd: number | null;
  estimate_max_usd: number | null;
  zel_questions: number;
}

export interface LoadedDicts {
  dicts: WordDict[];
  broken: boolean;
  /** With `broken`: the name the file was set aside under. */
  broken_copy?: string;
  /** The configuration folder could not be read, or the file could not be moved aside. */
  folder_unusable?: boolean;
}

export interface LoadedMisreads {
  records: Misread[];
  broken: boolean;
  /** With `broken`: the name the file was set aside under. */
  broken_copy?: string;
  /** The configuration folder could not be read, or the file could not be moved aside. */
  folder_unusable?: boolean;
}

export interface LoadedCosts {
  records: CostRecord[];
  broken: boolean;
  /** With `broken`: the name the file was set aside under. */
  broken_copy?: string;
  /** The configuration folder could not be read, or the file could not be moved aside. */
  folder_unusable?: boolean;
}

export interface LocalToken {
  surface: string;
  pron: string | null;
  form: string | null;
  pos: string;
  begin: number;
  end: number;
}

/** What `openText` gives the page: the file's name and its text, already decoded. */
export interface OpenedText {
  name: string;
  text: string;
}

/** A project that the open left on the native side, to be read a part at a time: every part is `part_size` bytes long but the last. */
export interface OpenedParts {
  name: string;
  parts: { id: string; size: number; part_size: number };
}

/** A page-side file for `saveFiles`. */
export interface NamedFile {
  name: string;
  bytes: Uint8Array;
}

export interface FileSize {
  name: string;
  size: number;
}

/** The chapter folder that `chaptersOpenFolder` chose. */
export interface Existing {
  folder: string;
  csv: string;
  files: FileSize[];
}

export type OpenPageKey = 'voicevox' | 'download';

/**
 * The 35 native operations, in the order of the table. Each returns a promise; the five network
 * operations (`http`, `aiRequest`, `accountRequestCode`, `accountLogin`, `billingOpen`) reject with
 * a `RelayError`, every other one with a text.
 */
/** Bytes as one array, or as pieces the page is still writing (a project saved as it is written). */
export type ByteSource = Uint8Array | AsyncIterable<Uint8Array>;

export interface BridgeTable {
  http(req: RelayRequest): Promise<RelayResponse>;
  tokenSet(token: string): Promise<null>;
  tokenClear(): Promise<null>;
  tokenStatus(): Promise<boolean>;
  aiKeySet(key: string): Promise<null>;
  aiKeyClear(): Promise<null>;
  aiKeyStatus(): Promise<boolean>;
  aiRequest(kind: AiKind, body?: string | null): Promise<RelayResponse>;
  accountRequestCode(email: string): Promise<AccountReply>;
  accountLogin(email: string, code: string, device: string): Promise<AccountReply>;
  billingOpen(item: string | null): Promise<BillingReply>;
  openPage(page: OpenPageKey): Promise<boolean>;
  latestRelease(): Promise<LatestRelease | null>;
  settingsGet(): Promise<Settings>;
  settingsSet(settings: Settings): Promise<Settings>;
  userdictGet(): Promise<LoadedDicts>;
  userdictSet(dicts: WordDict[]): Promise<WordDict[]>;
  openText(): Promise<OpenedText | null>;
  /** The open button's open: a manuscript's text, or a project (".json") to read in parts. */
  openDocument(): Promise<OpenedText | OpenedParts | null>;
  /**
   * Up to `part_size` bytes of the opened project from `at` on, compressed as one gzip stream
   * (base/gunzip.ts); from its size on, nothing, and the file is let go.
   */
  readPart(id: string, at: number): Promise<Uint8Array>;
  saveText(name: string, text: string): Promise<boolean>;
  /** Saved through the save dialog; pieces still being written are saved as they come. */
  saveBytes(name: string, bytes: ByteSource): Promise<boolean>;
  chaptersNewFolder(folder: string): Promise<string | null>;
  chaptersOpenFolder(): Promise<Existing | null>;
  chaptersWrite(name: string, bytes: Uint8Array): Promise<null>;
  chaptersRead(name: string): Promise<Uint8Array>;
  chaptersConcat(names: string[]): Promise<null>;
  /** The page-origin address a chapter WAV plays from, without its bytes passing through the page. */
  chaptersListen(name: string): Promise<string>;
  saveFiles(folder: string, files: NamedFile[]): Promise<string | null>;
  misreadsGet(): Promise<LoadedMisreads>;
  misreadsSet(records: Misread[]): Promise<Misread[]>;
  costsGet(): Promise<LoadedCosts>;
  costsSet(records: CostRecord[]): Promise<CostRecord[]>;
  analyzeLocal(text: string): Promise<LocalToken[]>;
  localCheck(): Promise<null>;
  pickFolder(): Promise<string | null>;
}
