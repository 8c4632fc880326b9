// The records that cross the bridge, as the native commands write and read them.

export interface RelayRequest {
  target: 'sorumika' | 'voicevox';
  method: string;
  path: string;
  query?: [string, string][];
  body?: string | null;
}

export interface RelayResponse {
  status: number;
  content_type: string | null;
  body_base64: string;
}

export interface RelayError {
  kind: 'bad_request' | 'forbidden' | 'no_token' | 'no_ai_key' | 'timeout' | 'network';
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

export interface VoiceQuery {
  speedScale?: number | null;
  pitchScale?: number | null;
  intonationScale?: number | null;
  volumeScale?: number | null;
}

export interface CastEntry {
  name: string;
  speaker?: number | null;
  query?: VoiceQuery;
}

export interface ScriptDefaults {
  cast: CastEntry[];
  unnamed?: unknown;
  gaps: unknown;
}

export interface Settings {
  api_url: string;
  voicevox_url: string;
  dictionary: 'modern' | 'kindai_bungo';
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

export interface CostRecord {
  at: string;
  kind: 'check' | 'synth' | 'range' | 'proofread' | 'carried';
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

export interface LocalToken {
  surface: string;
  pron: string | null;
  form: string | null;
  pos: string;
  begin: number;
  end: number;
}

/** The answer of a get command of a list file: the list and whether a broken file was set aside. */
export type Loaded<K extends string, T> = { [key in K]: T[] } & { broken: boolean };

export interface FileSize {
  name: string;
  size: number;
}

/** The answer of chaptersOpenFolder. */
export interface Existing {
  folder: string;
  csv: string;
  files: FileSize[];
}

/** The answer of file_open_text: exactly one of text and legacy_base64 is a string. */
export interface Opened {
  name: string;
  text: string | null;
  legacy_base64: string | null;
}

/** What openText gives the page. */
export interface OpenedText {
  name: string;
  text: string;
}

/** A page-side file for saveFiles. */
export interface NamedFile {
  name: string;
  bytes: Uint8Array;
}
