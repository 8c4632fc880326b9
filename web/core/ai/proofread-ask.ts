// The two roads of one proofreading question (the user's own OpenAI key, or the reading
// service) and the one answer record both give. The service's answer is read defensively: its
// issues take the same checks as the own key's, and anything malformed counts as unusable.
import { askOpenAi, type AskAi, type OwnAiAnswer } from './own-openai';
import { dropReasons, proofreadBody, proofreadIssues, validateIssues, type DroppedCounts, type ProofIssue, type ProofQuestion, type ProofWord, type ValidatedIssues } from './proofread-task';

/** Output tokens a proofread answer is expected to take. */
export const proofreadOutputTokens = 600;

/** Tokens and dollars of an answer that was paid for. */
export interface ProofSpent {
  input_tokens: number;
  cache_write_tokens: number;
  cache_read_tokens: number;
  output_tokens: number;
  cost_usd: number | null;
}

export type ProofAnswer =
  | { status: 'would_ask'; input_tokens: number | null; cost_expected_usd: number | null; cost_max_usd: number | null }
  | ({ status: 'ok'; issues: ProofIssue[]; dropped: DroppedCounts } & ProofSpent)
  | { status: 'not_configured' }
  | { status: 'key_rejected' }
  | { status: 'rate_limited' }
  /** A paid answer that could not be used keeps what it spent. */
  | ({ status: 'error'; kind: string } & Partial<ProofSpent>);

/** One paragraph to OpenAI with the user's key; never rejects. */
export function proofreadOpenAi(
  paragraph: ProofQuestion,
  model: string,
  ask: AskAi,
  dryRun: boolean,
): Promise<OwnAiAnswer<ValidatedIssues>> {
  return askOpenAi(proofreadBody(model, paragraph), model, ask, dryRun, proofreadOutputTokens, (value) =>
    proofreadIssues(value, paragraph.text, paragraph.readings),
  );
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0);
const dollars = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null);

/**
 * The service's issues through the own key's checks: each must start and end on a word
 * boundary of the paragraph; those that fail, and the service's own drop counts, are unusable.
 */
export function serviceIssues(raw: unknown, dropped: unknown, text: string, words: readonly ProofWord[]): ValidatedIssues {
  const list = Array.isArray(raw) ? raw : [];
  const starts = new Map(words.map((w, i) => [w.begin, i + 1]));
  const ends = new Map(words.map((w, i) => [w.end, i + 1]));
  const asked = list.map((issue) => {
    if (!isObject(issue)) return issue;
    const from = Number.isInteger(issue.begin) ? (starts.get(issue.begin as number) ?? 0) : 0.5;
    const to = Number.isInteger(issue.end) ? (ends.get(issue.end as number) ?? 0) : 0.5;
    return { from, to, reading: issue.suggested, kind: issue.kind, note: issue.note };
  });
  const checked = validateIssues(asked, text, words);
  if (isObject(dropped)) {
    for (const reason of dropReasons) {
      const n = Math.floor(count(dropped[reason]));
      if (n > 0) checked.dropped[reason] = (checked.dropped[reason] ?? 0) + n;
    }
  }
  return checked;
}

/** The service's JSON answer as the run reads it. */
export function readServiceAnswer(value: unknown, text: string, words: readonly ProofWord[]): ProofAnswer {
  if (!isObject(value)) return { status: 'error', kind: 'shape' };
  switch (value.status) {
    case 'would_ask':
      return {
        status: 'would_ask',
        input_tokens: typeof value.input_tokens === 'number' && Number.isFinite(value.input_tokens) ? value.input_tokens : null,
        cost_expected_usd: dollars(value.cost_expected_usd),
        cost_max_usd: dollars(value.cost_max_usd),
      };
    case 'ok':
      return {
        status: 'ok',
        input_tokens: count(value.input_tokens),
        cache_write_tokens: count(value.cache_write_tokens),
        cache_read_tokens: count(value.cache_read_tokens),
        output_tokens: count(value.output_tokens),
        cost_usd: dollars(value.cost_usd),
        ...serviceIssues(value.issues, value.dropped, text, words),
      };
    case 'not_configured':
    case 'key_rejected':
    case 'rate_limited':
      return { status: value.status };
    default:
      return { status: 'error', kind: typeof value.kind === 'string' ? value.kind : 'shape' };
  }
}
