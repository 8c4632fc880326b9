// The built-in sample: a checked manuscript that can be seen and heard without signing in and
// without any request. It is read through the project reader, with the same rules as a file.
import type { ProjectFile } from '../docs/project-file';
import { readProject } from '../docs/project-read';
import { storedSample } from './sample-data';

export interface SampleProject {
  project: ProjectFile;
  /** The text with its decided readings put in. */
  kana: string;
}

/** The sample as a validated project and its kana text. */
export function loadSample(stored: { project?: unknown; kana?: unknown } = storedSample): SampleProject {
  const { project, kana } = stored;
  if (project === undefined || project === null || typeof kana !== 'string' || kana === '') {
    throw new Error('the built-in sample is incomplete');
  }
  return { project: readProject(JSON.stringify(project)), kana };
}
