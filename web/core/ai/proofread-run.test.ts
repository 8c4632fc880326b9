import { describe, expect, it, vi } from 'vitest';
import type { ReadingDecision } from '../check/check-types';
import { emptyProofreadState, type ProofFinding } from './proofread-state';
import type { ProofAnswer } from './proofread-ask';
import type { ProofParagraph } from './proof-paragraphs';
import { paragraphKey } from './proof-paragraphs';
import type { ProofIssue } from './proofread-task';
import type { CostRun } from './cost-accounting';
import { proofEstimateSummary, finalMessage, limitQuestion, proofTexts, runProofread, type ProofreadRunDeps, type RunTally } from './proofread-run';
import { declinedText } from './cost-texts';

// Paragraph n: "日n" at offset 10 n, one word 0–1 read ひ.
const paragraph = (n: number): ProofParagraph => ({ offset: 10 * n, text: `日${n}`, words: [{ begin: 0, end: 1, reading: 'ひ' }] });
const paragraphs = (count: number) => Array.from({ length: count }, (_, n) => paragraph(n));

const issue = (begin: number, end: number, suggested: string): ProofIssue => ({
  begin, end, surface: '日', current: 'ひ', suggested, kind: '読み違い', note: '',
});
const wouldAsk = (input: number | null = 1200, expected: number | null = 0.001, max: number | null = 0.002): ProofAnswer => ({
  status: 'would_ask', input_tokens: input, cost_expected_usd: expected, cost_max_usd: max,
});
const ok = (issues: ProofIssue[] = [], dropped = {}): ProofAnswer => ({
  status: 'ok', input_tokens: 100, cache_write_tokens: 10, cache_read_tokens: 5, output_tokens: 20, cost_usd: 0.01, issues, dropped,
});

type RealAnswer = ProofAnswer | Error | ((deps: Fake) => ProofAnswer);

interface Fake {
  deps: ProofreadRunDeps;
  messages: string[];
  asked: { offset: number; dry: boolean }[];
  records: CostRun[];
  accepted: ProofFinding[];
  marked: number[][];
  stop(): void;
  stopShown: () => boolean;
}

function fake(options: {
  ownKey?: boolean;
  dry?: (n: number) => ProofAnswer;
  real?: (n: number) => RealAnswer;
  confirm?: boolean;
  limit?: number;
  fixes?: { begin: number; end: number; reading: string }[];
}): Fake {
  const f = { messages: [] as string[], asked: [] as Fake['asked'], records: [] as CostRun[], accepted: [] as ProofFinding[], marked: [] as number[][] } as Fake;
  let stop = false;
  let shown = false;
  const state = { proof: emptyProofreadState(), fixes: options.fixes ?? [] };
  f.stop = () => {
    stop = true;
  };
  f.stopShown = () => shown;
  f.deps = {
    state,
    ownKey: options.ownKey ?? false,
    async ask(p, dry) {
      f.asked.push({ offset: p.offset, dry });
      const n = p.offset / 10;
      if (dry) return (options.dry ?? (() => wouldAsk()))(n);
      const answer = (options.real ?? (() => ok()))(n);
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? answer(f) : answer;
    },
    costs: {
      recordCost: (_kind, run) => {
        f.records.push(run);
        return run.input + run.output > 0 ? '・COST' : '';
      },
      setPendingEstimate: vi.fn(),
      dropEstimate: vi.fn(),
    },
    limitUsd: () => options.limit ?? 0.5,
    actions: {
      async acceptFinding(finding) {
        f.accepted.push(finding);
        state.proof.records = state.proof.records.map((r) => (r === finding ? { ...r, status: 'accepted' } : r));
      },
      markParagraphsDone: (offsets) => void f.marked.push([...offsets]),
    },
    showMessage: (text) => f.messages.push(text),
    confirmSend: vi.fn(async () => options.confirm ?? true),
    warnUpperKey: vi.fn(),
    setProgress: vi.fn(),
    showStop() {
      stop = false;
      shown = true;
    },
    hideStop() {
      shown = false;
    },
    stopRequested: () => stop,
    redraw: vi.fn(),
  };
  return f;
}

const noDecisions = { decisions: [] as ReadingDecision[] };
const lastMessage = (f: Fake) => f.messages.at(-1)!;

describe('the dry run', () => {
  it.each<[string, ProofAnswer, boolean, string, boolean]>([
    ['no key for the upper AI', { status: 'not_configured' }, false, proofTexts.notConfigured, false],
    ['the own key refused', { status: 'key_rejected' }, true, proofTexts.ownKeyRejected, false],
    ['the service key refused, with the alert', { status: 'key_rejected' }, false, proofTexts.upperKeyRejected, true],
    ['an error', { status: 'error', kind: 'http_500' }, false, proofTexts.noEstimate, false],
    ['a rate limit', { status: 'rate_limited' }, true, proofTexts.noEstimate, false],
    ['an answer instead of an estimate', ok(), false, proofTexts.noEstimate, false],
  ])('%s ends the action before anything is sent', async (_name, answer, ownKey, error, warned) => {
    const f = fake({ ownKey, dry: (n) => (n === 1 ? answer : wouldAsk()) });
    await expect(runProofread(f.deps, noDecisions, paragraphs(3), null)).rejects.toThrow(error);
    expect(f.asked).toEqual([{ offset: 0, dry: true }, { offset: 10, dry: true }]);
    expect(f.deps.warnUpperKey).toHaveBeenCalledTimes(warned ? 1 : 0);
    expect(f.records).toEqual([]);
    expect(f.deps.state.proof).toEqual(emptyProofreadState());
    expect(f.messages[0]).toBe(`見積もっています…（${ownKey ? 'あなたの OpenAI' : 'AI'} には問いません）`);
  });

  it('sums the estimates, a null cost making its sum unknown, and groups the digits', async () => {
    const f = fake({ dry: (n) => wouldAsk(n === 1 ? null : 600_000, 0.25, n === 2 ? null : 0.1), confirm: false });
    await runProofread(f.deps, noDecisions, paragraphs(3), null);
    const summary = '校閲の見積もり: 3 段落・入力 1,200,000 トークン・費用の目安 $0.75（多くて 不明）';
    expect(f.deps.costs.setPendingEstimate).toHaveBeenCalledWith({ expected: 0.75, max: null });
    expect(f.deps.confirmSend).toHaveBeenCalledWith(`${summary}\n\n費用の上限（$0.50）を超えるかもしれません。AI に送りますか？`);
  });
});

describe('the confirmation', () => {
  it.each<[string, number | null, number, boolean, boolean]>([
    ['within the limit: no question', 0.002, 0.5, true, false],
    ['above the limit, agreed', 0.9, 0.5, true, true],
    ['above the limit, refused', 0.9, 0.5, false, true],
    ['unknown maximum, refused', null, 0.5, false, true],
  ])('%s', async (_name, max, limit, sends, asked) => {
    const f = fake({ ownKey: true, dry: () => wouldAsk(10, 0.001, max), confirm: sends, limit });
    await runProofread(f.deps, noDecisions, paragraphs(2), null);
    expect(f.deps.confirmSend).toHaveBeenCalledTimes(asked ? 1 : 0);
    if (asked) expect(f.deps.confirmSend).toHaveBeenCalledWith(limitQuestion(proofEstimateSummary({ paragraphs: 2, input: 20, expected: 0.002, max: max === null ? null : 2 * max }), limit, 'あなたの OpenAI'));
    expect(f.asked.filter((a) => !a.dry)).toHaveLength(sends ? 2 : 0);
    if (!sends) {
      expect(lastMessage(f)).toBe(declinedText(proofEstimateSummary({ paragraphs: 2, input: 20, expected: 0.002, max: max === null ? null : 2 * max })));
      expect(f.records).toEqual([]);
    }
  });
});

describe('the real run', () => {
  it('asks in order, accepts the new findings, records the cost and marks the answered paragraphs done', async () => {
    const f = fake({ real: (n) => ok(n === 1 ? [issue(0, 1, 'にち')] : []) });
    await runProofread(f.deps, noDecisions, paragraphs(3), null);
    expect(f.asked.filter((a) => !a.dry).map((a) => a.offset)).toEqual([0, 10, 20]);
    expect(f.deps.setProgress).toHaveBeenNthCalledWith(2, '校閲 2 / 3 段落');
    expect(f.deps.setProgress).toHaveBeenLastCalledWith('');
    expect(f.stopShown()).toBe(false);
    expect(f.accepted.map((x) => [x.begin, x.suggested])).toEqual([[10, 'にち']]);
    expect(f.deps.state.proof.records.map((r) => r.status)).toEqual(['accepted']);
    expect(f.records).toEqual([{ calls: 3, input: 345, cacheRead: 15, output: 60, cost: 0.03, zel: 0 }]);
    expect(f.deps.state.proof.done).toEqual(paragraphs(3).map(paragraphKey));
    expect(f.marked).toEqual([[0, 10, 20]]);
    expect(f.deps.redraw).toHaveBeenCalled();
    expect(lastMessage(f)).toBe('校閲しました（3 段落・指摘 1 件・AI の読みにした 1・COST）。紫の下線の語を選ぶと、元に戻せます');
  });

  it('a stop pressed during the third of ten paragraphs ends after its answer; the rest are not unanswered', async () => {
    const f = fake({
      real: (n) => (deps) => {
        if (n === 2) deps.stop();
        return ok();
      },
    });
    await runProofread(f.deps, noDecisions, paragraphs(10), null);
    expect(f.asked.filter((a) => !a.dry)).toHaveLength(3);
    expect(f.deps.state.proof.done).toHaveLength(3);
    expect(f.records[0]!.calls).toBe(3);
    expect(lastMessage(f)).toBe('校閲しました（3 段落・指摘 0 件・途中でやめました・COST）。');
  });

  it.each<[string, boolean, 'key_rejected' | 'rate_limited', string]>([
    ['own key refused', true, 'key_rejected', proofTexts.ownKeyStop],
    ['own key rate limit', true, 'rate_limited', proofTexts.ownRateStop],
    ['service key refused', false, 'key_rejected', ''],
    ['service rate limit', false, 'rate_limited', ''],
  ])('%s: the run ends there and the rest counts unanswered', async (_name, ownKey, status, note) => {
    const f = fake({ ownKey, real: (n) => (n === 1 ? { status } : ok([issue(0, 1, 'にち')])) });
    await runProofread(f.deps, noDecisions, paragraphs(4), null);
    expect(f.asked.filter((a) => !a.dry)).toHaveLength(2);
    expect(f.deps.warnUpperKey).toHaveBeenCalledTimes(ownKey ? 0 : 1);
    const name = ownKey ? 'あなたの OpenAI' : 'AI';
    const parts = ['1 段落', '指摘 1 件', `${name} の読みにした 1`, note, '確かめられなかった段落 3（送り直していません）'].filter((p) => p);
    expect(lastMessage(f)).toBe(`校閲しました（${parts.join('・')}・COST）。${proofTexts.undoHint}`);
    expect(f.deps.state.proof.done).toEqual([paragraphKey(paragraph(0))]);
  });

  it('an error midway keeps what was paid for, then shows the error', async () => {
    const credits = new Error('SoruMika API 402: not enough credits');
    const f = fake({ real: (n) => (n === 2 ? credits : ok([issue(0, 1, n === 0 ? 'じつ' : 'にち')])) });
    await expect(runProofread(f.deps, noDecisions, paragraphs(4), null)).rejects.toBe(credits);
    expect(f.asked.filter((a) => !a.dry)).toHaveLength(3);
    expect(f.deps.state.proof.records.map((r) => [r.begin, r.status])).toEqual([[0, 'accepted'], [10, 'accepted']]);
    expect(f.records).toEqual([{ calls: 2, input: 230, cacheRead: 10, output: 40, cost: 0.02, zel: 0 }]);
    expect(f.deps.state.proof.done).toEqual([paragraph(0), paragraph(1)].map(paragraphKey));
    expect(f.marked).toEqual([[0, 10]]);
    expect(f.stopShown()).toBe(false);
    expect(f.deps.setProgress).toHaveBeenLastCalledWith('');
  });

  it('an unusable paid answer goes into the cost record and its paragraph counts unanswered', async () => {
    const unusable: ProofAnswer = { status: 'error', kind: 'incomplete', input_tokens: 50, cache_write_tokens: 0, cache_read_tokens: 0, output_tokens: 8192, cost_usd: 0.004 };
    const f = fake({ ownKey: true, real: (n) => (n === 0 ? unusable : n === 1 ? { status: 'error', kind: 'network' } : ok()) });
    await runProofread(f.deps, noDecisions, paragraphs(3), null);
    expect(f.records).toEqual([{ calls: 2, input: 165, cacheRead: 5, output: 8212, cost: 0.014, zel: 0, ai: 'openai' }]);
    expect(f.deps.state.proof.done).toEqual([paragraphKey(paragraph(2))]);
    expect(lastMessage(f)).toBe('校閲しました（1 段落・指摘 0 件・確かめられなかった段落 2（送り直していません）・COST）。');
  });

  it('a finding over a reading the user decided is kept as yours and not accepted; drops count as unusable', async () => {
    const user: ReadingDecision = { begin: 20, end: 21, site_id: 's', entry_id: 'u_1', surface: '日', reading: 'か', source: 'user_fixed', confidence: null, probabilities: null, tokenizer_reading: '', changed_from_tokenizer: true, latency_ms: null };
    const f = fake({ fixes: [{ begin: 10, end: 11, reading: 'び' }], real: (n) => ok([issue(0, 1, 'にち')], n === 0 ? { gap: 2, same: 1 } : {}) });
    // An override a finding put in earlier is not the user's.
    const earlier: ReadingDecision = { ...user, begin: 0, end: 1, entry_id: 'proofread', source: 'override' };
    await runProofread(f.deps, { decisions: [earlier, user] }, paragraphs(3), null);
    expect(f.deps.state.proof.records.map((r) => [r.begin, r.status])).toEqual([[0, 'accepted'], [10, 'yours'], [20, 'yours']]);
    expect(lastMessage(f)).toBe(`校閲しました（3 段落・指摘 3 件・AI の読みにした 1・あなたが決めた読みに重なる 2（変えていません）・使えなかった答え 3・COST）。${proofTexts.undoHint}`);
  });

  it('a rejected suggestion offered again is ignored; another one replaces it and is accepted', async () => {
    const rejected: ProofFinding = { begin: 0, end: 1, surface: '日', current: 'ひ', suggested: 'にち', kind: '読み違い', note: '', zel: null, status: 'rejected' };
    // Undoing fixed the reading it had; that fix is the finding's, not the user's. A fix of the
    // user's own at the third span keeps that one as it is.
    const fixes = [{ begin: 0, end: 1, reading: 'ひ' }, { begin: 10, end: 11, reading: 'ひ' }, { begin: 20, end: 21, reading: 'か' }];
    const f = fake({ fixes, real: (n) => ok([issue(0, 1, n === 0 ? 'にち' : 'じつ')]) });
    f.deps.state.proof.records = [rejected, { ...rejected, begin: 10, end: 11 }, { ...rejected, begin: 20, end: 21 }];
    await runProofread(f.deps, noDecisions, paragraphs(3), null);
    expect(f.deps.state.proof.records.map((r) => [r.begin, r.suggested, r.status])).toEqual([[0, 'にち', 'rejected'], [10, 'じつ', 'accepted'], [20, 'じつ', 'yours']]);
  });

  it('a sentence run keeps only findings inside the sentence, and marks nothing done', async () => {
    const p: ProofParagraph = { offset: 100, text: '前。今日。後', words: [{ begin: 0, end: 1, reading: 'まえ' }, { begin: 2, end: 4, reading: 'きょう' }, { begin: 5, end: 6, reading: 'あと' }] };
    const f = fake({ real: () => ok([issue(0, 1, 'ぜん'), issue(2, 4, 'こんにち'), issue(5, 6, 'ご')]) });
    f.deps.ask = async (q, dry) => {
      f.asked.push({ offset: q.offset, dry });
      return dry ? wouldAsk() : ok([issue(0, 1, 'ぜん'), issue(2, 4, 'こんにち'), issue(5, 6, 'ご')]);
    };
    await runProofread(f.deps, noDecisions, [p], { begin: 102, end: 105 });
    expect(f.deps.state.proof.records.map((r) => [r.begin, r.end, r.suggested])).toEqual([[102, 104, 'こんにち']]);
    expect(f.deps.state.proof.done).toEqual([]);
    expect(f.marked).toEqual([]);
    expect(lastMessage(f)).toBe(`校閲しました（選んだ文・指摘 1 件・AI の読みにした 1・前後の文の指摘 2 件は使っていません・COST）。${proofTexts.undoHint}`);
  });
});

describe('the final message', () => {
  const tally = (more: Partial<RunTally>): RunTally => ({
    whole: true, name: 'AI', answered: 0, unanswered: 0, found: 0, accepted: 0, yours: 0, unusable: 0, context: 0, ownStop: '', stopped: false, cost: '', ...more,
  });
  it.each<[string, Partial<RunTally>, string]>([
    ['nothing found, no cost', { answered: 2 }, '校閲しました（2 段落・指摘 0 件）。'],
    ['an unanswered sentence', { whole: false, unanswered: 1 }, '校閲しました（指摘 0 件・確かめられなかった段落 1（送り直していません））。'],
    [
      'every part, in order',
      { answered: 5, found: 9, accepted: 4, name: 'あなたの OpenAI', ownStop: proofTexts.ownKeyStop, yours: 2, unusable: 3, context: 1, unanswered: 6, stopped: true, cost: '・OpenAI 入力 1,000・出力 20 トークン（$0.01）' },
      '校閲しました（5 段落・指摘 9 件・あなたの OpenAI の読みにした 4・あなたの OpenAI の鍵が使えないので止めました・あなたが決めた読みに重なる 2（変えていません）・使えなかった答え 3・前後の文の指摘 1 件は使っていません・確かめられなかった段落 6（送り直していません）・途中でやめました・OpenAI 入力 1,000・出力 20 トークン（$0.01））。紫の下線の語を選ぶと、元に戻せます',
    ],
  ])('%s', (_name, more, text) => {
    expect(finalMessage(tally(more))).toBe(text);
  });
});
