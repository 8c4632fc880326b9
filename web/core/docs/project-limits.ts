// Whether the reader would refuse a project before it is saved, and which limit the page went
// past: a file the program cannot open again is not written.
import { fileRecord, type ProjectFile, writeProject } from './project-file';
import { projectLimits, projectValueTaken, readProject } from './project-read';

export type ProjectLimitName = 'text' | 'cast' | 'second_entries' | 'chapters' | 'findings' | 'surface' | 'rules';

export interface ProjectLimit {
  name: ProjectLimitName;
  /** What the limit allows, in the unit of its message; null for the other rules. */
  max: number | null;
}

const counted = (n: number): string => n.toLocaleString('en-US');

const limitTexts: Record<ProjectLimitName, (max: string) => string> = {
  text: (max) => `原稿が長すぎます（${max} 字まで）`,
  cast: (max) => `配役が多すぎます（${max} 人まで）`,
  second_entries: (max) => `VOICEVOX と読み合わせた語が多すぎます（${max} 語まで）`,
  chapters: (max) => `書き出した章の記録が多すぎます（${max} 件まで）`,
  findings: (max) => `校閲の指摘が多すぎます（${max} 件まで）`,
  surface: (max) => `確かめた読みに長すぎる語があります（${max} 字まで）`,
  rules: () => '保存ファイルの決まりに合わないところがあります',
};

/**
 * The first limit of the format the record goes past, or null when the reader would take it.
 * `written` is the record's file text when the caller already has it (a checked manuscript's
 * is large; it need not be written twice).
 */
export function projectLimit(record: ProjectFile, written?: string): ProjectLimit | null {
  const over = (name: ProjectLimitName, count: number, max: number): ProjectLimit | null =>
    count > max ? { name, max } : null;
  const checked = record.checked;
  let longestSurface = 0;
  for (const found of checked ? [checked.decisions, checked.sites] : []) {
    for (const d of found) longestSurface = Math.max(longestSurface, d.surface.length);
  }
  const named =
    over('text', record.text.length, projectLimits.text) ??
    over('cast', record.script.cast.length, projectLimits.cast) ??
    over('second_entries', record.second_entries.length, projectLimits.secondEntries) ??
    over('chapters', record.chapters.done.length, projectLimits.chaptersDone) ??
    over('findings', record.proofread.records.length, projectLimits.findings) ??
    over('surface', longestSurface, projectLimits.surface);
  if (named !== null) return named;
  // The record is checked as it stands, without writing its (large) text; only a record refused
  // so is written and read back, the reader's exact answer for what would reach the file.
  if (written === undefined && projectValueTaken(fileRecord(record))) return null;
  try {
    readProject(written ?? writeProject(record));
    return null;
  } catch {
    return { name: 'rules', max: null };
  }
}

/** The save's refusal: which limit, and that nothing was written. */
export function projectLimitMessage(limit: ProjectLimit): string {
  const what = limitTexts[limit.name](limit.max === null ? '' : counted(limit.max));
  return `保存できません。${what}。何も保存していません`;
}
