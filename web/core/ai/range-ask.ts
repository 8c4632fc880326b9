// Range asks without the page: the own-key question, the service's answer shapes, the estimate
// line, the questions before spending, and what the answers turn into (choices, notes, cost runs).
import { estimatingText, type CostRun, type PendingEstimate } from './cost-accounting';
import { estimateLine, formatCount, formatUsd, overLimit, overLimitQuestion, rangeEstimateSummary, rangeNotes } from './cost-texts';
import { askOpenAi, type AskAi, type OwnAiAnswer } from './own-openai';
import { rangeBody, rangeReading } from './range-task';
import { ownOpenAiName, upperAiName } from '../base/labels';
import { unsureNote } from '../check/picked-texts';
import { isReading } from '../check/kana';
import { badReadingText, learnCancelledText, learnFixedText, learningText } from '../dict/page-texts';

/** Output tokens a range answer is expected to take. */
export const rangeOutputTokens = 40;

export interface RangeAsk {
  text: string;
  begin: number;
  end: number;
  domain?: string;
}

export type OwnRangeAnswer = OwnAiAnswer<{ reading: string | null }>;

export function askRangeOpenAi(question: RangeAsk, model: string, ask: AskAi, dryRun: boolean): Promise<OwnRangeAnswer> {
  const { text, begin, end, domain } = question;
  const asked = { paragraph: text, begin, end, ...(domain !== undefined ? { domain } : {}) };
  return askOpenAi(rangeBody(model, asked), model, ask, dryRun, rangeOutputTokens, (value) => ({ reading: rangeReading(value) }));
}

export interface RangeZelAnswer {
  status: string;
  reading?: string | null;
  probabilities?: Record<string, number> | null;
  margin?: number | null;
  source?: string;
  candidates?: unknown[];
  cached?: boolean;
  kind?: string;
}

export interface RangeUpperAnswer {
  status: string;
  reading?: string | null;
  source?: string;
  cached?: boolean;
  input_tokens?: number | null;
  output_tokens?: number | null;
  output_tokens_expected?: number | null;
  output_tokens_max?: number | null;
  cost_usd?: number | null;
  cost_expected_usd?: number | null;
  cost_max_usd?: number | null;
  kind?: string;
}

/** The service's answer to "/v1/range" (a dry run or the real question). */
export interface RangeResponse {
  surface?: string;
  zel: RangeZelAnswer | null;
  claude: RangeUpperAnswer | null;
}

/** Who is asked: the service's parties in the order it wants them, and the own key. */
export interface RangeParties {
  service: ('zel' | 'claude')[];
  own: boolean;
}

export function rangeParties(ownKey: boolean, zelTicked: boolean, secondTicked: boolean): RangeParties {
  const service: ('zel' | 'claude')[] = [];
  if (zelTicked) service.push('zel');
  if (secondTicked && !ownKey) service.push('claude');
  return { service, own: ownKey && secondTicked };
}

export const askedNothing = (parties: RangeParties) => parties.service.length === 0 && !parties.own;

/** The name of the second party. */
export const secondName = (ownKey: boolean) => (ownKey ? ownOpenAiName : 'AI');

export const rangeTexts = {
  heading: (surface: string, line: number) => `選んだ範囲: ${surface}（${line} 行目）`,
  ownHint: '読みを知っているなら、AI に聞かずに入れて覚えられます（何も送らず、費用もかかりません）。',
  ownPlaceholder: '自分で入力する読み（ひらがな）',
  learnButton: learnFixedText,
  learning: learningText,
  askHint: (name: string) =>
    `解析器（UniDic）の区切りと読みを使わずに、Zel（読みの候補を組み立てて選ばせる）と ${name}（候補なしで読ませる）に聞きます。` +
    '答えを見て、覚える読みを決めてください。送るのはこの範囲を含む行だけです。',
  askButton: 'AI に聞く',
  asking: 'AI に聞いています…',
  chooseParty: (name: string) => `Zel か ${name} を選んでください`,
  estimating: estimatingText,
  declined: 'やめました（何も送っていません）',
  noEstimate: '見積もりが取れていません。',
  readingPlaceholder: '覚える読み（ひらがな）',
  candidatesButton: '候補として覚える',
  candidatesLearnt: (surface: string, reading: string) => `候補として覚えました（${surface}。いまの読み ${reading}。原稿ごとに Zel が選びます）`,
  badReading: badReadingText,
  cancelled: learnCancelledText,
  asked: '聞きました',
} as const;

const ownNoEstimate = 'あなたの OpenAI: 見積もれない';

/** The own key's part of the estimate line. */
export function ownRangeSummary(own: OwnRangeAnswer): string {
  if (own.status === 'would_ask') {
    const input = own.input_tokens === null ? '不明' : formatCount(own.input_tokens);
    return `あなたの OpenAI: 入力 ${input} トークン・費用 目安 ${formatUsd(own.cost_expected_usd)}（上限 ${formatUsd(own.cost_max_usd)}）`;
  }
  if (own.status === 'key_rejected') return 'あなたの OpenAI: 鍵が使えない';
  return ownNoEstimate;
}

export function rangeEstimateLine(service: RangeResponse | null, own: OwnRangeAnswer | null): string {
  const parts = [service ? rangeEstimateSummary(service) : '', own ? ownRangeSummary(own) : ''].filter((p) => p !== '');
  return estimateLine(parts.join(' / '));
}

/** The question before asking the own key, or null when its estimate is within the limit. */
export function ownKeyQuestion(estimate: OwnRangeAnswer | null, limit: number): string | null {
  if (estimate?.status === 'would_ask' && !overLimit(estimate.cost_max_usd, limit)) return null;
  const part = estimate ? ownRangeSummary(estimate) : ownNoEstimate;
  return overLimitQuestion(estimateLine(part), limit, true);
}

/** The question before asking the service's upper AI, or null when none is needed. */
export function upperQuestion(estimate: RangeResponse | null, limit: number): string | null {
  if (estimate === null) return overLimitQuestion(rangeTexts.noEstimate, limit, false);
  const upper = estimate.claude;
  if (upper?.status !== 'would_ask' || upper.cached === true) return null;
  if (!overLimit(upper.cost_max_usd ?? null, limit)) return null;
  return overLimitQuestion(estimateLine(rangeEstimateSummary(estimate)), limit, false);
}

/**
 * The estimate the ask's cost record carries: the own key's when it is asked (the service then
 * answers Zel only), else the upper AI's.
 */
export function rangePending(parties: RangeParties, service: RangeResponse | null, own: OwnRangeAnswer | null): PendingEstimate | null {
  if (parties.own) return own?.status === 'would_ask' ? { expected: own.cost_expected_usd, max: own.cost_max_usd } : null;
  const upper = service?.claude;
  return upper?.status === 'would_ask' ? { expected: upper.cost_expected_usd ?? null, max: upper.cost_max_usd ?? null } : null;
}

export interface RangeChoice {
  who: string;
  reading: string;
  label: string;
}

export interface RangeAnswerView {
  choices: RangeChoice[];
  notes: string[];
  /** One cost record each, in this order. */
  runs: CostRun[];
  /** The service's key of the upper AI was refused. */
  upperKeyRejected: boolean;
  /** Zel's candidates for "候補として覚える" (the first eight), or null without the button. */
  zelCandidates: string[] | null;
}

const maxCandidates = 8;
const count = (n: number | null | undefined) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);
const spentInfo = (input: number, output: number, cost: number | null) =>
  `入力 ${input}・出力 ${output} トークン・${formatUsd(cost)}`;

export function rangeAnswerView(service: RangeResponse, own: OwnRangeAnswer | null): RangeAnswerView {
  const view: RangeAnswerView = { choices: [], notes: [], runs: [], upperKeyRejected: false, zelCandidates: null };
  const choose = (who: string, reading: string, info: string) => view.choices.push({ who, reading, label: ` ${who}: ${reading}（${info}）` });

  const zel = service.zel;
  const zelAsked = zel?.status === 'ok' && zel.source === 'zel';
  if (zel) {
    if (zel.status === 'ok' && typeof zel.reading === 'string' && zel.reading !== '') {
      const p = zel.probabilities?.[zel.reading];
      let info = `確率 ${typeof p === 'number' && Number.isFinite(p) ? p.toFixed(2) : '?'}`;
      if (typeof zel.margin === 'number' && zel.margin < 0.7) info += unsureNote;
      if (zel.source === 'cache') info += '・キャッシュ';
      choose('Zel', zel.reading, info);
    } else if (zel.status === 'ok') view.notes.push('Zel: 候補から決められなかった');
    else if (zel.status === 'cut_token') view.notes.push('Zel: 範囲が語の途中で切れているので候補を作れない（語の切れ目で選び直すか、上位の AI に聞く）');
    else if (zel.status === 'no_readings') view.notes.push(rangeNotes.zelNoReadings);
    else if (zel.status === 'not_configured') view.notes.push(rangeNotes.zelNone);
    else if (zel.status === 'error') view.notes.push(`Zel: 答えが得られなかった（${zel.kind ?? ''}）`);
    // Only what a dictionary entry may hold: readings (hiragana, up to 32), each once.
    const answered = zel.status === 'ok' ? (zel.candidates ?? []).filter((c): c is string => typeof c === 'string' && isReading(c)) : [];
    const candidates = [...new Set(answered)];
    if (candidates.length >= 2) view.zelCandidates = candidates.slice(0, maxCandidates);
  }

  const upper = service.claude;
  if (upper) {
    if (upper.status === 'ok') {
      const input = count(upper.input_tokens);
      const output = count(upper.output_tokens);
      const cost = upper.cost_usd ?? null;
      if (upper.source === 'claude') view.runs.push({ calls: 1, input, cacheRead: 0, output, cost, zel: zelAsked ? 1 : 0 });
      const info = upper.source === 'cache' ? 'キャッシュ・費用 0' : spentInfo(input, output, cost);
      if (typeof upper.reading === 'string' && upper.reading !== '') choose(upperAiName, upper.reading, info);
      else view.notes.push(`上位の AI: 決められなかった（${info}）`);
    } else if (upper.status === 'key_rejected') {
      view.notes.push(rangeNotes.upperKeyRejected);
      view.upperKeyRejected = true;
    } else if (upper.status === 'not_configured') view.notes.push(rangeNotes.upperNone);
    else if (upper.status === 'error') view.notes.push(`上位の AI: 答えが得られなかった（${upper.kind ?? ''}）`);
  }

  if (own) {
    if (own.status === 'ok' || own.status === 'error') {
      // An answer that could not be used was still paid for: it is recorded like a good one.
      // The whole input: fresh tokens, those written to OpenAI's prompt cache and those read from it.
      const input = count(own.input_tokens) + count(own.cache_write_tokens) + count(own.cache_read_tokens);
      const output = count(own.output_tokens);
      const cost = own.cost_usd ?? null;
      if (own.status === 'ok' || input + output > 0)
        view.runs.push({ calls: 1, input, cacheRead: count(own.cache_read_tokens), output, cost, zel: 0, ai: 'openai' });
      const info = spentInfo(input, output, cost);
      if (own.status === 'error') view.notes.push(`あなたの OpenAI: 答えが得られなかった（${own.kind}）`);
      else if (own.reading !== null) choose(ownOpenAiName, own.reading, info);
      else view.notes.push(`あなたの OpenAI: 決められなかった（${info}）`);
    } else if (own.status === 'key_rejected') view.notes.push('あなたの OpenAI: 鍵が使えない（期限切れ・止められた・残高が無いなど）');
    else if (own.status === 'rate_limited') view.notes.push('あなたの OpenAI: 利用の上限に当たった（少し待ってから）');
  }
  return view;
}
