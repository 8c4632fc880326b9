// The reading a span has before the user changes it, and where that reading came from.
import type { CheckResult, CurrentReading, ReadingDecision } from '../check/check-types';
import { displaySource } from '../check/decision-sources';

const none: CurrentReading = { reading: '', source: '' };

/** "dict" for a reading from a user dictionary, else the decision's shown source. */
export function decisionSource(decision: Pick<ReadingDecision, 'source' | 'entry_id'>): string {
  if (decision.entry_id.startsWith('u_') || decision.source === 'user_fixed') return 'dict';
  return displaySource(decision);
}

/**
 * The decision with exactly this span; else the analyzer tokens that tile it exactly, their
 * readings joined; else nothing.
 */
export function currentReading(
  checked: Pick<CheckResult, 'decisions' | 'tokens'> | null,
  begin: number,
  end: number,
): CurrentReading {
  if (!checked || begin >= end) return { ...none };
  const decision = checked.decisions.find((d) => d.begin === begin && d.end === end);
  if (decision) return { reading: decision.reading, source: decisionSource(decision) };
  const inside = checked.tokens.filter((t) => t.begin >= begin && t.end <= end).sort((a, b) => a.begin - b.begin);
  let at = begin;
  for (const token of inside) {
    if (token.begin !== at) return { ...none };
    at = token.end;
  }
  if (inside.length === 0 || at !== end) return { ...none };
  return { reading: inside.map((t) => t.reading).join(''), source: 'tokenizer' };
}
