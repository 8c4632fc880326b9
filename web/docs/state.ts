// What the document sections keep: the opened file's name and the built-in sample while it is open.
import type { SampleProject } from '../core/check/sample-project';
import type { TextChange } from '../shell/page-state';
import { emptyMark, type SavedMark } from '../core/docs/unsaved-work';


export interface DocsState {
  fileName: string | null;
  /** The built-in sample while it is open (welcome), else null. */
  openedSample: SampleProject | null;
  /** The work as last opened or saved; what differs from it is unsaved. */
  savedMark: SavedMark;
}

export function newDocsState(): DocsState {
  return { fileName: null, openedSample: null, savedMark: emptyMark() };
}

/** The sample ends once its text changes. */
export function docsTextChanged(state: DocsState, { oldText, newText }: TextChange): void {
  if (newText !== oldText) state.openedSample = null;
}

export function setOpenedSample(state: DocsState, sample: SampleProject | null): void {
  state.openedSample = sample;
}
