// What the document sections offer the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.
import type { RubyImport } from '../core/docs/aozora-import';
import type { ProjectFile } from '../core/docs/project-file';
import type { SampleProject } from '../core/check/sample-project';

/** A ruby import: the text without ruby marks, its fixes and what the import did. */
export type { RubyImport } from '../core/docs/aozora-import';

/** Manuscript ruby in pasted text. */
export interface RubyPasteSeam {
  /** True when the text holds ruby that the paste should take over. */
  wantsImport(text: string): boolean;
  /** The import, or null when the user declines. */
  askRubyImport(text: string): Promise<RubyImport | null>;
  /** What follows "貼り付けました" after an import. */
  rubySummary(imported: RubyImport): string;
}

/** Projects and opened files. */
export interface DocsSeam {
  /** The built-in sample as it was opened, or null when another manuscript comes. */
  setOpenedSample(sample: SampleProject | null): void;
  /** Puts a project record into the page; answers how many of its dictionaries are missing. */
  applyProject(project: ProjectFile): number;
  /** The common end of opening a file. */
  afterOpen(fileName: string): void;
  /** The name every proposed file name is made from. */
  baseName(): string;
}
