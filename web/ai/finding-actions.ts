// What a proofreading finding does to the readings: accepting puts its reading in (as a user fix
// and an override decision) and records the correction; undoing takes both back. Also the
// paragraph keys of the text that no longer need proofreading.
import type { AiContext } from './context';
import type { AnalysisToken, ReadingDecision, Span } from '../core/check/check-types';
import { addDone, proofreadEntry, type FindingStatus, type ProofFinding } from '../core/ai/proofread-state';
import {
  keysPerLook,
  paragraphKey,
  paragraphsHolding,
  paragraphsOfLines,
  proofParagraphsInSlices,
  proofWordsInSlices,
} from '../core/ai/proof-paragraphs';
import { collectInSlices, sliceClock } from '../core/base/slices';

/** Up to this many offsets, the paragraphs are found from their lines alone. */
const fewOffsets = 16;


export interface FindingActions {
  setFindingReading(finding: ProofFinding, reading: string | null): void;
  acceptFinding(finding: ProofFinding): Promise<void>;
  rejectFinding(finding: ProofFinding): Promise<void>;
  markParagraphsDone(offsets: readonly number[]): Promise<void>;
}

/** The override decision a finding's reading becomes. */
export function findingDecision(
  finding: Pick<ProofFinding, 'begin' | 'end' | 'surface'>,
  reading: string,
  tokens: readonly AnalysisToken[],
): ReadingDecision {
  const tokenizer = tokens
    .filter((t) => t.begin >= finding.begin && t.end <= finding.end)
    .sort((a, b) => a.begin - b.begin)
    .map((t) => t.reading)
    .join('');
  return {
    site_id: `p${finding.begin}`,
    entry_id: proofreadEntry,
    surface: finding.surface,
    begin: finding.begin,
    end: finding.end,
    reading,
    source: 'override',
    confidence: null,
    probabilities: null,
    tokenizer_reading: tokenizer,
    changed_from_tokenizer: reading !== tokenizer,
    latency_ms: null,
  };
}

const sameFinding = (a: ProofFinding, b: ProofFinding): boolean =>
  a === b || (a.begin === b.begin && a.end === b.end && a.suggested === b.suggested);

export function findingActions(ctx: Pick<AiContext, 'state' | 'seams'>): FindingActions {
  const { state, seams } = ctx;

  function setFindingReading(finding: ProofFinding, reading: string | null): void {
    const span: Span = { begin: finding.begin, end: finding.end };
    const tokens = state.checked?.tokens;
    const decision = reading !== null && tokens ? findingDecision(finding, reading, tokens) : null;
    seams.view.setSpanReading(span, reading, decision);
  }

  function setStatus(finding: ProofFinding, status: FindingStatus): void {
    const records = state.proof.records;
    const i = records.findIndex((record) => sameFinding(record, finding));
    const next = { ...(i >= 0 ? records[i]! : finding), status };
    if (i >= 0) state.proof.records = records.map((r, k) => (k === i ? next : r));
  }

  async function acceptFinding(finding: ProofFinding): Promise<void> {
    const before = seams.records.currentReading(finding.begin, finding.end);
    await seams.records.recordCorrection(finding.begin, finding.end, before, finding.suggested, 'proofread');
    setFindingReading(finding, finding.suggested);
    setStatus(finding, 'accepted');
  }

  async function rejectFinding(finding: ProofFinding): Promise<void> {
    await seams.records.dropCorrection(finding.begin, finding.end, finding.suggested);
    // Without a reading before, the decisions there go and the analyzer's readings show again.
    setFindingReading(finding, finding.current === '' ? null : finding.current);
    setStatus(finding, 'rejected');
  }

  /**
   * A few offsets (a finding accepted or undone) need only their lines; the many of a whole run
   * need the whole text, which is gone through in slices.
   */
  async function markParagraphsDone(offsets: readonly number[]): Promise<void> {
    const checked = state.checked;
    if (!checked || offsets.length === 0) return;
    const text = seams.check.analysedText();
    const sources = { decisions: checked.decisions, tokens: checked.tokens, fixes: state.fixes };
    const near = offsets.length <= fewOffsets ? paragraphsOfLines(text, sources, offsets) : null;
    if (near) {
      state.proof.done = addDone(state.proof.done, paragraphsHolding(near, offsets).map(paragraphKey));
      return;
    }
    const clock = sliceClock();
    const words = await proofWordsInSlices(text, sources.decisions, sources.tokens, sources.fixes, clock);
    const paragraphs = await proofParagraphsInSlices(text, words, clock);
    const keys = await collectInSlices(paragraphsHolding(paragraphs, offsets), paragraphKey, clock, keysPerLook);
    // The text changed meanwhile (its check result went with it): these paragraphs are gone.
    if (state.checked !== checked) return;
    state.proof.done = addDone(state.proof.done, keys);
  }

  return { setFindingReading, acceptFinding, rejectFinding, markParagraphsDone };
}
