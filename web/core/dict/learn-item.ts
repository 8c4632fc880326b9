// One reported correction: the word, the readings before and after and at most two masked
// neighbouring words on each side. Sentences, file names and other words never go out.
import type { AnalysisToken, CorrectionHow, Span } from '../check/check-types';
import { isHiragana } from '../base/labels';
import { shownCountText } from '../base/common-texts';
import { noReadingText } from './misreads-log';
import { firstItemFrom } from '../check/reading-html';

/** A report, keys in the order they are sent. */
export interface LearnItem {
  surface: string;
  before: string;
  after: string;
  source: string;
  left: string[];
  right: string[];
  how: string;
  mode: string;
  dict_version: string;
  tokenizer: string;
}

/** A sent report with the time of the send after its keys. */
export interface SentLogEntry extends LearnItem {
  at: string;
}

/** The sources of a reading before that are sent; any other is sent empty. */
export const learnSources: readonly string[] = ['tokenizer', 'zel', 'claude', 'cache', 'rule', 'dict', 'openai'];
/** Corrections made in these places are reported. */
export const learnHows: readonly string[] = ['fix', 'learn', 'range', 'proofread'];

const maxSurface = 32;
const maxReading = 64;
const maxVersion = 64;
const maxNeighbour = 8;
const neighbours = 2;
export const maskText = '＊';

const maskedPos = new Set(['固有名詞', '数']);
const digit = /[0-9\uff10-\uff19]/;
const modePattern = /^[a-z_]{0,16}$/;

const overlaps = (a: Span, b: Span) => a.begin < b.end && b.begin < a.end;

/** A neighbouring word as it is sent: "＊" for a name, a number or a speaker name, else cut short. */
export function maskToken(word: string, token: Pick<AnalysisToken, 'pos' | 'begin' | 'end'>, names: readonly Span[]): string {
  if (maskedPos.has(token.pos[1] ?? '') || digit.test(word) || names.some((name) => overlaps(name, token))) {
    return maskText;
  }
  return word.slice(0, maxNeighbour);
}

export interface LearnInput {
  /** The analysed text: the editor text with headings and speaker names blanked. */
  analysed: string;
  tokens: readonly AnalysisToken[];
  begin: number;
  end: number;
  before: string;
  after: string;
  beforeSource: string;
  how: CorrectionHow | string;
  mode: string;
  dictVersion: string;
  tokenizerVersion: string;
  speakerNames: readonly Span[];
}

const hiraganaUpTo = (text: string, max: number) => isHiragana(text) && text.length <= max;

/** The report of a correction, or null when it is not one to send. */
export function learnItem(input: LearnInput): LearnItem | null {
  const { analysed, begin, end } = input;
  const surface = analysed.slice(begin, end);
  if (surface.length === 0 || end - begin > maxSurface) return null;
  if (!learnHows.includes(input.how)) return null;
  if (!hiraganaUpTo(input.after, maxReading)) return null;
  const before = hiraganaUpTo(input.before, maxReading) ? input.before : '';
  if (before === input.after) return null;
  const span = { begin, end };
  if (input.speakerNames.some((name) => overlaps(name, span))) return null;
  const context = contextWords(input);
  return {
    surface,
    before,
    after: input.after,
    source: learnSources.includes(input.beforeSource) ? input.beforeSource : '',
    left: context.left,
    right: context.right,
    how: input.how,
    mode: modePattern.test(input.mode) ? input.mode : '',
    dict_version: input.dictVersion.slice(0, maxVersion),
    tokenizer: input.tokenizerVersion.slice(0, maxVersion),
  };
}

// An analysis's token list is built once and replaced, never changed: the answer is kept per list.
const tilings = new WeakMap<readonly Span[], boolean>();

/** Whether the non-empty tokens follow one another without overlapping, all in `begin` order. */
function isTiling(tokens: readonly Span[]): boolean {
  const known = tilings.get(tokens);
  if (known !== undefined) return known;
  let tiling = true;
  let reach = -Infinity;
  for (let k = 0; k < tokens.length && tiling; k++) {
    const t = tokens[k]!;
    if (k > 0 && t.begin < tokens[k - 1]!.begin) tiling = false;
    if (t.begin >= t.end) continue;
    if (t.begin < reach) tiling = false;
    reach = t.end;
  }
  tilings.set(tokens, tiling);
  return tiling;
}

/**
 * The first token in list order that ends, or begins, at an offset (empty tokens left out). An
 * analysis is a tiling in text order: then each look-up is a binary search. Any other list is
 * searched from its start. No index is built over the whole list (a novel has hundreds of
 * thousands of tokens and a correction asks four questions).
 */
export function tokenLookup<T extends Span>(tokens: readonly T[]) {
  const tiling = isTiling(tokens);
  const nonEmpty = (t: T) => t.begin < t.end;
  const firstFrom = (offset: number) => firstItemFrom(tokens, offset);
  const byBegin = (at: number): T | undefined => {
    if (!tiling) return tokens.find((t) => t.begin === at && nonEmpty(t));
    for (let k = firstFrom(at); k < tokens.length && tokens[k]!.begin === at; k++) if (nonEmpty(tokens[k]!)) return tokens[k];
    return undefined;
  };
  const byEnd = (at: number): T | undefined => {
    if (!tiling) return tokens.find((t) => t.end === at && nonEmpty(t));
    // In a tiling only the last non-empty token that begins before the offset can end there.
    for (let k = firstFrom(at) - 1; k >= 0; k--) {
      const t = tokens[k]!;
      if (nonEmpty(t)) return t.end === at ? t : undefined;
    }
    return undefined;
  };
  return { byBegin: { get: byBegin }, byEnd: { get: byEnd } };
}

/** Up to two tokens each side that touch the span and each other; a blank one ends a side. */
function contextWords(input: LearnInput): { left: string[]; right: string[] } {
  const { byEnd, byBegin } = tokenLookup(input.tokens);
  const word = (token: AnalysisToken | undefined): string | null => {
    if (!token) return null;
    const text = input.analysed.slice(token.begin, token.end);
    return text.trim() === '' ? null : maskToken(text, token, input.speakerNames);
  };
  const left: string[] = [];
  for (let at = input.begin; left.length < neighbours; ) {
    const token = byEnd.get(at);
    const text = word(token);
    if (text === null || !token) break;
    left.unshift(text);
    at = token.begin;
  }
  const right: string[] = [];
  for (let at = input.end; right.length < neighbours; ) {
    const token = byBegin.get(at);
    const text = word(token);
    if (text === null || !token) break;
    right.push(text);
    at = token.end;
  }
  return { left, right };
}

/** The neighbours as the notice and the sent list show them: left, "□" for the word, right. */
export function contextText(item: Pick<LearnItem, 'left' | 'right'>): string {
  return [...item.left, '□', ...item.right].join('・');
}

export function learnNoticeMessage(item: LearnItem): string {
  const before = item.before === '' ? '（読みなし）' : item.before;
  return (
    `直した読みは、辞書の改善のため SoruMika に送られます（例: ${item.surface} ${before} → ${item.after}、` +
    `前後: ${contextText(item)}）。文全体は送りません。人名・地名と数字は伏せます。設定の「基本」で止められます。`
  );
}

export const sentLogMax = 200;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The stored sent log, at most `sentLogMax` entries; anything unreadable gives an empty log.
 * Entries that are not objects are left out, so that drawing the list cannot fail.
 */
export function parseSentLog(stored: string | null): SentLogEntry[] {
  if (stored === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.slice(0, sentLogMax).filter(isRecord) as unknown as SentLogEntry[];
}

/** The log after a batch was accepted: its items newest (last) first, then the older entries. */
export function sentLogAfter(batch: readonly LearnItem[], stored: readonly SentLogEntry[], at: string): SentLogEntry[] {
  const sent = batch.map((item) => ({ ...item, at })).reverse();
  return [...sent, ...stored].slice(0, sentLogMax);
}

export const sentShown = 20;

export function sentCountText(count: number): string {
  return count === 0 ? 'まだ送っていません' : shownCountText(count, sentShown);
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
const wordsOf = (value: unknown) => (Array.isArray(value) ? value.map(textOf) : []);

/** One line of the sent list; fields of a damaged entry show as empty. */
export function sentEntryText(entry: SentLogEntry): string {
  const before = textOf(entry.before) === '' ? noReadingText : textOf(entry.before);
  const context = contextText({ left: wordsOf(entry.left), right: wordsOf(entry.right) });
  return `${textOf(entry.surface)}: ${before} → ${textOf(entry.after)}（前後: ${context}）`;
}

export const learnSendKey = 'sorumika.learnSend';
export const learnNoticedKey = 'sorumika.learnNoticed';
export const learnSentKey = 'sorumika.learnSent';
export const learnOnText = '直した読みを、辞書の改善のため SoruMika に送ります';
export const learnOffText = '直した読みを送りません（このパソコンの中の辞書・誤読の記録はそのままです）';
