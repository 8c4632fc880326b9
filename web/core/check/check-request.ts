// What a check sends about the manuscript, worked out from the page's values: the analysed text,
// the domain, the user entries and the request options in the order the page writes them.
import type { UserEntry } from '../base/bridge-types';
import type { AnalysisToken, NormalizeOptions, ReadingFix, Span, Suspect } from './check-types';
import { blankHeadings, findChapters } from '../speech/chapters';
import { realignRubyFix } from '../docs/ruby-realign';
import { maxTextEntries } from '../dict/text-entries';
import type { CheckMode } from '../docs/project-file';

export const checkModes: readonly CheckMode[] = ['fast', 'standard', 'careful', 'max'];

/** The mode of a select's value; anything unknown reads as the safest, "fast". */
export function checkModeOf(value: string): CheckMode {
  return (checkModes as readonly string[]).includes(value) ? (value as CheckMode) : 'fast';
}

/**
 * The text as analysis sees it, of the same length: heading marks (whole heading lines when
 * headings are not read) and, in script mode, speaker names blanked with U+3000.
 */
export function analysedTextOf(text: string, readHeadings: boolean, blankNames: ((text: string) => string) | null): string {
  const chapters = findChapters(text);
  const headed = chapters.length === 0 ? text : blankHeadings(text, chapters, readHeadings);
  return blankNames ? blankNames(headed) : headed;
}

export const domainMax = 32;

/** The domain box trimmed and cut to 32 units; none when empty or in local mode. */
export function domainOf(box: string, local: boolean): string | null {
  const trimmed = box.trim();
  if (local || trimmed === '') return null;
  return trimmed.slice(0, domainMax);
}

/** The entries with the second reader's entries of surfaces not yet among them; 500 at most. */
export function withSecondEntries(entries: readonly UserEntry[], second: readonly UserEntry[]): UserEntry[] {
  const list = [...entries];
  const surfaces = new Set(list.map((e) => e.surface));
  for (const entry of second) {
    if (surfaces.has(entry.surface)) continue;
    surfaces.add(entry.surface);
    list.push(entry);
  }
  return list.slice(0, maxTextEntries);
}

export interface OptionValues {
  domain: string | null;
  mode: CheckMode;
  ownKey: boolean;
  autoDepth: 0 | 1 | 2;
  entries: UserEntry[];
}

/** The options without `outputs` and `overrides`, keys in the order the page writes them. */
export function optionsOf(values: OptionValues): NormalizeOptions {
  const options: NormalizeOptions = {} as NormalizeOptions;
  if (values.domain !== null) options.domain = values.domain;
  options.mode = values.mode;
  if (values.ownKey) options.llm = 'client';
  options.auto_depth = values.autoDepth;
  options.user_entries = values.entries;
  return options;
}

/** The depth select's number; anything else reads as 0. */
export function autoDepthOf(value: string): 0 | 1 | 2 {
  return value === '1' ? 1 : value === '2' ? 2 : 0;
}

export const secondSurfaceMax = 16;
export const secondReadingMax = 32;
export const secondCandidatesMax = 8;

/**
 * Candidate entries for the words the voice engine reads differently: the analyzer's reading and
 * the engine's, for surfaces of at most 16 units that no dictionary entry sent has already.
 */
export function secondEntriesOf(found: readonly Suspect[], sent: readonly UserEntry[]): UserEntry[] {
  const taken = new Set(sent.map((e) => e.surface));
  const added: UserEntry[] = [];
  for (const find of found) {
    if (find.surface.length > secondSurfaceMax || taken.has(find.surface)) continue;
    const candidates = [find.tokenizer, ...find.voicevox].filter((r) => r.length <= secondReadingMax).slice(0, secondCandidatesMax);
    if (candidates.length < 2) continue;
    taken.add(find.surface);
    added.push({ surface: find.surface, candidates });
  }
  return added;
}

/** The tokens that overlap the span; `tokens` sorted by position, found by binary search. */
function tokensOver(tokens: readonly AnalysisToken[], span: Span): AnalysisToken[] {
  let low = 0;
  let high = tokens.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (tokens[mid]!.end <= span.begin) low = mid + 1;
    else high = mid;
  }
  const over: AnalysisToken[] = [];
  for (let i = low; i < tokens.length && tokens[i]!.begin < span.end; i++) over.push(tokens[i]!);
  return over;
}

export interface Realigned {
  fixes: ReadingFix[];
  /** The ruby fixes that could not be moved onto word boundaries. */
  misses: Span[];
  changed: boolean;
}

/** Every ruby fix widened to the words it overlaps; the others as they are. */
export function realignedFixes(fixes: readonly ReadingFix[], tokens: readonly AnalysisToken[]): Realigned {
  const sorted = tokens.every((t, i) => i === 0 || tokens[i - 1]!.begin <= t.begin) ? tokens : [...tokens].sort((a, b) => a.begin - b.begin);
  const misses: Span[] = [];
  let changed = false;
  const moved = fixes.map((fix) => {
    if (fix.from !== 'ruby') return fix;
    const widened = realignRubyFix(fix, tokensOver(sorted, fix));
    if (widened === null) {
      misses.push({ begin: fix.begin, end: fix.end });
      return fix;
    }
    if (widened.begin !== fix.begin || widened.end !== fix.end || widened.reading !== fix.reading) changed = true;
    return widened;
  });
  return { fixes: moved, misses, changed };
}
