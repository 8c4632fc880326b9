// The project file: everything about one manuscript in one JSON text, and the base name from
// which the page names the files it proposes.
import type { AnalysisToken, CheckResult, ReadingDecision, ReadingFix, ReadingSite } from '../check/check-types';
import type { ProofreadState } from '../ai/proofread-state';
import type { DictionaryChoice, UserEntry } from '../base/bridge-types';
import type { ScriptSettings } from '../speech/script-settings';
import type { ChapterSettings } from '../speech/chapter-settings';

export type CheckMode = 'fast' | 'standard' | 'careful' | 'max';
export type AutoDepth = 0 | 1 | 2;

/** A check result as saved: without its chunks. */
export interface SavedCheck {
  decisions: ReadingDecision[];
  sites: ReadingSite[];
  tokens: AnalysisToken[];
  degraded: boolean;
  warnings: string[];
}

export interface ProjectFile {
  version: 2;
  text: string;
  fixes: ReadingFix[];
  pinned: ReadingFix[];
  /** A full check result may be given to the writer; only the saved part is written. */
  checked: SavedCheck | null;
  mode: CheckMode;
  auto_depth: AutoDepth;
  dictionary: DictionaryChoice;
  word_dicts: string[];
  second_entries: UserEntry[];
  domain: string | null;
  proofread: ProofreadState;
  script: ScriptSettings;
  chapters: ChapterSettings;
  speaker: number | null;
  speed: number;
}

export const projectFileEnding = '.sorumika.json';

/** The file's text: two-space JSON, one key or element a line, ending with a line feed. */
export function writeProject(record: ProjectFile): string {
  return `${JSON.stringify(fileRecord(record), null, 2)}\n`;
}

/** What the file holds of a record, in the file's key order (a check without its chunks). */
export function fileRecord(record: ProjectFile): ProjectFile {
  const { checked } = record;
  return {
    version: record.version,
    text: record.text,
    fixes: record.fixes,
    pinned: record.pinned,
    checked:
      checked === null
        ? null
        : {
            decisions: checked.decisions,
            sites: checked.sites,
            tokens: checked.tokens,
            degraded: checked.degraded,
            warnings: checked.warnings,
          },
    mode: record.mode,
    auto_depth: record.auto_depth,
    dictionary: record.dictionary,
    word_dicts: record.word_dicts,
    second_entries: record.second_entries,
    domain: record.domain,
    proofread: record.proofread,
    script: record.script,
    chapters: record.chapters,
    speaker: record.speaker,
    speed: record.speed,
  };
}

/** The saved check as a check result of the page (no chunks), or null. */
export function projectChecked(record: Pick<ProjectFile, 'checked'>): CheckResult | null {
  const { checked } = record;
  if (checked === null) return null;
  return {
    chunks: [],
    decisions: checked.decisions,
    sites: checked.sites,
    tokens: checked.tokens,
    degraded: checked.degraded,
    warnings: checked.warnings,
  };
}

/**
 * The name the page's proposed file names start from: the opened file's name (or 原稿) without
 * one text ending (.txt, .md, .json) and then without one ".sorumika".
 */
export function baseName(fileName: string | null): string {
  return (fileName || '原稿').replace(/\.(?:txt|md|json)$/, '').replace(/\.sorumika$/, '');
}
