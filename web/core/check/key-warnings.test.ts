import { describe, expect, it } from 'vitest';
import { keyWarnings, upperKeyRejected, zelKeyRejected } from './key-warnings';

describe('keyWarnings', () => {
  it.each([
    ['a healthy readiness answer', { zel_key: { status: 'ok' }, claude_key: { status: 'ok' } }, [], []],
    ['rejected Zel key', { zel_key: { status: 'rejected' } }, [], [zelKeyRejected]],
    ['both keys rejected, Zel first', { claude_key: { status: 'rejected' }, zel_key: { status: 'rejected' } }, [], [zelKeyRejected, upperKeyRejected]],
    ['warnings with a chunk prefix, each text once', null, ['chunk 1: inference auth', 'inference auth'], [zelKeyRejected]],
    ['escalation warning', null, ['chunk 2: escalation auth'], [upperKeyRejected]],
    ['a warning that only contains the code', null, ['inference authority', 'no escalation auth here'], []],
    ['meta and warning naming the same key', { zel_key: { status: 'rejected' } }, ['inference auth'], [zelKeyRejected]],
  ])('%s', (_, meta, warnings, texts) => {
    expect(keyWarnings(meta, warnings)).toEqual(texts);
  });
});
