// The cost page's numbers and words: dollar and token formats, the per-run limit, months and
// their totals, the estimate summaries and the CSV of the ledger. No I/O.
import type { CostKind, CostRecord } from '../base/bridge-types';
import type { EstimateResponse } from '../check/check-types';
import { csvField } from '../base/csv-field';
import { defaultLimitUsd } from './cost-ledger';
import { ownOpenAiName } from '../base/labels';
import type { LlmTokenCount } from './own-openai';

export const costLimitKey = 'sorumika.costLimitUsd';

/** The proofreading button, after which its costs are named. */
export const proofreadActionText = 'AI に校閲させる';

export const costKindLabels: Readonly<Record<CostKind, string>> = {
  check: '読みを確かめる',
  synth: '合成する',
  range: '範囲を AI に聞く',
  proofread: proofreadActionText,
  carried: '前からの分（2026-09-27 より前の今月の合計）',
};

export function formatUsd(usd: number | null): string {
  if (usd === null) return '不明';
  return `$${usd.toFixed(usd < 0.01 ? 4 : 2)}`;
}

/** Japanese digit grouping: a comma every three digits. */
export function formatCount(n: number | null): string {
  return n === null ? '不明' : n.toLocaleString('ja-JP');
}

export function parseCostLimit(text: string | null): number {
  if (text === null || text.trim() === '') return defaultLimitUsd;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : defaultLimitUsd;
}

/** An unknown cost is over any limit; a cost equal to the limit is within it. */
export function overLimit(cost: number | null, limit: number): boolean {
  return cost === null || cost > limit;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** Only the forms the page writes count as times; anything else is shown as it is. */
function parseTime(text: string): Date | null {
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z?$/.test(text)) return null;
  const at = new Date(text);
  return Number.isNaN(at.getTime()) ? null : at;
}

/** The local year and month of a time; a text that is not a time gives its first 7 characters. */
export function monthOf(text: string): string {
  const at = parseTime(text);
  return at === null ? text.slice(0, 7) : `${at.getFullYear()}-${pad(at.getMonth() + 1)}`;
}

export function currentMonth(now: Date = new Date()): string {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
}

export function previousMonth(month: string): string {
  const [year, number] = month.split('-').map(Number) as [number, number];
  return number <= 1 ? `${year - 1}-12` : `${year}-${pad(number - 1)}`;
}

/** The months of the records, newest first. */
export function costMonths(records: readonly CostRecord[]): string[] {
  return [...new Set(records.map((r) => monthOf(r.at)))].sort().reverse();
}

export interface MonthTotals {
  records: number;
  calls: number;
  input: number;
  cacheRead: number;
  output: number;
  zel: number;
  usd: number;
  unknown: number;
}

export function monthTotals(records: readonly CostRecord[], month: string): MonthTotals {
  const totals: MonthTotals = { records: 0, calls: 0, input: 0, cacheRead: 0, output: 0, zel: 0, usd: 0, unknown: 0 };
  for (const r of records) {
    if (monthOf(r.at) !== month) continue;
    totals.records += 1;
    totals.calls += r.claude_calls;
    totals.input += r.input_tokens;
    totals.cacheRead += r.cache_read_tokens;
    totals.output += r.output_tokens;
    totals.zel += r.zel_questions;
    if (r.usd === null) totals.unknown += 1;
    else totals.usd += r.usd;
  }
  return totals;
}

export function monthSummary(records: readonly CostRecord[], month: string, label: string): string {
  const t = monthTotals(records, month);
  if (t.records === 0) return `${label}（${month}）: まだ使っていません`;
  const unknown = t.unknown > 0 ? `（ほかに費用の分からない ${t.unknown} 件）` : '';
  return (
    `${label}（${month}）: 上位の AI ${t.calls} 回・入力 ${formatCount(t.input)}（うちキャッシュから ${formatCount(t.cacheRead)}）` +
    `・出力 ${formatCount(t.output)} トークン・${formatUsd(t.usd)}${unknown}・Zel ${t.zel} 回`
  );
}

/** The time as a Japanese local date and time; a text that is not a time stays as it is. */
export function localTime(text: string): string {
  const at = parseTime(text);
  return at === null ? text : at.toLocaleString('ja-JP');
}

/** A number as plain decimal text (5e-7 is 0.0000005); null is an empty cell. */
export function plainDecimal(n: number | null): string {
  if (n === null) return '';
  const text = String(n);
  if (!/e/i.test(text)) return text;
  const [mantissa, exponentText] = text.split(/e/i) as [string, string];
  const exponent = Number(exponentText);
  const negative = mantissa.startsWith('-');
  const [whole, fraction = ''] = mantissa.replace('-', '').split('.') as [string, string?];
  const digits = whole + fraction;
  const point = whole.length + exponent;
  let out: string;
  if (point <= 0) out = `0.${'0'.repeat(-point)}${digits}`;
  else if (point >= digits.length) out = digits + '0'.repeat(point - digits.length);
  else out = `${digits.slice(0, point)}.${digits.slice(point)}`;
  return (negative ? '-' : '') + out;
}

export const costCsvHeader = [
  '日時',
  'したこと',
  '原稿',
  '段階',
  '上位の AI の回数',
  '入力トークン',
  'うちキャッシュから',
  '出力トークン',
  '費用（USD）',
  '見積もりの目安（USD）',
  '見積もりの上限（USD）',
  'Zel に問うた回数',
];

export const costsCsvName = 'AI の費用.csv';

export function costsToCsv(records: readonly CostRecord[]): string {
  const lines = [costCsvHeader.map(csvField).join(',')];
  for (const r of records) {
    const cells = [
      r.at,
      costKindLabels[r.kind] ?? r.kind,
      r.file,
      r.mode,
      plainDecimal(r.claude_calls),
      plainDecimal(r.input_tokens),
      plainDecimal(r.cache_read_tokens),
      plainDecimal(r.output_tokens),
      plainDecimal(r.usd),
      plainDecimal(r.estimate_usd),
      plainDecimal(r.estimate_max_usd),
      plainDecimal(r.zel_questions),
    ];
    lines.push(cells.map(csvField).join(','));
  }
  return lines.join('\n') + '\n';
}

function zelPart(estimate: Pick<EstimateResponse, 'zel'>): string {
  return estimate.zel === null ? 'Zel なし' : `Zel ${estimate.zel.sites} 箇所`;
}

export const estimateLine = (summary: string) => `見積もり: ${summary}`;

export function estimateSummary(estimate: EstimateResponse): string {
  let text = estimateLine(zelPart(estimate));
  if (estimate.cached > 0) text += `・キャッシュ ${estimate.cached}`;
  const c = estimate.claude;
  if (c === null) return `${text}（上位の AI は使わない）`;
  return (
    `${text}・上位の AI 最大 ${c.sites_max} 箇所（目安 ${c.sites_expected}）、入力 ${formatCount(c.input_tokens_max)} トークン` +
    `・出力 目安 ${formatCount(c.output_tokens_expected)}（上限 ${formatCount(c.output_tokens_max)}）` +
    `、費用 目安 ${formatUsd(c.cost_expected_usd)}（上限 ${formatUsd(c.cost_max_usd)}）`
  );
}

/** The own key's count of a run, as the OpenAI pass counts it. */
export type OwnKeyCount = LlmTokenCount;

/** The estimate when the user's own key answers the AI questions. */
export function ownKeySummary(estimate: Pick<EstimateResponse, 'zel'>, count: OwnKeyCount): string {
  const input = count.input_tokens === null ? '不明' : formatCount(count.input_tokens);
  return (
    `見積もり: ${zelPart(estimate)}・あなたの OpenAI 最大 ${count.sites_max} 箇所（目安 ${count.sites_expected}）` +
    `・${count.calls} 段落、入力 ${input} トークン、費用 目安 ${formatUsd(count.cost_expected)}` +
    `（上限 ${formatUsd(count.cost_max)}。あなたの OpenAI の請求）`
  );
}

export const declinedText = (summary: string) => `やめました（何も送っていません）。${summary}`;
export const limitQuestion = (summary: string, limit: number, name: string) =>
  `${summary}\n\n費用の上限（${formatUsd(limit)}）を超えるかもしれません。${name} に送りますか？`;
export const overLimitQuestion = (summary: string, limit: number, ownKey: boolean) =>
  limitQuestion(summary, limit, ownKey ? ownOpenAiName : 'AI');

/** The part of a dry-run answer to a range question that the panel shows before asking. */
export interface RangeDryRun {
  zel?: { status: string; candidates?: unknown[]; cached?: boolean } | null;
  claude?: {
    status: string;
    cached?: boolean;
    input_tokens?: number | null;
    output_tokens_expected?: number | null;
    output_tokens_max?: number | null;
    cost_expected_usd?: number | null;
    cost_max_usd?: number | null;
  } | null;
}

/** Why a party of a range question does not answer; the estimate and the answer say the same. */
export const rangeNotes = {
  zelNoReadings: 'Zel: 候補を作れない（読みの無い部分か、読みが 1 つ）',
  zelNone: 'Zel: なし',
  upperNone: '上位の AI: なし',
  upperKeyRejected: '上位の AI: 鍵が使えない',
} as const;

export function rangeEstimateSummary(answer: RangeDryRun): string {
  const parts: string[] = [];
  const zel = answer.zel;
  if (zel) {
    if (zel.status === 'would_ask') parts.push(`Zel: 候補 ${zel.candidates?.length ?? 0} 個${zel.cached ? '（キャッシュから答える）' : ''}`);
    else if (zel.status === 'cut_token') parts.push('Zel: 範囲が語の途中で切れているので候補を作れない');
    else if (zel.status === 'no_readings') parts.push(rangeNotes.zelNoReadings);
    else if (zel.status === 'not_configured') parts.push(rangeNotes.zelNone);
  }
  const c = answer.claude;
  if (c) {
    if (c.status === 'would_ask' && c.cached) parts.push('上位の AI: キャッシュから答える（費用 0）');
    else if (c.status === 'would_ask')
      parts.push(
        `上位の AI: 入力 ${formatCount(c.input_tokens ?? null)} トークン・出力 目安 ${formatCount(c.output_tokens_expected ?? null)}` +
          `（上限 ${formatCount(c.output_tokens_max ?? null)}）、費用 目安 ${formatUsd(c.cost_expected_usd ?? null)}（上限 ${formatUsd(c.cost_max_usd ?? null)}）`,
      );
    else if (c.status === 'not_configured') parts.push(rangeNotes.upperNone);
    else if (c.status === 'key_rejected') parts.push(rangeNotes.upperKeyRejected);
  }
  return parts.join(' / ');
}
