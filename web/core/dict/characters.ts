// Counting and cutting text by characters (code points), so that a cut never parts a surrogate
// pair: the native side refuses text holding half a pair.

export function characterCount(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    if (!isPairStart(text, i)) count++;
  }
  return count;
}

/** The longest start of the text of at most `units` UTF-16 code units that ends between characters. */
export function cutUnits(text: string, units: number): string {
  if (text.length <= units) return text;
  const end = units > 0 && isPairStart(text, units - 1) ? units - 1 : units;
  return text.slice(0, Math.max(0, end));
}

/** True when `at` falls between the two halves of a surrogate pair. */
export function splitsPair(text: string, at: number): boolean {
  if (at <= 0 || at >= text.length) return false;
  const before = text.charCodeAt(at - 1);
  const after = text.charCodeAt(at);
  return before >= 0xd800 && before <= 0xdbff && after >= 0xdc00 && after <= 0xdfff;
}

function isPairStart(text: string, i: number): boolean {
  return splitsPair(text, i + 1);
}

const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/**
 * The text with every half of a surrogate pair that stands alone replaced by U+FFFD. The length
 * stays, so offsets into the text stay valid; neither a file nor the native side holds half a pair.
 */
export function wellFormed(text: string): string {
  return text.replace(loneSurrogate, '\ufffd');
}
