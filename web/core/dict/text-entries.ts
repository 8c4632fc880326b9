// The dictionary words a check sends along with the text.
import type { TextEntries, WordDict } from './dict-types';
import { indexSurfaces, sweepText } from './surface-index';

export const maxTextEntries = 500;

/**
 * The entries whose surface the text contains anywhere (inside longer words too), one per
 * surface, the first in dictionary order winning; the first 500 in that order are sent.
 */
export function entriesInText(text: string, dicts: readonly WordDict[], enabled: readonly string[]): TextEntries {
  const index = indexSurfaces(dicts, enabled);
  const { found } = sweepText(text, index);
  const taken = index.words.filter((_, i) => found[i] === 1);
  return { entries: taken.slice(0, maxTextEntries), dropped: Math.max(0, taken.length - maxTextEntries) };
}
