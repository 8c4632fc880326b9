// The local analyzer's tokens turned into a check result of the service's shape, so that the
// reading view, the panel, the exports and synthesis work unchanged in local mode. No AI and no
// service: one decision per kanji word with a reading, and one per fix.
import type { LocalToken } from '../base/bridge-types';
import type { AnalysisToken, CheckResult, ReadingDecision, ReadingFix, Span } from './check-types';
import { overlapsAnyOf } from './fix-lists';
import { hasKanji, toHiragana } from './kana';
import { dictionaryFixes } from '../dict/dictionary-fixes';
import type { WordDict } from '../dict/dict-types';
import { forEachInSlices, inBeginOrder, mergeStep, type SliceClock } from '../base/slices';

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

function analysisToken(token: LocalToken, index: number): AnalysisToken {
  return {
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
  };
}

export function fromLocalTokens(tokens: readonly LocalToken[]): AnalysisToken[] {
  return tokens.map(analysisToken);
}

/** `fromLocalTokens` in slices that give the thread back (a novel has over half a million tokens). */
export async function fromLocalTokensInSlices(tokens: readonly LocalToken[], clock: SliceClock): Promise<AnalysisToken[]> {
  const converted = new Array<AnalysisToken>(tokens.length);
  await forEachInSlices(tokens.length, (i) => (converted[i] = analysisToken(tokens[i]!, i)), clock);
  return converted;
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

function localDecision(token: AnalysisToken, n: number): ReadingDecision {
  return {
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
  };
}

/** The decisions of the fixes, the user's before the dictionaries', in the order given. */
function fixDecisions(text: string, tokens: readonly AnalysisToken[], fixes: readonly ReadingFix[], dictFixes: readonly ReadingFix[]): ReadingDecision[] {
  const tokenReading = (fix: Span): string => tokenWithSpan(tokens, fix)?.reading ?? '';
  return [
    ...fixes.map((fix) => fixDecision(text, fix, 'override', tokenReading(fix))),
    ...dictFixes.map((fix) => fixDecision(text, fix, 'user_fixed', tokenReading(fix))),
  ];
}

const byBegin = (a: Span, b: Span): number => a.begin - b.begin;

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
    if (!isFixed(token)) decisions.push(localDecision(token, n));
  }
  decisions.push(...fixDecisions(text, tokens, fixes, dictFixes));
  decisions.sort(byBegin);
  return { chunks: [], decisions, sites: [], tokens, degraded: false, warnings: [] };
}

/**
 * `localCheckResult` in slices that give the thread back. The words' decisions come in the
 * tokens' order, so the few fix decisions are merged into them rather than the whole list
 * sorted; the merge keeps the order the stable sort gives.
 */
export async function localCheckResultInSlices(
  text: string,
  tokens: AnalysisToken[],
  fixes: readonly ReadingFix[],
  dictFixes: readonly ReadingFix[],
  clock: SliceClock,
): Promise<CheckResult> {
  const isFixed = overlapsAnyOf([...fixes, ...dictFixes]);
  const fromWords: ReadingDecision[] = [];
  let n = 0;
  await forEachInSlices(
    tokens.length,
    (i) => {
      const token = tokens[i]!;
      if (token.reading === '' || !hasKanji(token.surface)) return;
      n++;
      if (!isFixed(token)) fromWords.push(localDecision(token, n));
    },
    clock,
  );
  const fromFixes = fixDecisions(text, tokens, fixes, dictFixes).sort(byBegin);
  let decisions: ReadingDecision[];
  if (inBeginOrder(fromWords)) {
    decisions = new Array<ReadingDecision>(fromWords.length + fromFixes.length);
    await forEachInSlices(decisions.length, mergeStep(fromWords, fromFixes, decisions), clock);
  } else {
    decisions = [...fromWords, ...fromFixes].sort(byBegin);
  }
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
