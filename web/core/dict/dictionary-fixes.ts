// The fixed readings the dictionaries give a text on the local road, where the page applies them
// itself: user fixes win, then longer words over shorter ones inside them, and a word counts only
// where the analyzer's token edges allow it.
import type { ReadingFix, Span } from '../check/check-types';
import type { DictFixes, UserEntry, WordDict } from './dict-types';
import { indexSurfaces, sweepText } from './surface-index';

export function dictionaryFixes(
  text: string,
  dicts: readonly WordDict[],
  enabled: readonly string[],
  fixes: readonly Span[],
  tokens: readonly Span[] | null | undefined,
): DictFixes {
  const index = indexSurfaces(dicts, enabled);
  const isFixed = new Uint8Array(index.words.length);
  index.words.forEach((entry, i) => {
    if (entry.fixed != null) isFixed[i] = 1;
  });
  const { found, places } = sweepText(text, index, isFixed);

  let candidates = 0;
  const noted: number[] = [];
  for (let i = 0; i < index.words.length; i++) {
    if (found[i] !== 1) continue;
    if (isFixed[i] === 1) noted.push(i);
    else candidates++;
  }
  // Longest first; Array.prototype.sort is stable, so equal lengths keep the dictionary order.
  const lengthOf = (word: number): number => (index.words[word] as UserEntry).surface.length;
  noted.sort((a, b) => lengthOf(b) - lengthOf(a));

  const n = text.length;
  const taken = new Uint8Array(n);
  for (const fix of fixes) taken.fill(1, clamp(fix.begin, n), clamp(fix.end, n));
  const edges = tokens ? tokenEdges(tokens, n) : null;

  const made: ReadingFix[] = [];
  let misaligned = 0;
  for (const word of noted) {
    const entry = index.words[word] as UserEntry;
    const length = entry.surface.length;
    let after = 0;
    for (const begin of places[word] ?? []) {
      if (begin < after) continue; // occurrences of one word never overlap
      const end = begin + length;
      after = end;
      if (taken.subarray(begin, end).includes(1)) continue;
      if (edges && !(edges.begins[begin] === 1 && edges.ends[end] === 1)) {
        misaligned++;
        continue;
      }
      taken.fill(1, begin, end);
      made.push({ begin, end, reading: entry.fixed as string });
    }
  }
  made.sort((a, b) => a.begin - b.begin);
  return { fixes: made, candidates, misaligned };
}

function clamp(at: number, n: number): number {
  return Math.min(Math.max(0, at), n);
}

function tokenEdges(tokens: readonly Span[], n: number): { begins: Uint8Array; ends: Uint8Array } {
  const begins = new Uint8Array(n + 1);
  const ends = new Uint8Array(n + 1);
  for (const token of tokens) {
    if (token.begin >= 0 && token.begin <= n) begins[token.begin] = 1;
    if (token.end >= 0 && token.end <= n) ends[token.end] = 1;
  }
  return { begins, ends };
}
