// What the findings list offers for learning, and the texts of a finding. No document here: the
// list and the note are drawn by the findings section from these answers.
import type { UserEntry, WordDict } from '../base/bridge-types';
import type { ReadingSite, Span } from '../check/check-types';
import type { FindingStatus, ProofFinding } from './proofread-state';
import { hasKanji, isBuiltinEntry, spanIndex, type SpanIndex } from '../check/reading-html';
import { dictName } from '../dict/dict-lookup';
import { tooLongText } from '../dict/page-texts';
import { isReading } from '../check/kana';

export { findingsShown } from '../base/preferences';

export const findingStatusLabels: Record<FindingStatus, string> = {
  open: '未決',
  accepted: 'AI の読みにしました',
  rejected: '元に戻しました',
  yours: 'あなたが決めた読みに重なるので、変えていません',
};

export type LearnMode = 'fixed' | 'candidates';

/** One accepted finding offered for learning. */
export interface LearnProposal {
  /** Position of the finding in the records. */
  index: number;
  learnable: boolean;
  /** Why it cannot be learned, or null. */
  reason: string | null;
  /** Preselected. */
  on: boolean;
  mode: LearnMode;
  /** A candidates entry is possible. */
  canCandidates: boolean;
  /** The learn target's entry with the same surface, or null. */
  existing: UserEntry | null;
  note: string | null;
}

export const builtinReason = 'SoruMika の辞書の語なので、覚えても効きません';
export const tooLongReason = tooLongText;
export const sameEntryReason = 'もう同じ読みで覚えています';
export const singleCharacterNote = '1 字の語は、ほかの語にも当たりやすい';
export const elsewhereNote = '同じ原稿のほかの所は、今の読みのまま';

/** The longest surface a dictionary takes, in code units. */
const maxLearnUnits = 16;

type SiteSpan = Pick<ReadingSite, 'begin' | 'end' | 'entry_id'>;

/** The overlap index of a site list, made once per list. */
const siteIndexes = new WeakMap<readonly SiteSpan[], SpanIndex>();

/**
 * True when a site of the check result has exactly the finding's span and a built-in entry. A
 * novel has a hundred thousand sites and the findings list asks for each finding at each
 * drawing, so the sites are indexed once per result.
 */
export function isBuiltinSite(finding: Span, sites: readonly SiteSpan[]): boolean {
  let index = siteIndexes.get(sites);
  if (!index) {
    index = spanIndex(sites);
    siteIndexes.set(sites, index);
  }
  return index.exactly(finding).some((i) => isBuiltinEntry(sites[i]!.entry_id));
}

// The current reading comes from the check and may be no reading a dictionary takes (over 32
// letters, or not hiragana): one such entry would make the store refuse the whole batch.
const canCandidatesFor = (f: ProofFinding): boolean => isReading(f.current) && f.current !== f.suggested;

export function proposalEntry(finding: ProofFinding, mode: LearnMode): UserEntry {
  if (mode === 'candidates' && canCandidatesFor(finding)) {
    return { surface: finding.surface, candidates: [finding.current, finding.suggested] };
  }
  return { surface: finding.surface, fixed: finding.suggested };
}

function sameList(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  if (a === undefined || b === undefined) return a === b;
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

export function sameEntry(a: UserEntry, b: UserEntry): boolean {
  return a.fixed === b.fixed && sameList(a.candidates, b.candidates);
}

export function existingNote(entry: UserEntry): string {
  const readings = entry.fixed ?? (entry.candidates ?? []).join('・');
  return `今は ${readings} で覚えています（選ぶと置き換えます）`;
}

/**
 * Non-overlapping occurrences of each surface in the text, in one pass over the text (a long
 * manuscript with many findings would otherwise be searched once per surface).
 */
export function surfaceCounts(text: string, surfaces: Iterable<string>): Map<string, number> {
  // Surfaces by number: a surface of one code unit by that unit, a longer one by its first two.
  // Most places of a novel begin some surface; the two units pass over nearly all of them
  // without comparing a surface, and nothing is looked up by a string made for the place.
  const distinct = [...new Set(surfaces)].filter((surface) => surface !== '');
  const single = new Int32Array(0x10000).fill(-1);
  const byPair = new Map<number, number[]>();
  const opens = new Uint8Array(0x10000);
  distinct.forEach((surface, k) => {
    const first = surface.charCodeAt(0);
    opens[first] = 1;
    if (surface.length === 1) {
      single[first] = k;
      return;
    }
    const pair = first * 0x10000 + surface.charCodeAt(1);
    const list = byPair.get(pair);
    if (list) list.push(k);
    else byPair.set(pair, [k]);
  });
  const found = new Float64Array(distinct.length);
  // Where each surface may next be found: occurrences do not overlap.
  const free = new Float64Array(distinct.length);
  for (let at = 0; at < text.length; at++) {
    const first = text.charCodeAt(at);
    if (opens[first] === 0) continue;
    const one = single[first]!;
    if (one >= 0) found[one] = found[one]! + 1;
    const list = at + 1 < text.length ? byPair.get(first * 0x10000 + text.charCodeAt(at + 1)) : undefined;
    if (list === undefined) continue;
    for (const k of list) {
      if (free[k]! > at || !text.startsWith(distinct[k]!, at)) continue;
      found[k] = found[k]! + 1;
      free[k] = at + distinct[k]!.length;
    }
  }
  return new Map(distinct.map((surface, k) => [surface, found[k]!]));
}

// The findings list is drawn after every drawing of the view, mostly with the same text and
// surfaces: each surface's count in the text is kept, and only surfaces not counted yet send
// the count over the novel again (each surface is counted on its own, so counts add up).
let counted: { text: string; counts: Map<string, number> } | null = null;

function keptSurfaceCounts(text: string, surfaces: readonly string[]): Map<string, number> {
  if (counted === null || counted.text !== text) counted = { text, counts: new Map() };
  const { counts } = counted;
  const missing = surfaces.filter((surface) => !counts.has(surface));
  if (missing.length > 0) for (const [surface, n] of surfaceCounts(text, missing)) counts.set(surface, n);
  return counts;
}

/**
 * A proposal for every accepted finding not yet learned, in the order of the records, judged
 * against the entries of the learn target.
 */
export function learnProposals(
  findings: readonly ProofFinding[],
  text: string,
  entries: readonly UserEntry[],
  builtinSite: (finding: ProofFinding) => boolean,
): LearnProposal[] {
  const acceptedBySurface = new Map<string, number>();
  for (const f of findings) {
    if (f.status === 'accepted') acceptedBySurface.set(f.surface, (acceptedBySurface.get(f.surface) ?? 0) + 1);
  }
  const counts = keptSurfaceCounts(
    text,
    findings.filter((f) => f.status === 'accepted' && !f.learned).map((f) => f.surface),
  );

  const out: LearnProposal[] = [];
  findings.forEach((f, index) => {
    if (f.status !== 'accepted' || f.learned) return;
    const canCandidates = canCandidatesFor(f);
    const p: LearnProposal = { index, learnable: true, reason: null, on: false, mode: 'fixed', canCandidates, existing: null, note: null };
    if (builtinSite(f)) {
      out.push({ ...p, learnable: false, reason: builtinReason });
      return;
    }
    if (f.surface.length > maxLearnUnits) {
      out.push({ ...p, learnable: false, reason: tooLongReason });
      return;
    }
    const points = [...f.surface].length;
    const elsewhere = (counts.get(f.surface) ?? 0) > (acceptedBySurface.get(f.surface) ?? 0);
    if ((points === 1 || elsewhere) && canCandidates) p.mode = 'candidates';
    p.on = points > 1 && hasKanji(f.surface);
    p.note = points === 1 ? singleCharacterNote : elsewhere ? elsewhereNote : null;
    const existing = entries.find((e) => e.surface === f.surface);
    if (existing) {
      if (sameEntry(existing, proposalEntry(f, p.mode))) {
        p.learnable = false;
        p.reason = sameEntryReason;
      } else {
        p.existing = existing;
        p.note = existingNote(existing);
      }
      p.on = false;
    }
    out.push(p);
  });
  return out;
}

const noReading = '読みなし';
const readingOrNone = (reading: string): string => (reading === '' ? noReading : reading);
const kindText = (f: ProofFinding): string => (f.note ? `${f.kind}・${f.note}` : f.kind);

/** One line of the findings list; the dictionary list names the one a finding was learned into. */
export function findingLine(finding: ProofFinding, dicts: readonly WordDict[] = []): string {
  const line =
    `${finding.surface}: ${readingOrNone(finding.current)} → ${finding.suggested}` +
    `（${kindText(finding)}）・${findingStatusLabels[finding.status]}`;
  return finding.learned ? `${line}・${dictName(dicts, finding.learned)} に覚えました` : line;
}

/** The paragraph of the finding note. */
export function findingNoteText(f: ProofFinding): string {
  const k = kindText(f);
  const c = readingOrNone(f.current);
  switch (f.status) {
    case 'accepted':
      return `AI の校閲で「${f.surface}」を ${f.suggested} にしました（前は ${c}。${k}）。`;
    case 'rejected':
      return `AI の校閲は「${f.surface}」を ${f.suggested} と読みましたが、元に戻しました（${c}。${k}）。`;
    default:
      return `AI の校閲: 「${f.surface}」を ${f.suggested} と読みました（今は ${c}。${k}）。${findingStatusLabels[f.status]}。`;
  }
}

export const undoFindingText = (f: ProofFinding): string => `元に戻しました（${f.surface} → ${readingOrNone(f.current)}）`;
export const acceptFindingText = (f: ProofFinding): string =>
  `AI の読みにしました（${f.surface} → ${f.suggested}）。音声は次の「合成する」で直ります`;

export const findingsCountText = (all: number, accepted: number): string => `（${all} 件・AI の読みにした ${accepted}）`;

export const learnBusyText = '辞書に覚えています…';
export const nothingChosenText = '覚える語が選ばれていません';
export const pickTitle = '辞書に覚える語として選ぶ';
export const modeLabels: Record<LearnMode, string> = { fixed: '固定', candidates: '候補' };

export function learnedText(name: string, fixed: number, candidates: number): string {
  return `${name} に ${fixed + candidates} 語覚えました（固定 ${fixed}・候補 ${candidates}）。この辞書を使うほかの原稿でも効きます`;
}

/** The key of a finding's choice in the list: the same span and suggestion keep the choice. */
export const choiceKey = (f: Pick<ProofFinding, 'begin' | 'end' | 'suggested'>): string => `${f.begin}:${f.end}:${f.suggested}`;
