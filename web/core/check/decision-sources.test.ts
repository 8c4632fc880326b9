import { describe, expect, it } from 'vitest';
import { displaySource, isPinnedSource, isUnsure, pinnedReadings, sourceClass } from './decision-sources';
import type { ReadingDecision } from './check-types';

function decision(source: string, extra: Partial<ReadingDecision> = {}): ReadingDecision {
  return {
    site_id: 's0',
    entry_id: 'h_今日',
    surface: '今日',
    begin: 0,
    end: 2,
    reading: 'きょう',
    source,
    confidence: null,
    probabilities: null,
    tokenizer_reading: 'きょう',
    changed_from_tokenizer: false,
    latency_ms: null,
    ...extra,
  };
}

describe('decision sources', () => {
  it.each([
    ['zel', 'zel', true],
    ['cache', 'cache', true],
    ['escalated', 'claude', true],
    ['llm', 'claude', true],
    ['openai', 'openai', true],
    ['override', 'override', false],
    ['user_fixed', 'override', false],
    ['rule', 'rule', true],
    ['compound', 'rule', true],
    ['style', 'rule', true],
    ['fallback_error', 'tokenizer', false],
    ['fallback_timeout', 'tokenizer', false],
    ['fallback_breaker_open', 'tokenizer', false],
    ['fallback_disabled', 'tokenizer', false],
    ['tokenizer', 'tokenizer', true],
    ['claude', 'tokenizer', true],
    ['constructor', 'tokenizer', true],
    ['__proto__', 'tokenizer', true],
    ['', 'tokenizer', true],
  ])('%s is drawn as %s and pinned: %s', (source, colour, pinned) => {
    expect(sourceClass(source)).toBe(colour);
    expect(displaySource(decision(source))).toBe(colour);
    expect(isPinnedSource(source)).toBe(pinned);
  });

  it.each([
    ['rule', 'local', 'local'],
    ['zel', 'local', 'zel'],
    ['rule', 'fix', 'rule'],
  ])('a %s decision with entry %s is drawn as %s', (source, entryId, colour) => {
    expect(displaySource(decision(source, { entry_id: entryId }))).toBe(colour);
  });

  it('pins the readings of every decision but the user\'s and the fallbacks, in order', () => {
    const decisions = [
      decision('zel', { begin: 0, end: 2, reading: 'きょう' }),
      decision('override', { begin: 3, end: 5, reading: 'あす' }),
      decision('fallback_timeout', { begin: 6, end: 8, reading: 'ひとけ' }),
      decision('tokenizer', { begin: 9, end: 10, reading: 'かた' }),
    ];
    expect(pinnedReadings(decisions)).toEqual([
      { begin: 0, end: 2, reading: 'きょう' },
      { begin: 9, end: 10, reading: 'かた' },
    ]);
  });

  it.each([
    ['zel with 0.6 and 0.4', 'zel', { きょう: 0.6, こんにち: 0.4 }, true],
    ['zel with 0.85 and 0.15', 'zel', { きょう: 0.85, こんにち: 0.15 }, false],
    ['zel with 0.5, 0.1 and 0.4 in any order', 'zel', { a: 0.1, b: 0.5, c: 0.4 }, true],
    ['zel with one reading of 0.69', 'zel', { きょう: 0.69 }, true],
    ['zel with one reading of 1', 'zel', { きょう: 1 }, false],
    ['zel with 0.69 and 0.31', 'zel', { こんにち: 0.69, きょう: 0.31 }, true],
    ['zel with 0.9 and 0.1', 'zel', { きょう: 0.9, こんにち: 0.1 }, false],
    ['zel with one reading of 0.6', 'zel', { きょう: 0.6 }, true],
    ['zel with one reading of 0.75', 'zel', { きょう: 0.75 }, false],
    ['zel with an empty table', 'zel', {}, true],
    ['zel with two readings of 0.9', 'zel', { a: 0.9, b: 0.9 }, true],
    ['override with 0.5 and 0.5', 'override', { a: 0.5, b: 0.5 }, false],
    ['zel without probabilities', 'zel', null, false],
    ['cache with 0.5 and 0.5', 'cache', { a: 0.5, b: 0.5 }, false],
  ])('%s is unsure: %s', (_, source, probabilities, unsure) => {
    expect(isUnsure(decision(source, { probabilities }))).toBe(unsure);
  });
});
