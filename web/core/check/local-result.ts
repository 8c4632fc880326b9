// The local analyzer's tokens turned into a check result of the service's shape, so that the
// reading view, the panel, the exports and synthesis work unchanged in local mode. No AI and no
// service: one decision per kanji word with a reading, and one per fix.
import type { LocalToken } from '../base/bridge-types';
import type { AnalysisToken, CheckResult, ReadingDecision, ReadingFix, Span } from './check-types';
import { overlapsAnyOf } from './fix-lists';
import { hasKanji, toHiragana } from './kana';
import { dictionaryFixes } from '../dict/dictionary-fixes';
import type { WordDict } from '../dict/dict-types';

/** The dictionary fixes of the local road and what could not be applied. */
export interface LocalDictFixes {
  /** The fixed entries found in the text, as fixes. */
  dict: ReadingFix[];
  /** The user's fixes followed by the dictionary fixes. */
  all: ReadingFix[];
  /** Entries in candidates form that occur in the text (they need AI). */
  candidates: number;
  /** Occurrences of fixed entries that would cut a token. */
  misaligned: number;
}

const katakanaOnly = /^[\u30a1-\u30faー]+$/;

export function fromLocalTokens(tokens: readonly LocalToken[]): AnalysisToken[] {
  return tokens.map((token, index) => ({
    index,
    surface: token.surface,
    begin: token.begin,
    end: token.end,
    // The pronunciation decides whether there is a reading; the written form, when it is plain
    // katakana, gives it without the long-vowel marks of speech (キョウ, not キョー).
    reading:
      token.pron == null ? '' : toHiragana(token.form != null && katakanaOnly.test(token.form) ? token.form : token.pron),
    reading_raw: token.pron ?? '',
    pos: [token.pos, '*', '*', '*'],
    dictionary_form: token.surface,
    is_oov: token.pos === 'UNK',
  }));
}

/** The token with exactly this span, by binary search over the tokens in text order. */
function tokenWithSpan(tokens: readonly AnalysisToken[], span: Span): AnalysisToken | undefined {
  let low = 0;
  let high = tokens.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((tokens[middle] as AnalysisToken).begin < span.begin) low = middle + 1;
    else high = middle;
  }
  for (let i = low; i < tokens.length && (tokens[i] as AnalysisToken).begin === span.begin; i++) {
    if ((tokens[i] as AnalysisToken).end === span.end) return tokens[i];
  }
  return undefined;
}

function fixDecision(text: string, fix: ReadingFix, source: 'override' | 'user_fixed', tokenReading: string): ReadingDecision {
  return {
    site_id: `f${fix.begin}`,
    entry_id: 'fix',
    surface: text.slice(fix.begin, fix.end),
    begin: fix.begin,
    end: fix.end,
    reading: fix.reading,
    source,
    confidence: null,
    probabilities: null,
    tokenizer_reading: tokenReading,
    changed_from_tokenizer: fix.reading !== tokenReading,
    latency_ms: null,
  };
}

export function localCheckResult(
  text: string,
  tokens: AnalysisToken[],
  fixes: readonly ReadingFix[],
  dictFixes: readonly ReadingFix[],
): CheckResult {
  const isFixed = overlapsAnyOf([...fixes, ...dictFixes]);
  const decisions: ReadingDecision[] = [];
  // Numbered over every kanji word with a reading, so ids skip the words a fix replaced.
  let n = 0;
  for (const token of tokens) {
    if (token.reading === '' || !hasKanji(token.surface)) continue;
    n++;
    if (isFixed(token)) continue;
    decisions.push({
      site_id: `l${n}`,
      entry_id: 'local',
      surface: token.surface,
      begin: token.begin,
      end: token.end,
      reading: token.reading,
      source: 'rule',
      confidence: null,
      probabilities: null,
      tokenizer_reading: token.reading,
      changed_from_tokenizer: false,
      latency_ms: null,
    });
  }
  const tokenReading = (fix: Span): string => tokenWithSpan(tokens, fix)?.reading ?? '';
  for (const fix of fixes) decisions.push(fixDecision(text, fix, 'override', tokenReading(fix)));
  for (const fix of dictFixes) decisions.push(fixDecision(text, fix, 'user_fixed', tokenReading(fix)));
  decisions.sort((a, b) => a.begin - b.begin);
  return { chunks: [], decisions, sites: [], tokens, degraded: false, warnings: [] };
}

/** The hiragana a token is spoken with: its pronunciation with long-vowel marks, else its reading. */
function spokenReading(token: AnalysisToken): string {
  return token.reading_raw !== '' ? toHiragana(token.reading_raw) : token.reading;
}

/** The text with every fix's reading and every token's spoken reading put in place. */
export function kanaText(text: string, tokens: readonly AnalysisToken[], fixes: readonly ReadingFix[]): string {
  const isFixed = overlapsAnyOf(fixes);
  type Item = Span & { reading: string; fix: boolean };
  const items: Item[] = fixes.map((fix) => ({ begin: fix.begin, end: fix.end, reading: fix.reading, fix: true }));
  for (const token of tokens) {
    const reading = spokenReading(token);
    if (reading !== '' && !isFixed(token)) items.push({ begin: token.begin, end: token.end, reading, fix: false });
  }
  items.sort((a, b) => a.begin - b.begin || Number(b.fix) - Number(a.fix));
  const parts: string[] = [];
  let position = 0;
  for (const item of items) {
    if (item.begin < position) continue;
    parts.push(text.slice(position, item.begin), item.reading);
    position = item.end;
  }
  parts.push(text.slice(position));
  return parts.join('');
}

/** The fixed entries of the enabled dictionaries over the analysed text, after the user's fixes. */
export function localDictFixes(
  analysed: string,
  dicts: readonly WordDict[],
  enabled: readonly string[],
  fixes: readonly ReadingFix[],
  tokens: readonly AnalysisToken[] | null,
): LocalDictFixes {
  const found = dictionaryFixes(analysed, dicts, enabled, fixes, tokens);
  return { dict: found.fixes, all: [...fixes, ...found.fixes], candidates: found.candidates, misaligned: found.misaligned };
}
