// The save button: the page's manuscript, fixes, check result and settings as one project file.
import type { DocsContext } from './context';
import type { AutoDepth, CheckMode, ProjectFile } from '../core/docs/project-file';
import { baseName, projectFileEnding } from '../core/docs/project-file';
import { projectPieces } from '../core/docs/project-bytes';
import { sliceClock } from '../core/base/slices';
import { projectLimit, projectLimitMessage } from '../core/docs/project-limits';
import type { DictionaryChoice } from '../core/base/bridge-types';
import { savingText } from '../core/base/common-texts';
import { markOf } from '../core/docs/unsaved-work';

export const saveTexts = {
  progress: savingText,
  saved: '保存しました',
} as const;

/** The longest domain the file takes. */
const domainMax = 32;

type RecordContext = Pick<DocsContext, 'state' | 'el'>;

/** The project record of what the page holds now, in the file's key order. */
export function projectRecord({ state, el }: RecordContext): ProjectFile {
  const domain = el.domain.value.trim();
  const speed = Number(el.speed.value);
  return {
    version: 2,
    text: state.text,
    fixes: [...state.fixes],
    pinned: [...state.pinned],
    checked: state.checked,
    mode: el.mode.value as CheckMode,
    auto_depth: Number(el.autoDepth.value) as AutoDepth,
    dictionary: el.dictionary.value as DictionaryChoice,
    word_dicts: [...state.enabled],
    second_entries: [...state.secondEntries],
    domain: domain === '' ? null : domain.slice(0, domainMax),
    proofread: state.proof,
    script: state.script,
    chapters: state.chapters,
    speaker: el.speaker.value === '' ? null : Number(el.speaker.value),
    speed: speed === 0 || Number.isNaN(speed) ? 1 : speed,
  };
}

type SaveContext = RecordContext & Pick<DocsContext, 'bridge' | 'showMessage'>;

/**
 * Writes the project (run under the busy guard); answers whether it was saved. A record the
 * reader would refuse is not offered to the save dialog: the message names the limit and says
 * nothing was saved.
 */
export async function saveProject(ctx: SaveContext): Promise<boolean> {
  const clock = sliceClock();
  // The line "保存しています…" is drawn before the work starts.
  await clock.pause();
  const record = projectRecord(ctx);
  const mark = markOf(ctx.state);
  const limit = projectLimit(record);
  if (limit !== null) {
    ctx.showMessage(projectLimitMessage(limit));
    return false;
  }
  // Written in pieces as UTF-8, each carried as bytes while the next is written: a checked novel
  // is never one giant string, nor one array of all its bytes.
  const saved = await ctx.bridge.saveBytes(baseName(ctx.state.fileName) + projectFileEnding, projectPieces(record, clock));
  ctx.showMessage(saved ? saveTexts.saved : '');
  // What was written is saved, whatever changed while the dialog was open.
  if (saved) ctx.state.savedMark = mark;
  return saved;
}
