// The page's AI spending: a record for every action that spent tokens or asked Zel, the
// estimate before an action and the per-run limit. DOM-free: the page parts come in as deps.
import type { BridgeTable, CostKind, CostRecord } from '../base/bridge-types';
import type { EstimateResponse, NormalizeResponse, ReadingFix } from '../check/check-types';
import { addCostRecord, ledgerMax } from './cost-ledger';
import {
  declinedText,
  estimateSummary,
  formatCount,
  formatUsd,
  overLimit,
  overLimitQuestion,
  ownKeySummary,
  type OwnKeyCount,
} from './cost-texts';
import type { ClientLlmPart } from './own-openai';
import { upperAiName } from '../base/labels';

export interface CostRun {
  calls: number;
  input: number;
  cacheRead: number;
  output: number;
  cost: number | null;
  zel: number;
  ai?: 'openai';
}

export interface PendingEstimate {
  expected: number | null;
  max: number | null;
}

export interface CostDeps {
  bridge: Pick<BridgeTable, 'costsSet'>;
  /** The ledger and the limit live in the controller's slots. */
  slots: { costRecords: CostRecord[]; limitUsd: number };
  fileName(): string | null;
  isLocal(): boolean;
  /** The toolbar's check mode. */
  mode(): string;
  showMessage(text: string): void;
  confirmSend(text: string): Promise<boolean>;
  renderCosts(): void;
  /** The service's estimate of the manuscript with these fixes, with the check's own options. */
  estimate(fixes?: readonly ReadingFix[]): Promise<EstimateResponse>;
  /** Counts the own key's requests for the chosen model. */
  countOwn(part: ClientLlmPart): Promise<OwnKeyCount>;
  now?(): Date;
}

export const estimatingText = '見積もっています…（AI には問いません）';

export interface CostAccounting {
  recordCost(kind: CostKind, run: CostRun): string;
  recordServiceCost(answers: readonly NormalizeResponse[], kind: CostKind): string;
  confirmEstimate(fixes?: readonly ReadingFix[]): Promise<boolean>;
  pendingEstimate(): PendingEstimate | null;
  setPendingEstimate(estimate: PendingEstimate | null): void;
  /** The action the estimate was made for ended without a record. */
  dropEstimate(): void;
  /** Writes the whole ledger; a late answer of an earlier write never replaces newer records. */
  saveLedger(): Promise<CostRecord[]>;
  /** Empties the ledger; on failure the records come back and the error is thrown. */
  clearLedger(): Promise<void>;
}

/** The cost part of a result message; the message line opens the cost page when it is clicked. */
export function costText(run: Pick<CostRun, 'input' | 'output' | 'cost' | 'ai'>): string {
  if (run.input + run.output === 0) return '';
  const who = run.ai === 'openai' ? 'OpenAI' : upperAiName;
  return `・${who} 入力 ${formatCount(run.input)}・出力 ${formatCount(run.output)} トークン（${formatUsd(run.cost)}）`;
}

/** The service's escalations, tokens, cost and Zel questions summed over normalize answers. */
export function serviceRun(answers: readonly NormalizeResponse[]): { run: CostRun; charged: number | null; left: number | null } {
  const run: CostRun = { calls: 0, input: 0, cacheRead: 0, output: 0, cost: 0, zel: 0 };
  let charged: number | null = null;
  let left: number | null = null;
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  for (const answer of answers) {
    const meta = answer.meta ?? ({} as NormalizeResponse['meta']);
    run.calls += n(meta.escalations);
    run.input += n(meta.escalation_input_tokens);
    run.output += n(meta.escalation_output_tokens);
    run.zel += n(meta.zel_calls);
    const usd = meta.escalation_cost_usd;
    run.cost = run.cost === null || typeof usd !== 'number' || !Number.isFinite(usd) ? null : run.cost + usd;
    if (typeof meta.credits_charged === 'number') charged = (charged ?? 0) + meta.credits_charged;
    if (typeof meta.credits_left === 'number') left = meta.credits_left;
  }
  return { run, charged, left };
}

export function createCostAccounting(deps: CostDeps): CostAccounting {
  let pending: PendingEstimate | null = null;
  /** Counts ledger writes; only the answer of the latest one is taken. */
  let writes = 0;
  const now = () => (deps.now ? deps.now() : new Date());

  async function saveLedger(): Promise<CostRecord[]> {
    const mine = ++writes;
    const answer = await deps.bridge.costsSet(deps.slots.costRecords);
    if (mine === writes) deps.slots.costRecords = answer;
    return answer;
  }

  function recordCost(kind: CostKind, run: CostRun): string {
    const estimate = pending;
    pending = null;
    const tokens = run.input + run.output;
    if (tokens === 0 && run.zel === 0) return '';
    const base = kind === 'proofread' ? 'proofread' : deps.isLocal() ? 'local' : deps.mode();
    const record: CostRecord = {
      at: now().toISOString(),
      kind,
      file: deps.fileName() ?? '',
      mode: run.ai ? `${base}/${run.ai}` : base,
      claude_calls: run.calls,
      input_tokens: run.input,
      cache_read_tokens: Math.min(run.cacheRead, run.input),
      output_tokens: run.output,
      usd: tokens === 0 ? 0 : run.cost,
      estimate_usd: estimate?.expected ?? null,
      estimate_max_usd: estimate?.max ?? null,
      zel_questions: run.zel,
    };
    deps.slots.costRecords = addCostRecord(deps.slots.costRecords, record);
    deps.renderCosts();
    // A failed write is not shown: the record stays in memory and goes with the next write.
    saveLedger().then(deps.renderCosts, () => {});
    return costText(run);
  }

  function recordServiceCost(answers: readonly NormalizeResponse[], kind: CostKind): string {
    const { run, charged, left } = serviceRun(answers);
    const text = recordCost(kind, run);
    return charged === null ? text : `${text}・${charged} クレジット使いました（残り ${left ?? '?'}）`;
  }

  async function confirmEstimate(fixes?: readonly ReadingFix[]): Promise<boolean> {
    // An estimate belongs to the action it is made for; none is carried from an earlier one.
    pending = null;
    const mode = deps.mode();
    if (deps.isLocal() || (mode !== 'careful' && mode !== 'max')) return true;
    deps.showMessage(estimatingText);
    const estimate = await deps.estimate(fixes);
    const limit = deps.slots.limitUsd;
    if (estimate.client_llm) {
      const count = await deps.countOwn(estimate.client_llm);
      pending = { expected: count.cost_expected, max: count.cost_max };
      const text = ownKeySummary(estimate, count);
      return settle(text, count.sites_max === 0 || !overLimit(count.cost_max, limit), overLimitQuestion(text, limit, true));
    }
    const text = estimateSummary(estimate);
    const upper = estimate.claude;
    pending = upper === null ? null : { expected: upper.cost_expected_usd, max: upper.cost_max_usd };
    return settle(text, upper === null || !overLimit(upper.cost_max_usd, limit), overLimitQuestion(text, limit, false));
  }

  async function settle(text: string, within: boolean, question: string): Promise<boolean> {
    if (within) {
      deps.showMessage(text);
      return true;
    }
    const yes = await deps.confirmSend(question);
    if (!yes) {
      pending = null;
      deps.showMessage(declinedText(text));
    }
    return yes;
  }

  async function clearLedger(): Promise<void> {
    const before = deps.slots.costRecords;
    deps.slots.costRecords = [];
    deps.renderCosts();
    try {
      await saveLedger();
    } catch (failure) {
      // Records added while the clear was on its way stay in front of the old ones.
      deps.slots.costRecords = [...deps.slots.costRecords, ...before].slice(0, ledgerMax);
      deps.renderCosts();
      throw failure;
    }
    deps.renderCosts();
  }

  return {
    recordCost,
    recordServiceCost,
    confirmEstimate,
    pendingEstimate: () => pending,
    setPendingEstimate(estimate) {
      pending = estimate;
    },
    dropEstimate() {
      pending = null;
    },
    saveLedger,
    clearLedger,
  };
}
