// Which analyzer tokens the reading view shows as plain words: the ones a reader may want to
// look at (kanji, or no usable reading) that no decision covers.
import type { AnalysisToken, ReadingDecision, Span } from './check-types';

const kanjiPattern = /[\p{Script=Han}々〆ヵヶ]/u;
const latinPattern = /[A-Za-zＡ-Ｚａ-ｚ]/;
const kanaTextPattern = /^[\u3041-\u3096\u30a1-\u30fa\u30fc]+$/;

export const hasKanji = (text: string): boolean => kanjiPattern.test(text);
export const hasLatin = (text: string): boolean => latinPattern.test(text);
export const isKanaText = (text: string): boolean => kanaTextPattern.test(text);

/** A word without a usable reading: kanji read as nothing, or Latin letters not read as kana. */
export function isOov(token: Pick<AnalysisToken, 'surface' | 'reading'>): boolean {
  if (hasKanji(token.surface) && token.reading === '') return true;
  return hasLatin(token.surface) && !isKanaText(token.reading);
}

/**
 * The tokens with kanji or without a usable reading that overlap no decision, in token order.
 * One sweep over both lists sorted by position, so a long manuscript is not scanned per token.
 */
export function plainWords(tokens: readonly AnalysisToken[], decisions: readonly Span[]): AnalysisToken[] {
  const byBegin = [...decisions].sort((a, b) => a.begin - b.begin);
  const order = tokens.map((_, i) => i).sort((a, b) => tokens[a]!.end - tokens[b]!.end);
  const covered = new Uint8Array(tokens.length);
  let next = 0;
  let reach = -Infinity;
  for (const i of order) {
    const token = tokens[i]!;
    while (next < byBegin.length && byBegin[next]!.begin < token.end) reach = Math.max(reach, byBegin[next++]!.end);
    if (reach > token.begin) covered[i] = 1;
  }
  return tokens.filter((token, i) => covered[i] === 0 && (hasKanji(token.surface) || isOov(token)));
}
