import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { UserEntry } from '../base/bridge-types';
import type { ProofFinding } from './proofread-state';
import {
  builtinReason,
  elsewhereNote,
  findingLine,
  isBuiltinSite,
  learnProposals,
  proposalEntry,
  sameEntryReason,
  singleCharacterNote,
  surfaceCounts,
  tooLongReason,
  type LearnProposal,
} from './proof-learn';

/** A finding at the first place of the surface in the text (accepted unless told). */
function finding(text: string, surface: string, current: string, suggested: string, more: Partial<ProofFinding> = {}): ProofFinding {
  const begin = text.indexOf(surface);
  if (begin < 0) throw new Error(`${surface} is not in the text`);
  return { begin, end: begin + surface.length, surface, current, suggested, kind: '読み違い', note: '', zel: null, status: 'accepted', ...more };
}

const noBuiltin = () => false;
const proposalOf = (found: LearnProposal[]) => {
  expect(found).toHaveLength(1);
  const { learnable, reason, on, mode, canCandidates, existing, note } = found[0]!;
  return { learnable, reason, on, mode, canCandidates, existing, note };
};
const longSurface = '一二三四五六七八九十一二三四五六七';

describe('learnProposals', () => {
  it.each([
    {
      name: 'a single kanji with a known other reading: candidates, not preselected',
      text: '私は行く。',
      f: ['私', 'わたし', 'わたくし'],
      want: { learnable: true, reason: null, on: false, mode: 'candidates', canCandidates: true, existing: null, note: singleCharacterNote },
    },
    {
      name: 'a single kanji without a current reading stays fixed',
      text: '彁の字。',
      f: ['彁', '', 'か'],
      want: { learnable: true, reason: null, on: false, mode: 'fixed', canCandidates: false, existing: null, note: singleCharacterNote },
    },
    {
      name: 'a single character outside the basic plane is one character',
      text: '𠮷がいる。',
      f: ['𠮷', 'きち', 'よし'],
      want: { learnable: true, reason: null, on: false, mode: 'candidates', canCandidates: true, existing: null, note: singleCharacterNote },
    },
    {
      name: 'a current reading over 32 letters allows no candidates entry: fixed',
      text: '東雲の空、東雲の海。',
      f: ['東雲', 'あ'.repeat(33), 'しののめ'],
      want: { learnable: true, reason: null, on: true, mode: 'fixed', canCandidates: false, existing: null, note: elsewhereNote },
    },
    {
      name: 'a kanji word found once: fixed and preselected',
      text: '東雲の空。',
      f: ['東雲', 'とううん', 'しののめ'],
      want: { learnable: true, reason: null, on: true, mode: 'fixed', canCandidates: true, existing: null, note: null },
    },
    {
      name: 'a kana word is not preselected',
      text: 'いろはの歌。',
      f: ['いろは', 'いろは', 'いろは'],
      want: { learnable: true, reason: null, on: false, mode: 'fixed', canCandidates: false, existing: null, note: null },
    },
    {
      name: 'a word that occurs elsewhere in the text: candidates, with the note',
      text: '東雲の空。東雲の雲。',
      f: ['東雲', 'とううん', 'しののめ'],
      want: { learnable: true, reason: null, on: true, mode: 'candidates', canCandidates: true, existing: null, note: elsewhereNote },
    },
    {
      name: '16 code units can be learned',
      text: `${longSurface.slice(0, 16)}。`,
      f: [longSurface.slice(0, 16), 'よみ', 'かず'],
      want: { learnable: true, reason: null, on: true, mode: 'fixed', canCandidates: true, existing: null, note: null },
    },
    {
      name: '17 code units cannot',
      text: `${longSurface}。`,
      f: [longSurface, 'よみ', 'かず'],
      want: { learnable: false, reason: tooLongReason, on: false, mode: 'fixed', canCandidates: true, existing: null, note: null },
    },
    {
      name: 'nine characters outside the basic plane are 18 code units',
      text: '𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷。',
      f: ['𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷', 'よみ', 'かず'],
      want: { learnable: false, reason: tooLongReason, on: false, mode: 'fixed', canCandidates: true, existing: null, note: null },
    },
  ])('$name', ({ text, f, want }) => {
    const [surface, current, suggested] = f as [string, string, string];
    expect(proposalOf(learnProposals([finding(text, surface, current, suggested)], text, [], noBuiltin))).toEqual(want);
  });

  it('counts every accepted finding of the surface before calling it elsewhere', () => {
    const text = '東雲の空。東雲の雲。';
    const first = finding(text, '東雲', 'とううん', 'しののめ');
    const second = { ...first, begin: 5, end: 7 };
    const found = learnProposals([first, second], text, [], noBuiltin);
    expect(found.map((p) => [p.index, p.mode, p.note])).toEqual([
      [0, 'fixed', null],
      [1, 'fixed', null],
    ]);
    const withOpen = learnProposals([first, { ...second, status: 'open' }], text, [], noBuiltin);
    expect(withOpen.map((p) => [p.index, p.mode, p.note])).toEqual([[0, 'candidates', elsewhereNote]]);
  });

  it('a finding on a site of the service dictionary cannot be learned', () => {
    const text = '東雲の空。';
    const f = finding(text, '東雲', 'とううん', 'しののめ');
    const sites = [{ begin: 0, end: 2, entry_id: 'e_12' }];
    expect(proposalOf(learnProposals([f], text, [], (x) => isBuiltinSite(x, sites)))).toMatchObject({
      learnable: false,
      reason: builtinReason,
      on: false,
    });
  });

  it.each([
    { name: 'the service dictionary at exactly the span', sites: [{ begin: 0, end: 2, entry_id: 'e_12' }], want: true },
    { name: 'a user entry at the span', sites: [{ begin: 0, end: 2, entry_id: 'u_mine_3' }], want: false },
    { name: 'a proofreading override at the span', sites: [{ begin: 0, end: 2, entry_id: 'proofread' }], want: false },
    { name: 'the service dictionary over a longer span', sites: [{ begin: 0, end: 3, entry_id: 'e_12' }], want: false },
  ])('isBuiltinSite: $name', ({ sites, want }) => {
    expect(isBuiltinSite({ begin: 0, end: 2 }, sites)).toBe(want);
  });

  it.each<{ name: string; entry: UserEntry; f: [string, string, string]; text: string; want: object }>([
    {
      name: 'the same fixed reading is already learned',
      text: '東雲の空。',
      entry: { surface: '東雲', fixed: 'しののめ' },
      f: ['東雲', 'とううん', 'しののめ'],
      want: { learnable: false, reason: sameEntryReason, on: false, existing: null },
    },
    {
      name: 'the same candidates are already learned',
      text: '私は行く。',
      entry: { surface: '私', candidates: ['わたし', 'わたくし'] },
      f: ['私', 'わたし', 'わたくし'],
      want: { learnable: false, reason: sameEntryReason, on: false, existing: null },
    },
    {
      name: 'candidates in another order are another entry',
      text: '私は行く。',
      entry: { surface: '私', candidates: ['わたくし', 'わたし'] },
      f: ['私', 'わたし', 'わたくし'],
      want: {
        learnable: true,
        reason: null,
        on: false,
        existing: { surface: '私', candidates: ['わたくし', 'わたし'] },
        note: '今は わたくし・わたし で覚えています（選ぶと置き換えます）',
      },
    },
    {
      name: 'another fixed reading is offered for replacing',
      text: '東雲の空。',
      entry: { surface: '東雲', fixed: 'とううん' },
      f: ['東雲', 'とううん', 'しののめ'],
      want: {
        learnable: true,
        reason: null,
        on: false,
        mode: 'fixed',
        existing: { surface: '東雲', fixed: 'とううん' },
        note: '今は とううん で覚えています（選ぶと置き換えます）',
      },
    },
  ])('against the learn target: $name', ({ text, entry, f, want }) => {
    const entries = [{ surface: '他', fixed: 'ほか' }, entry];
    expect(proposalOf(learnProposals([finding(text, ...f)], text, entries, noBuiltin))).toMatchObject(want);
  });

  it('offers only accepted findings not yet learned, by their place in the records', () => {
    const text = '甲乙丙丁戊。';
    const records = [
      finding(text, '甲', 'こう', 'きのえ', { status: 'open' }),
      finding(text, '乙', 'おつ', 'きのと'),
      finding(text, '丙', 'へい', 'ひのえ', { status: 'rejected' }),
      finding(text, '丁', 'てい', 'ひのと', { learned: 'mine' }),
      finding(text, '戊', 'ぼ', 'つちのえ', { status: 'yours' }),
    ];
    expect(learnProposals(records, text, [], noBuiltin).map((p) => p.index)).toEqual([1]);
  });
});

describe('proposalEntry', () => {
  const text = '私は行く。';
  it.each([
    { name: 'candidates: the current reading, then the suggested one', f: ['私', 'わたし', 'わたくし'], mode: 'candidates', want: { surface: '私', candidates: ['わたし', 'わたくし'] } },
    { name: 'candidates without a current reading: fixed', f: ['私', '', 'わたくし'], mode: 'candidates', want: { surface: '私', fixed: 'わたくし' } },
    { name: 'candidates with the same reading: fixed', f: ['私', 'わたくし', 'わたくし'], mode: 'candidates', want: { surface: '私', fixed: 'わたくし' } },
    { name: 'candidates with a current reading in katakana: fixed', f: ['私', 'ワタシ', 'わたくし'], mode: 'candidates', want: { surface: '私', fixed: 'わたくし' } },
    { name: 'fixed', f: ['私', 'わたし', 'わたくし'], mode: 'fixed', want: { surface: '私', fixed: 'わたくし' } },
  ] as { name: string; f: [string, string, string]; mode: 'fixed' | 'candidates'; want: object }[])('$name', ({ f, mode, want }) => {
    expect(proposalEntry(finding(text, ...f), mode)).toEqual(want);
  });
});

describe('findingLine', () => {
  const text = '東雲の空。';
  const dicts = [{ id: 'd1', name: '地名', entries: [] }];
  it.each([
    { name: 'accepted', more: {}, want: '東雲: とううん → しののめ（読み違い）・AI の読みにしました' },
    { name: 'with a note', more: { note: '夜明け', status: 'open' }, want: '東雲: とううん → しののめ（読み違い・夜明け）・未決' },
    { name: 'no current reading', more: { current: '', status: 'rejected' }, want: '東雲: 読みなし → しののめ（読み違い）・元に戻しました' },
    {
      name: 'yours',
      more: { status: 'yours', kind: '熟字訓' },
      want: '東雲: とううん → しののめ（熟字訓）・あなたが決めた読みに重なるので、変えていません',
    },
    { name: 'learned', more: { learned: 'd1' }, want: '東雲: とううん → しののめ（読み違い）・AI の読みにしました・地名 に覚えました' },
    { name: 'learned into a dictionary gone since', more: { learned: 'old' }, want: '東雲: とううん → しののめ（読み違い）・AI の読みにしました・old に覚えました' },
  ] as { name: string; more: Partial<ProofFinding>; want: string }[])('$name', ({ more, want }) => {
    expect(findingLine(finding(text, '東雲', 'とううん', 'しののめ', more), dicts)).toBe(want);
  });
});

describe('surfaceCounts', () => {
  it.each([
    { name: 'occurrences do not overlap', text: 'あああ', surfaces: ['ああ'], want: [['ああ', 1]] },
    { name: 'surfaces with the same first character', text: '東雲の東。東雲', surfaces: ['東', '東雲'], want: [['東', 3], ['東雲', 2]] },
    { name: 'a surrogate pair', text: '𠮷野の𠮷', surfaces: ['𠮷', '𠮷野'], want: [['𠮷', 2], ['𠮷野', 1]] },
    { name: 'absent and empty surfaces', text: '雨', surfaces: ['晴', ''], want: [['晴', 0]] },
    { name: 'one unit at the very end', text: '雨の雨', surfaces: ['雨', 'の雨'], want: [['雨', 2], ['の雨', 1]] },
    { name: 'surfaces with the same first two units', text: '東雲町の東雲', surfaces: ['東雲町', '東雲', '東雲'], want: [['東雲町', 1], ['東雲', 2]] },
  ])('$name', ({ text, surfaces, want }) => {
    expect([...surfaceCounts(text, surfaces)]).toEqual(want);
  });

  // The corpus lives beside the repository (../shared/corpus), read in place.
  const corpus = readFileSync(join(__dirname, '..', '..', '..', '..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
  const novel = corpus.repeat(Math.ceil(1_000_000 / corpus.length)).slice(0, 1_000_000);
  it.each([
    ['a long manuscript', corpus],
    ['a novel of 1,000,000 units', novel],
  ])('agrees with a search per surface over %s', (_, text) => {
    const surfaces = [...new Set(corpus.match(/[\p{Script=Han}々]{1,4}/gu)!.filter((_, k) => k % 97 === 0))];
    expect(surfaces.length).toBeGreaterThan(100);
    const one = (surface: string) => {
      let n = 0;
      for (let at = text.indexOf(surface); at >= 0; at = text.indexOf(surface, at + surface.length)) n++;
      return n;
    };
    expect(Object.fromEntries(surfaceCounts(text, surfaces))).toEqual(Object.fromEntries(surfaces.map((s) => [s, one(s)])));
  });
});
