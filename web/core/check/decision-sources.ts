// Where a decided reading came from: its colour class in the reading view and whether a
// check pins it, so that later requests reproduce it.
import type { ReadingDecision, ReadingFix } from './check-types';

export type SourceClass = 'zel' | 'cache' | 'claude' | 'openai' | 'override' | 'rule' | 'local' | 'tokenizer';

interface SourceRow {
  colour: SourceClass;
  pinned: boolean;
}

/** Every source the page tells apart; any other value is drawn as the analyzer's and pinned. */
const sourceTable = new Map<string, SourceRow>([
  ['zel', { colour: 'zel', pinned: true }],
  ['cache', { colour: 'cache', pinned: true }],
  ['escalated', { colour: 'claude', pinned: true }],
  ['llm', { colour: 'claude', pinned: true }],
  ['openai', { colour: 'openai', pinned: true }],
  ['override', { colour: 'override', pinned: false }],
  ['user_fixed', { colour: 'override', pinned: false }],
  ['rule', { colour: 'rule', pinned: true }],
  ['compound', { colour: 'rule', pinned: true }],
  ['style', { colour: 'rule', pinned: true }],
  ['fallback_error', { colour: 'tokenizer', pinned: false }],
  ['fallback_timeout', { colour: 'tokenizer', pinned: false }],
  ['fallback_breaker_open', { colour: 'tokenizer', pinned: false }],
  ['fallback_disabled', { colour: 'tokenizer', pinned: false }],
]);

const otherSource: SourceRow = { colour: 'tokenizer', pinned: true };

const rowOf = (source: string): SourceRow => sourceTable.get(source) ?? otherSource;

/** The colour class of a source value. */
export function sourceClass(source: string): SourceClass {
  return rowOf(source).colour;
}

/** The colour class of a decision: "local" for a local analysis's rule decision. */
export function displaySource(decision: Pick<ReadingDecision, 'source' | 'entry_id'>): SourceClass {
  if (decision.entry_id === 'local' && decision.source === 'rule') return 'local';
  return sourceClass(decision.source);
}

/** True when a check makes decisions of this source pinned readings. */
export function isPinnedSource(source: string): boolean {
  return rowOf(source).pinned;
}

/** The pinned readings of a check's decisions. */
export function pinnedReadings(decisions: readonly ReadingDecision[]): ReadingFix[] {
  const pinned: ReadingFix[] = [];
  for (const d of decisions) {
    const reading = pinnedReading(d);
    if (reading !== null) pinned.push(reading);
  }
  return pinned;
}

/** The pinned reading of one decision, or null when its source is not pinned. */
export function pinnedReading(d: ReadingDecision): ReadingFix | null {
  return isPinnedSource(d.source) ? { begin: d.begin, end: d.end, reading: d.reading } : null;
}

/** The margin below which a Zel decision counts as unsure. */
export const unsureMargin = 0.7;

/** A Zel decision whose two most likely readings lie less than the margin apart. */
export function isUnsure(decision: Pick<ReadingDecision, 'source' | 'probabilities'>): boolean {
  if (decision.source !== 'zel' || !decision.probabilities) return false;
  let first = 0;
  let second = 0;
  for (const value of Object.values(decision.probabilities)) {
    if (value > first) {
      second = first;
      first = value;
    } else if (value > second) {
      second = value;
    }
  }
  return first - second < unsureMargin;
}
