// Putting a project into the page, the common end of opening a file, and the open button.
import type { DocsContext } from './context';
import type { DocsSeam } from './seams';
import { normalizeNewlines } from '../core/dict/newlines';
import { emptyProofreadState } from '../core/ai/proofread-state';
import { defaultScript } from '../core/speech/script-settings';
import { defaultChapters } from '../core/speech/chapter-settings';
import { plainWords } from '../core/check/reading-html';
import { baseName, projectChecked, type ProjectFile } from '../core/docs/project-file';
import { readProject } from '../core/docs/project-read';

export const openTexts = {
  progress: '開いています…',
} as const;

/** "開きました（…）" with the length, the fixes and the parts that apply. */
export function openedMessage(parts: { chars: number; fixes: number; decisions: number | null; missing: number; ruby: string }): string {
  const checked = parts.decisions === null ? '' : `、確かめた読み ${parts.decisions} 語をそのまま。AI には問いません`;
  const missing = parts.missing > 0 ? `。この原稿で使っていたあなたの辞書のうち ${parts.missing} 個は、もうありません` : '';
  return `開きました（${parts.chars} 字、直し ${parts.fixes} 件${checked}${missing}${parts.ruby}）`;
}

/** A project file is told by its lower-case ".json" ending; anything else is a manuscript. */
export const isProjectName = (name: string): boolean => name.endsWith('.json');

type FlowContext = Pick<
  DocsContext,
  'state' | 'slots' | 'el' | 'seams' | 'bridge' | 'setText' | 'applyLocalMode' | 'showTab' | 'showMessage' | 'runBusy'
>;

export interface DocsFlows extends DocsSeam {
  applyProject(project: ProjectFile): number;
  /** The open button's flow (run under the busy guard by its handler). */
  open(): Promise<void>;
}

export function createDocsFlows(ctx: FlowContext): DocsFlows {
  const { state, slots, el, seams } = ctx;

  function applyProject(project: ProjectFile): number {
    ctx.setText('');
    ctx.setText(project.text);
    state.fixes = project.fixes;
    state.pinned = project.pinned;
    state.checked = projectChecked(project);
    slots.savedOriginals.clear();
    state.words = state.checked ? plainWords(state.checked.tokens, state.checked.decisions) : [];
    el.mode.value = project.mode;
    el.autoDepth.value = String(project.auto_depth);
    el.dictionary.value = project.dictionary;
    ctx.applyLocalMode();
    state.secondEntries = project.second_entries;
    state.proof = project.proofread;
    state.script = project.script;
    state.chapters = project.chapters;
    el.scriptOn.checked = project.script.on;
    seams.speech.renderCast();
    el.domain.value = project.domain ?? '';
    const existing = new Set(state.dicts.map((d) => d.id));
    state.enabled = project.word_dicts.filter((id) => existing.has(id));
    seams.records.renderDictPicker();
    el.speed.value = String(project.speed);
    if (project.speaker !== null) el.speaker.value = String(project.speaker);
    return project.word_dicts.length - state.enabled.length;
  }

  function afterOpen(fileName: string): void {
    state.unitAudio.clear();
    slots.chapterDir = null;
    seams.speech.refreshChaptersSoon();
    state.fileName = fileName;
    el.fileName.textContent = fileName;
    el.editor.value = state.text;
    state.picked = null;
    seams.view.renderView();
    seams.view.renderPicked();
    ctx.showTab(state.checked ? 'view' : 'edit');
  }

  async function open(): Promise<void> {
    const opened = await ctx.bridge.openText();
    if (opened === null) {
      ctx.showMessage('');
      return;
    }
    const text = normalizeNewlines(opened.text);
    let missing = 0;
    let ruby = '';
    if (isProjectName(opened.name)) {
      // Read (and refused) whole before anything on the page changes.
      missing = applyProject(readProject(text));
    } else {
      ctx.setText('');
      state.fixes = [];
      state.pinned = [];
      state.proof = emptyProofreadState();
      state.script = defaultScript();
      state.chapters = defaultChapters();
      el.scriptOn.checked = false;
      seams.speech.renderCast();
      const imported = await seams.ruby.askRubyImport(text);
      ctx.setText(imported ? imported.text : text);
      if (imported) {
        state.fixes = imported.fixes;
        ruby = seams.ruby.rubySummary(imported);
      }
      await seams.speech.askScriptMode(state.text);
    }
    slots.openedSample = null;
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
