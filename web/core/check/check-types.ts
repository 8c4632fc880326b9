// Records of a reading check as the page holds them. Offsets count UTF-16 code units of the
// editor text, `begin` inclusive and `end` exclusive; inside a request and its answer they count
// from the chunk's start.
import type { UserEntry } from '../base/bridge-types';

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

/** How the service settled a site, when it did. */
export interface SiteResolution {
  reading: string;
  source: string;
  rule_id: string | null;
}

export interface ReadingSite extends Span {
  site_id: string;
  entry_id: string;
  surface: string;
  /** Indexes into the token list of the chunk's own answer (not renumbered by a merge). */
  token_indexes: number[];
  split_across_tokens: boolean;
  inside_longer_token: boolean;
  candidates: SiteCandidate[];
  tokenizer_reading: string;
  resolution: SiteResolution | null;
  snippet: string | null;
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

/** One user fix inside one chunk, as the service takes it. */
export interface SpanOverride extends Span {
  surface: string;
  reading: string;
  scope: 'span';
}

/** Options of "/v1/normalize" and "/v1/estimate", keys in the order the page writes them. */
export interface NormalizeOptions {
  domain?: string;
  mode: 'fast' | 'standard' | 'careful' | 'max';
  llm?: 'client';
  auto_depth?: 0 | 1 | 2;
  user_entries?: UserEntry[];
  outputs?: string[];
  overrides?: SpanOverride[];
}

export interface NormalizeMeta {
  degraded: boolean;
  warnings: string[];
  mode?: string;
  homograph_dict_version?: string;
  tokenizer_version?: string;
  escalations?: number;
  escalation_input_tokens?: number;
  escalation_output_tokens?: number;
  zel_calls?: number;
  escalation_cost_usd?: number | null;
  credits_charged?: number;
  credits_left?: number;
}

export interface LlmRequestSite extends Span {
  site_id: string;
  surface: string;
  candidates: { key: string; reading: string; description: string }[];
  copies: string[];
}

/** A paragraph whose doubtful words the user's own key is to answer; spans within the paragraph. */
export interface LlmRequest {
  paragraph: string;
  domain?: string;
  sites: LlmRequestSite[];
}

export interface NormalizeOutputs {
  tokens?: AnalysisToken[];
  kana?: string;
  voicevox?: { text_for_audio_query: string };
  [name: string]: unknown;
}

/** The answer of "/v1/normalize" for one chunk; offsets relative to the chunk. */
export interface NormalizeResponse {
  decisions: ReadingDecision[];
  sites: ReadingSite[];
  outputs: NormalizeOutputs;
  llm_requests?: LlmRequest[];
  meta: NormalizeMeta;
}

/** The two service operations a check run sends; the page's `ServiceClient` has them. */
export interface NormalizeClient {
  normalize<T = unknown>(text: string, options?: object): Promise<T>;
  estimate<T = unknown>(text: string, options?: object): Promise<T>;
}

export interface CheckChunk {
  /** The chunk's start in the whole text. */
  offset: number;
  /** The chunk's answer as received, offsets unshifted. */
  response: NormalizeResponse;
}

export interface ZelEstimate {
  sites: number;
  calls: number;
}

export interface ClaudeEstimate {
  model: string;
  sites_max: number;
  sites_expected: number;
  calls_max: number;
  output_tokens_expected: number;
  output_tokens_max: number;
  input_tokens_max: number | null;
  input_tokens_expected: number | null;
  cost_expected_usd: number | null;
  cost_max_usd: number | null;
  output_basis: 'records' | 'default';
}

export interface ClientLlmEstimate {
  sites_max: number;
  sites_expected: number;
  calls_max: number;
  requests: LlmRequest[];
}

/** The answer of "/v1/estimate", and the sum of several. */
export interface EstimateResponse {
  mode: string;
  sites: number;
  without_ai: number;
  cached: number;
  zel: ZelEstimate | null;
  claude: ClaudeEstimate | null;
  client_llm?: ClientLlmEstimate;
  warnings: string[];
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
  /** The analyzer's reading. */
  tokenizer: string;
  /** The engine's readings as hiragana spellings, without the analyzer's; may be empty. */
  voicevox: string[];
}

/** A site or word pick as the panels see it; `d` is the decision, none for a plain word. */
export interface PickedWord extends Span {
  surface: string;
  reading: string;
  d?: ReadingDecision;
}

/** The reading a span has now and where it came from (both empty when nothing covers it). */
export interface CurrentReading {
  reading: string;
  source: string;
}

/** How a reading was changed: the panel that recorded the correction. */
export type CorrectionHow = 'fix' | 'local' | 'learn' | 'range' | 'proofread';
