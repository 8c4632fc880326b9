// Putting a project into the page, the common end of opening a file, and the open button.
import type { DocsContext } from './context';
import type { DocsSeam } from './seams';
import { normalizeNewlines } from '../core/dict/newlines';
import { emptyProofreadState } from '../core/ai/proofread-state';
import { baseName, type ProjectFile } from '../core/docs/project-file';
import { readProject } from '../core/docs/project-read';
import { markOf } from '../core/docs/unsaved-work';
import { keepWork } from './keep-work';
import { readProjectParts } from './project-parts';
import { inThreadInflater, startPartWorkers } from '../shell/part-workers';
import { sliceClock } from '../core/base/slices';
import { checkedWordsInSlices } from '../core/check/reading-html';
import type { AnalysisToken } from '../core/check/check-types';

export const openTexts = {
  progress: '開いています…',
  /** How much of a project is read, in MB (1,000,000 bytes). */
  partsProgress: (done: number, total: number) => `開いています… ${megabytes(done)} / ${megabytes(total)} MB`,
} as const;

const megabytes = (bytes: number) => Math.round(bytes / 1_000_000).toLocaleString('en-US');

/** "開きました（…）" with the length, the fixes and the parts that apply. */
export function openedMessage(parts: { chars: number; fixes: number; decisions: number | null; missing: number; ruby: string }): string {
  const checked = parts.decisions === null ? '' : `、確かめた読み ${parts.decisions} 語をそのまま。AI には問いません`;
  const missing = parts.missing > 0 ? `。この原稿で使っていたあなたの辞書のうち ${parts.missing} 個は、もうありません` : '';
  return `開きました（${parts.chars} 字、直し ${parts.fixes} 件${checked}${missing}${parts.ruby}）`;
}

/**
 * Projects from this size on are inflated and decoded by a worker while the page builds the record
 * (a quarter less time for a novel of 1,000,000 units). A smaller one is read on the page's
 * thread, in slices: the worker's own memory (60–90 MB) would be a large share of it, and its
 * open takes about two seconds either way (bench/project_file.md).
 */
export const workersFromBytes = 192 * 1024 * 1024;

/** A project file is told by its lower-case ".json" ending; anything else is a manuscript. */
export const isProjectName = (name: string): boolean => name.endsWith('.json');

type FlowContext = Pick<
  DocsContext,
  'state' | 'el' | 'seams' | 'bridge' | 'win' | 'setText' | 'applyLocalMode' | 'showTab' | 'showMessage' | 'runBusy' | 'choiceDialog'
>;

export interface DocsFlows extends Omit<DocsSeam, 'setOpenedSample'> {
  applyProject(project: ProjectFile, words?: AnalysisToken[]): number;
  /** The open button's flow (run under the busy guard by its handler). */
  open(): Promise<void>;
}

export function createDocsFlows(ctx: FlowContext): DocsFlows {
  const { state, el, seams } = ctx;

  /**
   * Each owner takes its part of the record; answers how many of its dictionaries are missing.
   * `words`: the record's plain words, drawn ahead in slices (else at once).
   */
  function applyProject(project: ProjectFile, words?: AnalysisToken[]): number {
    ctx.setText('');
    ctx.setText(project.text);
    seams.view.takeCheckRecord(project, words);
    seams.check.takeToolbar(project);
    ctx.applyLocalMode();
    seams.ai.takeProof(project.proofread);
    seams.speech.takeProjectSettings(project);
    return seams.records.enableOnly(project.word_dicts);
  }

  function afterOpen(fileName: string): void {
    seams.speech.forgetRun();
    state.fileName = fileName;
    el.fileName.textContent = fileName;
    el.editor.value = state.text;
    // The tab first: drawing the view reads its layout, and with the editor still shown that
    // lays out the whole manuscript in it (about 2 s for a novel), only to hide it.
    ctx.showTab(state.checked ? 'view' : 'edit');
    seams.view.clearPick();
    seams.view.renderView();
    seams.view.renderPicked();
    // What was just opened is what the file holds: nothing of it is unsaved yet.
    state.savedMark = markOf(state);
  }

  async function open(): Promise<void> {
    if (!(await keepWork(ctx))) {
      ctx.showMessage('');
      return;
    }
    const opened = await ctx.bridge.openDocument();
    if (opened === null) {
      ctx.showMessage('');
      return;
    }
    let missing = 0;
    let ruby = '';
    if ('parts' in opened) {
      // Read (and refused) whole before anything on the page changes, a part at a time.
      const clock = sliceClock();
      let counting = false;
      const progress = (done: number, total: number) => {
        // A file of one part is read at once; the count shows for a file of several.
        counting ||= done < total;
        if (counting) ctx.showMessage(openTexts.partsProgress(done, total));
      };
      const workers = opened.parts.size >= workersFromBytes ? startPartWorkers(ctx.win) : null;
      const project = await readProjectParts(ctx.bridge, opened, progress, clock, workers ?? inThreadInflater).finally(() => workers?.close());
      // A novel's word list is drawn from half a million tokens: in slices too, before the page
      // changes, so that the record is then taken at once.
      missing = applyProject(project, await checkedWordsInSlices(project.checked, clock));
    } else if (isProjectName(opened.name)) {
      const project = readProject(normalizeNewlines(opened.text));
      missing = applyProject(project, await checkedWordsInSlices(project.checked, sliceClock()));
    } else {
      const text = normalizeNewlines(opened.text);
      ctx.setText('');
      seams.view.takeCheckRecord({ fixes: [], pinned: [], checked: null, second_entries: [] });
      seams.ai.takeProof(emptyProofreadState());
      seams.speech.startOver();
      const imported = await seams.ruby.askRubyImport(text);
      ctx.setText(imported ? imported.text : text);
      if (imported) {
        seams.view.addFixes(imported.fixes);
        ruby = seams.ruby.rubySummary(imported);
      }
      await seams.speech.askScriptMode(state.text);
    }
    state.openedSample = null;
    afterOpen(opened.name);
    ctx.showMessage(
      openedMessage({
        chars: state.text.length,
        fixes: state.fixes.length,
        decisions: state.checked ? state.checked.decisions.length : null,
        missing,
        ruby,
      }),
    );
  }

  return { applyProject, afterOpen, baseName: () => baseName(state.fileName), open };
}
