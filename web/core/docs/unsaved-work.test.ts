import { describe, expect, it } from 'vitest';
import { emptyMark, hasUnsavedWork, markOf, type WorkParts } from './unsaved-work';
import type { CheckResult } from '../check/check-types';

function opened(): WorkParts {
  const checked = { tokens: [], decisions: [], stats: {} } as unknown as CheckResult;
  return {
    text: '吾輩は猫である。',
    fixes: [{ begin: 0, end: 2, reading: 'わがはい' }],
    pinned: [],
    checked,
    proof: { records: [{ begin: 3, end: 4, surface: '猫', current: 'ねこ', suggested: 'ねこ', kind: '', note: '', zel: null, status: 'open' }], done: [] },
  };
}

describe('unsaved work', () => {
  it('an empty page and a page just opened or saved hold nothing unsaved', () => {
    expect(hasUnsavedWork(emptyMark(), { text: '', fixes: [], pinned: [], checked: null, proof: { records: [], done: [] } })).toBe(false);
    const now = opened();
    expect(hasUnsavedWork(markOf(now), now)).toBe(false);
    // Equal fixes in a new list (a merge that added nothing) are not a change.
    expect(hasUnsavedWork(markOf(now), { ...now, fixes: now.fixes.map((f) => ({ ...f })) })).toBe(false);
  });

  it.each<[string, (parts: WorkParts) => void]>([
    ['the text', (p) => (p.text += '。')],
    ['a fix', (p) => (p.fixes = [{ begin: 0, end: 2, reading: 'わがはい' }, { begin: 3, end: 4, reading: 'ねこ' }])],
    ['a fix reading', (p) => (p.fixes = [{ begin: 0, end: 2, reading: 'わがはえ' }])],
    ['a fix removed', (p) => (p.fixes = [])],
    ['a pinned reading', (p) => (p.pinned = [{ begin: 0, end: 2, reading: 'わがはい' }])],
    ['the check result', (p) => (p.checked = { ...p.checked! })],
    ['a decision of the check result', (p) => (p.checked!.decisions = [])],
    ['no check result any more', (p) => (p.checked = null)],
    ['a finding accepted in place', (p) => (p.proof.records[0]!.status = 'accepted')],
    ['a paragraph proofread', (p) => p.proof.done.push('k')],
  ])('a change of %s is unsaved', (_, change) => {
    const now = opened();
    const mark = markOf(now);
    change(now);
    expect(hasUnsavedWork(mark, now)).toBe(true);
  });
});
