// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { AnalysisToken, CheckResult, ReadingDecision } from '../core/check/check-types';
import { testContext } from '../testing/test-page';
import { findingActions } from './finding-actions';
import { addDone, doneMax } from '../core/ai/proofread-state';
import { paragraphKey, proofParagraphs, proofWords } from '../core/ai/proof-paragraphs';
import type { ProofFinding } from '../core/ai/proofread-state';

// Two lines, so two paragraphs: 今日は晴れ / 明日は雨。
const text = '今日は晴れ\n明日は雨。';
const token = (begin: number, end: number, reading: string): AnalysisToken => ({
  index: begin, surface: text.slice(begin, end), begin, end, reading, reading_raw: '', pos: [], dictionary_form: '', is_oov: false,
});
const tokens = [token(0, 2, 'きょう'), token(2, 3, 'は'), token(3, 5, 'はれ'), token(6, 8, 'あした'), token(8, 9, 'は'), token(9, 10, 'あめ'), token(10, 11, '。')];
const zel = (begin: number, end: number, reading: string): ReadingDecision => ({
  site_id: 's1', entry_id: 'e1', surface: text.slice(begin, end), begin, end, reading, source: 'zel', confidence: 0.9,
  probabilities: null, tokenizer_reading: 'あした', changed_from_tokenizer: true, latency_ms: 3,
});

const finding = (begin: number, end: number, current: string, suggested: string, status: ProofFinding['status'] = 'open'): ProofFinding => ({
  begin, end, surface: text.slice(begin, end), current, suggested, kind: '読み違い', note: '', zel: null, status,
});

function page() {
  const ctx = testContext();
  ctx.state.text = text;
  ctx.seams.check.analysedText = () => text;
  const checked: CheckResult = { chunks: [], decisions: [zel(6, 8, 'あす')], sites: [], tokens, degraded: false, warnings: [] };
  ctx.state.checked = checked;
  const recordCorrection = vi.fn(async () => {});
  const dropCorrection = vi.fn(async () => {});
  const currentReading = vi.fn(() => ({ reading: 'いま', source: 'tokenizer' }));
  Object.assign(ctx.seams.records, { recordCorrection, dropCorrection, currentReading });
  return { ctx, checked, actions: findingActions(ctx), recordCorrection, dropCorrection };
}

const readingsOf = (decisions: readonly ReadingDecision[]) => decisions.map((d) => [d.begin, d.end, d.reading, d.source]);

describe('accepting and undoing a finding', () => {
  // [name, the finding, a fix of the user already there, decisions after accepting, fixes and decisions after undoing]
  it.each<[string, ProofFinding, { begin: number; end: number; reading: string }[], unknown[], unknown[], unknown[]]>([
    [
      'a word with a reading: undoing fixes the reading it had',
      finding(6, 8, 'あす', 'あした'),
      [],
      [[6, 8, 'あした', 'override']],
      [{ begin: 6, end: 8, reading: 'あす' }],
      [[6, 8, 'あす', 'override']],
    ],
    [
      'a word without a reading: undoing removes the decisions there',
      finding(3, 5, '', 'はれ'),
      [{ begin: 3, end: 4, reading: 'は' }],
      [[3, 5, 'はれ', 'override'], [6, 8, 'あす', 'zel']],
      [],
      [[6, 8, 'あす', 'zel']],
    ],
    [
      'a finding over two words replaces the decision it overlaps',
      finding(6, 10, 'あすはあめ', 'あしたはあめ'),
      [],
      [[6, 10, 'あしたはあめ', 'override']],
      [{ begin: 6, end: 10, reading: 'あすはあめ' }],
      [[6, 10, 'あすはあめ', 'override']],
    ],
  ])('%s', async (_name, found, fixesBefore, acceptedDecisions, undoneFixes, undoneDecisions) => {
    const { ctx, checked, actions, recordCorrection, dropCorrection } = page();
    ctx.state.fixes = fixesBefore;
    ctx.state.proof.records = [finding(0, 2, 'きょう', 'こんにち', 'yours'), { ...found }];

    await actions.acceptFinding(ctx.state.proof.records[1]!);
    expect(recordCorrection).toHaveBeenCalledWith(found.begin, found.end, { reading: 'いま', source: 'tokenizer' }, found.suggested, 'proofread');
    expect(ctx.state.fixes).toEqual([{ begin: found.begin, end: found.end, reading: found.suggested }]);
    expect(readingsOf(checked.decisions)).toEqual(acceptedDecisions);
    const made = checked.decisions.find((d) => d.begin === found.begin)!;
    const tokenizer = tokens.filter((t) => t.begin >= found.begin && t.end <= found.end).map((t) => t.reading).join('');
    expect(made).toMatchObject({ site_id: `p${found.begin}`, entry_id: 'proofread', surface: found.surface, tokenizer_reading: tokenizer, changed_from_tokenizer: tokenizer !== found.suggested });
    // The plain words are rebuilt: none of them lies under the accepted span any more.
    expect(ctx.state.words.some((w) => w.begin < found.end && found.begin < w.end)).toBe(false);
    expect(ctx.state.proof.records.map((r) => r.status)).toEqual(['yours', 'accepted']);

    await actions.rejectFinding(ctx.state.proof.records[1]!);
    expect(dropCorrection).toHaveBeenCalledWith(found.begin, found.end, found.suggested);
    expect(ctx.state.fixes).toEqual(undoneFixes);
    expect(readingsOf(checked.decisions)).toEqual(undoneDecisions);
    expect(ctx.state.proof.records.map((r) => r.status)).toEqual(['yours', 'rejected']);
    if (found.current === '') {
      // The analyzer's word shows again.
      expect(ctx.state.words.map((w) => [w.begin, w.end])).toContainEqual([3, 5]);
    }
  });

  it('without a check result only the fixes change', () => {
    const { ctx, actions } = page();
    ctx.state.checked = null;
    actions.setFindingReading(finding(0, 2, 'きょう', 'こんにち'), 'こんにち');
    expect(ctx.state.fixes).toEqual([{ begin: 0, end: 2, reading: 'こんにち' }]);
  });
});

describe('marking paragraphs done', () => {
  const keyNow = (ctx: ReturnType<typeof page>['ctx'], offset: number) => {
    const words = proofWords(text, ctx.state.checked!.decisions, tokens, ctx.state.fixes);
    return paragraphKey(proofParagraphs(text, words).find((p) => p.offset === offset)!);
  };

  it('adds the key of each paragraph an offset lies in, once, with the readings as they are now', async () => {
    const { ctx, actions } = page();
    await actions.acceptFinding(finding(6, 8, 'あす', 'あした'));
    await actions.markParagraphsDone([0, 7, 8]);
    await actions.markParagraphsDone([1]);
    expect(ctx.state.proof.done).toEqual([keyNow(ctx, 6), keyNow(ctx, 0)]);
    expect(new Set(ctx.state.proof.done).size).toBe(2);
  });

  it('keeps the last 5000 keys, dropping the oldest', async () => {
    const { ctx, actions } = page();
    ctx.state.proof.done = Array.from({ length: doneMax }, (_, i) => `k${i}`);
    await actions.markParagraphsDone([0]);
    expect(ctx.state.proof.done).toHaveLength(doneMax);
    expect(ctx.state.proof.done[0]).toBe('k1');
    expect(ctx.state.proof.done.at(-1)).toBe(keyNow(ctx, 0));
  });

  it.each<[string, string[], string[], string[]]>([
    ['new keys go at the end', ['a', 'b'], ['c'], ['a', 'b', 'c']],
    ['a key already there moves to the end, once', ['a', 'b', 'c'], ['a', 'a'], ['b', 'c', 'a']],
    ['nothing added', ['a'], [], ['a']],
  ])('addDone: %s', (_name, done, keys, expected) => {
    expect(addDone(done, keys)).toEqual(expected);
  });

  it('does nothing without a check result', async () => {
    const { ctx, actions } = page();
    ctx.state.checked = null;
    await actions.markParagraphsDone([0]);
    expect(ctx.state.proof.done).toEqual([]);
  });
});
