// The text save: the export dialog, the hiragana text and the four forms written out.
import type { DocsContext } from './context';
import type { NormalizeClient } from '../core/check/check-types';
import { normalizeText } from '../core/check/chunked-check';
import { mergePinned } from '../core/check/fix-lists';
import { decidedReadings } from '../core/check/reading-html';
import { kanaText, localDictFixes } from '../core/check/local-result';
import { findChapters, restoreHeadings } from '../core/speech/chapters';
import { restoreNames, scriptLines } from '../core/speech/script-format';
import { baseName } from '../core/docs/project-file';
import { exportFileName, rubyDocument, type ExportFormat, type ExportScope } from '../core/docs/ruby-document';
import { savingText } from '../core/base/common-texts';

export interface ExportChoice {
  format: ExportFormat;
  scope: ExportScope;
}

export const exportTexts = {
  progress: savingText,
  plainSaved: '原稿の文字だけを保存しました（直した読み・設定は入っていません）',
  needsCheck:
    'ルビ付き・ひらがなで保存するには、先に「読みを確かめる」を押してください（確かめた後に原稿を書き換えたときも）',
} as const;

const scopeLabels: Record<ExportScope, string> = {
  all: '全部の漢字',
  ruby: '原稿のルビだけ',
  decided: '読みを決めた語だけ',
};

/** The message after a ruby or hiragana form was written. */
export function exportedMessage(choice: ExportChoice): string {
  const label =
    choice.format === 'kana'
      ? '全文ひらがな'
      : `ルビ付き（${choice.format === 'html' ? 'HTML' : '青空文庫の形'}・${scopeLabels[choice.scope]}）`;
  return `${label}で保存しました（AI には問うていません）`;
}

const checkedValue = (dialog: HTMLDialogElement, name: string): string | null =>
  dialog.querySelector<HTMLInputElement>(`input[name="${name}"]:checked`)?.value ?? null;

/** Shows the export dialog; the choice, or null when it was dismissed. Its radios keep their state. */
export function askExport(dialog: HTMLDialogElement): Promise<ExportChoice | null> {
  return new Promise((resolve) => {
    dialog.addEventListener(
      'close',
      () => {
        if (dialog.returnValue !== 'ok') {
          resolve(null);
          return;
        }
        resolve({
          format: (checkedValue(dialog, 'export-format') ?? 'plain') as ExportFormat,
          scope: (checkedValue(dialog, 'export-scope') ?? 'decided') as ExportScope,
        });
      },
      { once: true },
    );
    dialog.returnValue = '';
    dialog.showModal();
  });
}

type KanaContext = Pick<DocsContext, 'state' | 'seams' | 'isLocal'> & { serviceClient: NormalizeClient };

/**
 * The whole manuscript in hiragana: from the local analyzer in local mode, else from the
 * service's cheapest mode (no AI, no cost). Heading marks and speaker names are put back.
 */
export async function kanaExport(ctx: KanaContext): Promise<string> {
  const { state, seams } = ctx;
  const analysed = seams.check.analysedText();
  let output: string;
  if (ctx.isLocal()) {
    const tokens = state.checked?.tokens ?? [];
    const fixes = localDictFixes(analysed, state.dicts, state.enabled, state.fixes, state.checked ? tokens : null).all;
    output = kanaText(analysed, tokens, fixes);
  } else {
    const result = await normalizeText(analysed, {
      client: ctx.serviceClient,
      options: { mode: 'fast', outputs: ['kana'], user_entries: seams.check.textEntries().entries },
      fixes: mergePinned(state.pinned, state.fixes),
    });
    output = result.chunks.map((chunk) => chunk.response.outputs?.kana ?? '').join('');
  }
  const manuscript = state.text;
  output = restoreHeadings(output, manuscript, findChapters(manuscript), state.chapters.read_headings);
  if (state.script.on) output = restoreNames(output, manuscript, scriptLines(manuscript));
  return output;
}

type ExportContext = KanaContext & Pick<DocsContext, 'bridge' | 'showMessage'>;

/** Writes the chosen form (run under the busy guard). */
export async function exportText(ctx: ExportContext, choice: ExportChoice): Promise<void> {
  const { state } = ctx;
  const name = exportFileName(baseName(state.fileName), choice.format);
  if (choice.format === 'plain') {
    const saved = await ctx.bridge.saveText(name, state.text);
    ctx.showMessage(saved ? exportTexts.plainSaved : '');
    return;
  }
  const checked = state.checked;
  if (checked === null) throw new Error(exportTexts.needsCheck);
  let output: string;
  if (choice.format === 'kana') {
    output = await kanaExport(ctx);
  } else if (choice.scope === 'ruby') {
    const fromRuby = state.fixes.filter((fix) => fix.from === 'ruby');
    output = rubyDocument(state.text, fromRuby, checked.tokens, choice.format, 'decided');
  } else {
    output = rubyDocument(state.text, decidedReadings(checked.decisions, state.fixes), checked.tokens, choice.format, choice.scope);
  }
  const saved = await ctx.bridge.saveText(name, output);
  ctx.showMessage(saved ? exportedMessage(choice) : '');
}
