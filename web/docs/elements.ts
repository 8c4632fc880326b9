// The document sections' own elements: the plain-text save and the export dialog, and the file name.
import type { ElementSpec, ElementsOf } from '../shell/elements';

export const docsElementSpec = {
  saveTxt: ['save-txt', 'button'],
  fileName: ['file-name', 'span'],
  exportDialog: ['export', 'dialog'],
} as const satisfies ElementSpec;

export type DocsElements = ElementsOf<typeof docsElementSpec>;
