// Records of a reading check as the page holds them. Offsets count UTF-16 code units of the
// editor text, `begin` inclusive and `end` exclusive.

export interface Span {
  begin: number;
  end: number;
}

/** A reading fixed by the user or taken from manuscript ruby; pinned readings have the same shape. */
export interface ReadingFix extends Span {
  reading: string;
  from?: 'ruby';
}

export interface ReadingDecision extends Span {
  site_id: string;
  entry_id: string;
  surface: string;
  reading: string;
  source: string;
  confidence: number | null;
  probabilities: Record<string, number> | null;
  tokenizer_reading: string;
  changed_from_tokenizer: boolean;
  latency_ms: number | null;
}

export interface SiteCandidate {
  key: string;
  reading: string;
  description: string;
  style_key: string | null;
}

export interface ReadingSite extends Span {
  site_id: string;
  entry_id: string;
  surface: string;
  candidates: SiteCandidate[];
}

export interface AnalysisToken extends Span {
  index: number;
  surface: string;
  reading: string;
  reading_raw: string;
  pos: string[];
  dictionary_form: string;
  is_oov: boolean;
}

export interface CheckChunk {
  offset: number;
  response: unknown;
}

export interface CheckResult {
  chunks: CheckChunk[];
  decisions: ReadingDecision[];
  sites: ReadingSite[];
  tokens: AnalysisToken[];
  degraded: boolean;
  warnings: string[];
}

/** The picked thing in the reading view. */
export type Pick =
  | { kind: 'site'; i: number }
  | { kind: 'word'; j: number }
  | { kind: 'range'; begin: number; end: number }
  | { kind: 'sentence'; begin: number; end: number };

/** A word that the voice engine reads differently from the analyzer. */
export interface Suspect extends Span {
  surface: string;
  tokenizer: string;
  voicevox: string;
}
