import { describe, expect, it } from 'vitest';
import type { ReadingFix, Span } from '../check/check-types';
import { dictionaryFixes } from './dictionary-fixes';
import type { UserEntry, WordDict } from './dict-types';
import { seededRandom } from './test-random';

const fixed = (surface: string, reading: string): UserEntry => ({ surface, fixed: reading });
const mine = (...entries: UserEntry[]): WordDict[] => [{ id: 'mine', name: 'マイ辞書', entries }];
const fix = (begin: number, end: number, reading: string): ReadingFix => ({ begin, end, reading });
/** Tokens cut at the given offsets of a text of length n. */
const tokensAt = (n: number, ...cuts: number[]): Span[] =>
  [0, ...cuts, n].slice(0, -1).map((begin, i) => ({ begin, end: [...cuts, n][i] as number }));

describe('dictionaryFixes', () => {
  // 東京都庁へ行く: 東京都 at 0–3, 京都 at 1–3.
  const text = '東京都庁へ行く、京都へ';
  it.each<[string, WordDict[], ReadingFix[], Span[] | null, ReadingFix[], number, number]>([
    ['the longer word wins over a shorter one inside it, which still counts elsewhere',
      mine(fixed('京都', 'きょうと'), fixed('東京都', 'とうきょうと')), [], null,
      [fix(0, 3, 'とうきょうと'), fix(8, 10, 'きょうと')], 0, 0],
    ['a user fix wins and the word it covers is not counted, even with tokens',
      mine(fixed('東京都', 'とうきょうと')), [fix(1, 2, 'けい')], tokensAt(11, 3, 4),
      [], 0, 0],
    ['with tokens, a word that starts inside a token is misaligned',
      mine(fixed('京都', 'きょうと')), [], tokensAt(11, 3, 4, 5, 7, 8, 10),
      [fix(8, 10, 'きょうと')], 0, 1],
    ['begin and end may sit on different tokens',
      mine(fixed('都庁へ', 'とちょうへ')), [], tokensAt(11, 2, 3, 4, 5),
      [fix(2, 5, 'とちょうへ')], 0, 0],
    ['with an empty token list every occurrence is misaligned',
      mine(fixed('京都', 'きょうと')), [], [],
      [], 0, 2],
    ['without a token list nothing is misaligned',
      mine(fixed('京都', 'きょうと')), [], null,
      [fix(1, 3, 'きょうと'), fix(8, 10, 'きょうと')], 0, 0],
    ['a candidates entry counts once however often it stands and gives no fix',
      mine({ surface: '京都', candidates: ['きょうと', 'けいと'] }), [], null,
      [], 1, 0],
    ['no word of the text',
      mine(fixed('大阪', 'おおさか')), [], null,
      [], 0, 0],
  ])('%s', (_, dicts, fixes, tokens, expected, candidates, misaligned) => {
    expect(dictionaryFixes(text, dicts, ['mine'], fixes, tokens)).toEqual({ fixes: expected, candidates, misaligned });
  });

  it('takes occurrences of one word one after the other', () => {
    expect(dictionaryFixes('あああああ', mine(fixed('ああ', 'あー')), ['mine'], [], null).fixes)
      .toEqual([fix(0, 2, 'あー'), fix(2, 4, 'あー')]);
  });

  it('the first dictionary in the list gives the reading, whatever the order of enabled', () => {
    const dicts: WordDict[] = [
      { id: 'a', name: 'A', entries: [fixed('京都', 'きょうと')] },
      { id: 'b', name: 'B', entries: [{ surface: '京都', candidates: ['けいと', 'きょうと'] }, fixed('東京', 'とうきょう')] },
    ];
    expect(dictionaryFixes('京都と東京', dicts, ['b', 'a'], [], null))
      .toEqual({ fixes: [fix(0, 2, 'きょうと'), fix(3, 5, 'とうきょう')], candidates: 0, misaligned: 0 });
  });

  it('equal lengths keep the dictionary order', () => {
    // あい at 0 and いう at 1 overlap; the one listed first takes the place.
    expect(dictionaryFixes('あいう', mine(fixed('いう', 'に'), fixed('あい', 'いち')), ['mine'], [], null).fixes)
      .toEqual([fix(1, 3, 'に')]);
  });

  it.each(Array.from({ length: 60 }, (_, i) => i + 1))('seed %i: the same as searching word by word', (seed) => {
    const r = seededRandom(seed);
    const alphabet = ['あ', 'い', '猫', '𠮷'];
    const word = (n: number) => Array.from({ length: n }, () => r.pick(alphabet)).join('');
    const text = word(r.below(120));
    const entries = Array.from({ length: r.below(25) }, (_, i): UserEntry =>
      r.below(5) === 0 ? { surface: word(1 + r.below(4)), candidates: ['あ', 'い'] } : fixed(word(1 + r.below(4)), `よ${i}`));
    const fixes = r.below(2) === 0 ? [] : [fix(r.below(20), 20 + r.below(10), 'て')];
    const tokens = r.below(3) === 0 ? null : tokensAt(text.length, ...[...new Set(Array.from({ length: r.below(40) }, () => 1 + r.below(Math.max(1, text.length - 1))))].filter((c) => c < text.length).sort((a, b) => a - b));
    expect(dictionaryFixes(text, mine(...entries), ['mine'], fixes, tokens)).toEqual(reference(text, entries, fixes, tokens));
  });
});

/** Word by word with indexOf, as the rule reads. */
function reference(text: string, entries: UserEntry[], fixes: Span[], tokens: Span[] | null) {
  const seen = new Set<string>();
  let candidates = 0;
  const noted: UserEntry[] = [];
  for (const e of entries) {
    if (seen.has(e.surface) || !text.includes(e.surface)) continue;
    seen.add(e.surface);
    if (e.fixed != null) noted.push(e);
    else candidates++;
  }
  noted.sort((a, b) => b.surface.length - a.surface.length);
  const taken: Span[] = [...fixes];
  const made: ReadingFix[] = [];
  let misaligned = 0;
  for (const e of noted) {
    for (let at = text.indexOf(e.surface); at >= 0; at = text.indexOf(e.surface, at + e.surface.length)) {
      const span = { begin: at, end: at + e.surface.length };
      if (taken.some((t) => t.begin < span.end && span.begin < t.end)) continue;
      if (tokens && !(tokens.some((t) => t.begin === span.begin) && tokens.some((t) => t.end === span.end))) {
        misaligned++;
        continue;
      }
      taken.push(span);
      made.push({ ...span, reading: e.fixed as string });
    }
  }
  return { fixes: made.sort((a, b) => a.begin - b.begin), candidates, misaligned };
}
