// One proofreading run: a dry run that only estimates, a confirmation when the estimate may pass
// the limit, then the paragraphs one at a time until the end or a stop, the findings merged and
// accepted, the cost recorded and the paragraphs marked done. DOM-free: the page parts come in
// as deps.
import type { CheckResult, ReadingFix, Span } from '../check/check-types';
import type { CostAccounting } from './cost-accounting';
import { declinedText, formatCount, formatUsd, limitQuestion, overLimit } from './cost-texts';
import { findingFromIssue, mergeFindings, overlapsUserFix, paragraphKey, type ProofParagraph } from './proof-paragraphs';
import type { ProofAnswer, ProofSpent } from './proofread-ask';
import { addDone, proofreadEntry, type ProofFinding, type ProofreadState } from './proofread-state';
import { ownOpenAiName } from '../base/labels';

export const proofTexts = {
  notConfigured: 'サーバに上位の AI の鍵がありません（校閲は使えません）',
  ownKeyRejected: 'あなたの OpenAI の鍵が使えません（期限切れ・止められた・残高が無いなど）',
  upperKeyRejected: '上位の AI の鍵が使えません（校閲は使えません）',
  noEstimate: '見積もりができませんでした',
  ownRateStop: 'あなたの OpenAI の利用の上限に当たったので止めました',
  ownKeyStop: 'あなたの OpenAI の鍵が使えないので止めました',
  undoHint: '紫の下線の語を選ぶと、元に戻せます',
  stopped: '途中でやめました',
  stopping: '校閲をやめています…（送っている段落の答えを待ってから止めます）',
  preparing: '校閲の準備をしています…',
  preparingSentence: '文の校閲の準備をしています…',
  local: 'このパソコンの辞書では AI の校閲は使えません',
  noCheck: '先に「読みを確かめる」を押してください',
  nothingToSend: '校閲する段落はありません（前に校閲して変わっていない段落は送りません）',
  notASentence: 'この所は文として送れません（行をまたぐ・漢字の語が無い・長すぎる）',
  ownName: ownOpenAiName,
  serviceName: 'AI',
} as const;

export const proofEstimatingText = (name: string) => `見積もっています…（${name} には問いません）`;
export const progressText = (n: number, total: number) => `校閲 ${n} / ${total} 段落`;
export { limitQuestion };

export interface ProofEstimate {
  paragraphs: number;
  input: number;
  expected: number | null;
  max: number | null;
}

export function proofEstimateSummary(e: ProofEstimate): string {
  return `校閲の見積もり: ${e.paragraphs} 段落・入力 ${formatCount(e.input)} トークン・費用の目安 ${formatUsd(e.expected)}（多くて ${formatUsd(e.max)}）`;
}

export interface ProofreadRunDeps {
  state: { proof: ProofreadState; readonly fixes: readonly ReadingFix[] };
  /** True on the own-key road. */
  ownKey: boolean;
  /** Asks one paragraph; the service road may reject (an error answer or a relay failure). */
  ask(paragraph: ProofParagraph, dryRun: boolean): Promise<ProofAnswer>;
  costs: Pick<CostAccounting, 'recordCost' | 'setPendingEstimate' | 'dropEstimate'>;
  limitUsd(): number;
  actions: {
    acceptFinding(finding: ProofFinding): Promise<void>;
    markParagraphsDone(offsets: readonly number[]): void | Promise<void>;
  };
  showMessage(text: string): void;
  confirmSend(text: string): Promise<boolean>;
  /** Adds the service's upper-AI key warning to the alert banner. */
  warnUpperKey(): void;
  setProgress(text: string): void;
  /** Shows and enables the stop button, clearing an earlier stop request. */
  showStop(): void;
  hideStop(): void;
  stopRequested(): boolean;
  /** Redraws the reading view, the picked panel and the findings, and shows the view. */
  redraw(): void;
}

/** What the run counted, for the final message. */
export interface RunTally {
  whole: boolean;
  name: string;
  answered: number;
  unanswered: number;
  found: number;
  accepted: number;
  yours: number;
  unusable: number;
  context: number;
  ownStop: string;
  stopped: boolean;
  cost: string;
}

export function finalMessage(t: RunTally): string {
  const parts = [
    t.whole ? `${t.answered} 段落` : t.answered > 0 ? '選んだ文' : '',
    `指摘 ${t.found} 件`,
    t.accepted > 0 ? `${t.name} の読みにした ${t.accepted}` : '',
    t.ownStop,
    t.yours > 0 ? `あなたが決めた読みに重なる ${t.yours}（変えていません）` : '',
    t.unusable > 0 ? `使えなかった答え ${t.unusable}` : '',
    t.context > 0 ? `前後の文の指摘 ${t.context} 件は使っていません` : '',
    t.unanswered > 0 ? `確かめられなかった段落 ${t.unanswered}（送り直していません）` : '',
    t.stopped ? proofTexts.stopped : '',
  ].filter((part) => part !== '');
  return `校閲しました（${parts.join('・')}${t.cost}）。${t.accepted > 0 ? proofTexts.undoHint : ''}`;
}

const within = (inner: Span, outer: Span) => inner.begin >= outer.begin && inner.end <= outer.end;

/** The dry run: the estimate of every paragraph, or the error that ends the action. */
async function estimate(deps: ProofreadRunDeps, paragraphs: readonly ProofParagraph[]): Promise<ProofEstimate> {
  const e: ProofEstimate = { paragraphs: paragraphs.length, input: 0, expected: 0, max: 0 };
  for (const paragraph of paragraphs) {
    const answer = await deps.ask(paragraph, true);
    if (answer.status === 'not_configured') throw new Error(proofTexts.notConfigured);
    if (answer.status === 'key_rejected') {
      if (deps.ownKey) throw new Error(proofTexts.ownKeyRejected);
      deps.warnUpperKey();
      throw new Error(proofTexts.upperKeyRejected);
    }
    if (answer.status !== 'would_ask') throw new Error(proofTexts.noEstimate);
    e.input += answer.input_tokens ?? 0;
    e.expected = e.expected === null || answer.cost_expected_usd === null ? null : e.expected + answer.cost_expected_usd;
    e.max = e.max === null || answer.cost_max_usd === null ? null : e.max + answer.cost_max_usd;
  }
  return e;
}

/**
 * The run over the given paragraphs; `target` is the sentence span of a sentence run, null for
 * the whole text. An error of a request ends the run at that paragraph: what was answered
 * before it is still merged, accepted, paid for and marked done, and then the error is thrown.
 */
export async function runProofread(
  deps: ProofreadRunDeps,
  checked: Pick<CheckResult, 'decisions'>,
  paragraphs: readonly ProofParagraph[],
  target: Span | null,
): Promise<void> {
  const { state } = deps;
  const whole = target === null;
  const name = deps.ownKey ? proofTexts.ownName : proofTexts.serviceName;

  deps.showMessage(proofEstimatingText(name));
  const e = await estimate(deps, paragraphs);
  deps.costs.setPendingEstimate({ expected: e.expected, max: e.max });
  const summary = proofEstimateSummary(e);
  const limit = deps.limitUsd();
  if (overLimit(e.max, limit)) {
    if (!(await deps.confirmSend(limitQuestion(summary, limit, name)))) {
      deps.costs.dropEstimate();
      deps.showMessage(declinedText(summary));
      return;
    }
  }
  deps.showMessage(summary);

  const tally: RunTally = {
    whole, name, answered: 0, unanswered: 0, found: 0, accepted: 0, yours: 0, unusable: 0, context: 0, ownStop: '', stopped: false, cost: '',
  };
  const spent = { calls: 0, input: 0, cacheRead: 0, output: 0, cost: 0 as number | null };
  const fresh: ProofFinding[] = [];
  const sentAndDone: ProofParagraph[] = [];
  let failure: unknown = null;
  let failed = false;

  const pay = (answer: Partial<ProofSpent>, used: boolean) => {
    const input = (answer.input_tokens ?? 0) + (answer.cache_write_tokens ?? 0) + (answer.cache_read_tokens ?? 0);
    const output = answer.output_tokens ?? 0;
    if (!used && input + output === 0) return;
    spent.calls += 1;
    spent.input += input;
    spent.cacheRead += answer.cache_read_tokens ?? 0;
    spent.output += output;
    const usd = answer.cost_usd ?? null;
    spent.cost = spent.cost === null || usd === null ? null : spent.cost + usd;
  };

  // Readings that accepting or undoing a finding put in are not the user's: a later run may
  // replace them.
  const settled = state.proof.records.filter((r) => r.status === 'accepted' || r.status === 'rejected');
  const setByFinding = (fix: ReadingFix) =>
    settled.some((r) => r.begin === fix.begin && r.end === fix.end && fix.reading === (r.status === 'accepted' ? r.suggested : r.current));
  const userFixes = state.fixes.filter((fix) => !setByFinding(fix));
  // Only the user's own readings can hold a finding back: kept apart once, so that each issue of
  // a novel is not held against every decision.
  const userDecisions = checked.decisions.filter(
    (d) => d.entry_id !== proofreadEntry && (d.source === 'override' || d.source === 'user_fixed'),
  );

  deps.showStop();
  try {
    for (let i = 0; i < paragraphs.length; i++) {
      if (deps.stopRequested()) {
        tally.stopped = true;
        break;
      }
      const paragraph = paragraphs[i]!;
      deps.setProgress(progressText(i + 1, paragraphs.length));
      let answer: ProofAnswer;
      try {
        answer = await deps.ask(paragraph, false);
      } catch (error) {
        failure = error;
        failed = true;
        break;
      }
      if (answer.status === 'key_rejected' || answer.status === 'rate_limited') {
        if (deps.ownKey) tally.ownStop = answer.status === 'rate_limited' ? proofTexts.ownRateStop : proofTexts.ownKeyStop;
        else deps.warnUpperKey();
        tally.unanswered += paragraphs.length - i;
        break;
      }
      if (answer.status !== 'ok') {
        // A paid answer that cannot be used is still paid for.
        if (answer.status === 'error') pay(answer, false);
        tally.unanswered += 1;
        continue;
      }
      tally.answered += 1;
      pay(answer, true);
      if (whole) {
        state.proof.done = addDone(state.proof.done, [paragraphKey(paragraph)]);
        sentAndDone.push(paragraph);
      }
      tally.unusable += Object.values(answer.dropped).reduce((sum, n) => sum + (n ?? 0), 0);
      for (const issue of answer.issues) {
        const finding = findingFromIssue(paragraph, issue);
        if (target !== null && !within(finding, target)) {
          tally.context += 1;
          continue;
        }
        if (overlapsUserFix(finding, userFixes, userDecisions)) finding.status = 'yours';
        fresh.push(finding);
      }
    }
  } finally {
    deps.hideStop();
    deps.setProgress('');
  }

  tally.found = fresh.length;
  tally.yours = fresh.filter((f) => f.status === 'yours').length;
  state.proof.records = mergeFindings(state.proof.records, fresh);
  const isFresh = new Set(fresh);
  for (const finding of [...state.proof.records]) {
    if (!isFresh.has(finding) || finding.status !== 'open') continue;
    await deps.actions.acceptFinding(finding);
    tally.accepted += 1;
  }
  tally.cost = deps.costs.recordCost('proofread', { ...spent, zel: 0, ...(deps.ownKey ? { ai: 'openai' as const } : {}) });
  if (whole && sentAndDone.length > 0) {
    // Rebuilt with the accepted readings, these paragraphs have new keys; those go in too.
    const done = new Set(state.proof.done);
    await deps.actions.markParagraphsDone(sentAndDone.filter((p) => done.has(paragraphKey(p))).map((p) => p.offset));
  }
  deps.redraw();
  if (failed) throw failure;
  deps.showMessage(finalMessage(tally));
}
