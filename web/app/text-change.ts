// Changes of the manuscript: setText, typing, pasting and clearing.
import type { AppContext } from './seams';
import type { TextChange } from '../shell/page-state';
import { checkTextChanged } from '../check/state-changes';
import { aiTextChanged } from '../ai/state';
import { docsTextChanged } from '../docs/state';
import { speechTextChanged } from '../speech/state';
import { emptyProofreadState } from '../core/ai/proofread-state';

type TextParts = Pick<AppContext, 'state' | 'seams'>;

/** One text change, handed to each owner of state in turn; each one changes only its own. */
export function createSetText({ state, seams }: TextParts) {
  const owners: ((change: TextChange) => void)[] = [
    (change) => checkTextChanged(state, change),
    (change) => aiTextChanged(state, change),
    (change) => docsTextChanged(state, change),
    (change) => speechTextChanged(state, seams.speech, change),
  ];
  return function setText(newText: string) {
    const change: TextChange = { oldText: state.text, newText };
    state.text = newText;
    for (const owner of owners) owner(change);
  };
}

export const fileDropText = 'ファイルは原稿の欄に落としても開けません。「原稿を開く」から開いてください（原稿はそのままです）';

/** A drag that carries files or addresses, which the editor would type in as text. */
function carriesFiles(event: DragEvent): boolean {
  const types = event.dataTransfer?.types ?? [];
  return types.includes('Files') || types.includes('text/uri-list');
}

/** Typing, pasting and dropping in the editor. */
export function installEditorHandlers(ctx: AppContext): void {
  const editor = ctx.el.editor;
  editor.addEventListener('input', () => ctx.setText(editor.value));
  // A dropped file is refused: nothing is inserted, and the message points to the open button.
  // The drag is taken (not left to the web view) so that the drop reaches the page.
  editor.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });
  editor.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    ctx.showMessage(fileDropText);
  });
  editor.addEventListener('paste', (event) => {
    const pasted = event.clipboardData?.getData('text/plain') ?? '';
    if (!ctx.seams.ruby.wantsImport(pasted)) {
      if (!ctx.state.script.on && ctx.seams.speech.looksLikeScript(pasted)) {
        setTimeout(() => void ctx.seams.speech.askScriptMode(pasted));
      }
      return;
    }
    event.preventDefault();
    void pasteWithRuby(ctx, pasted, editor.selectionStart, editor.selectionEnd);
  });
}

async function pasteWithRuby(ctx: AppContext, pasted: string, start: number, end: number): Promise<void> {
  const editor = ctx.el.editor;
  const imported = await ctx.seams.ruby.askRubyImport(pasted);
  const inserted = imported ? imported.text : pasted;
  const value = editor.value;
  editor.value = value.slice(0, start) + inserted + value.slice(end);
  ctx.setText(editor.value);
  if (imported) {
    const moved = imported.fixes.map((fix) => ({ ...fix, begin: fix.begin + start, end: fix.end + start }));
    ctx.seams.view.addFixes(moved);
  }
  const caret = start + inserted.length;
  editor.setSelectionRange(caret, caret);
  if (imported) ctx.showMessage('貼り付けました' + ctx.seams.ruby.rubySummary(imported));
  await ctx.seams.speech.askScriptMode(inserted);
}

export const clearLabel = '原稿を消す';
export const clearSureLabel = '本当に原稿を消す';

/** The clear button needs a second click; no file is touched. */
export function installClearScript(ctx: AppContext): void {
  const button = ctx.el.clearScript;
  button.addEventListener('click', () => {
    if (button.dataset.sure !== '1') {
      button.dataset.sure = '1';
      button.textContent = clearSureLabel;
      return;
    }
    delete button.dataset.sure;
    button.textContent = clearLabel;
    clearManuscript(ctx);
  });
}

function clearManuscript(ctx: AppContext): void {
  const { state, seams, el } = ctx;
  ctx.setText('');
  seams.view.takeCheckRecord({ fixes: [], pinned: [], checked: null, second_entries: [] });
  seams.ai.takeProof(emptyProofreadState());
  seams.speech.startOver();
  seams.speech.forgetRun();
  state.fileName = null;
  el.fileName.textContent = '';
  el.editor.value = '';
  seams.view.renderView();
  seams.view.renderPicked();
  ctx.showTab('edit');
  ctx.showMessage('原稿を消しました（ファイルはそのままです）');
}
