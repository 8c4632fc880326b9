// The local road on the page: the check through the local analyzer, the local fix in the
// picked panel, and the result rebuilt from the fixes without asking the analyzer again.
import type { CheckContext } from './context';
import type { PageSection } from '../shell/section';
import { isHiragana } from '../core/base/labels';
import type { PickedWord } from '../core/check/check-types';
import { mergeFixes } from '../core/check/fix-lists';
import { fromLocalTokens, localCheckResult, localDictFixes } from '../core/check/local-result';
import { plainWords } from '../core/check/reading-html';
import { appliedText, applyReadingText, notHiraganaText } from '../core/check/picked-texts';

export const localTexts = {
  candidatesNote: '・このパソコンの辞書では AI を使わないので、あなたの辞書の候補の語（{count} 語）は当てていません',
  misalignedNote: '・あなたの辞書の固定の読みのうち {count} か所は、辞書の語の区切りと合わないので当てていません',
  notHiragana: notHiraganaText,
  rowHint: '読みを入れると、この原稿のこの位置だけその読みにします（このパソコンの辞書では AI もあなたの辞書も使いません）。',
  placeholder: '読み（ひらがな）',
  button: applyReadingText,
} as const;

export function createLocalResults(ctx: CheckContext) {
  const { state } = ctx;
  const dictFixesOver = (analysed: string, tokens: Parameters<typeof localDictFixes>[4]) =>
    localDictFixes(analysed, state.dicts, state.enabled, state.fixes, tokens);

  async function checkLocal(analysed: string) {
    const tokens = fromLocalTokens(await ctx.bridge.analyzeLocal(analysed));
    const found = dictFixesOver(analysed, tokens);
    const result = localCheckResult(analysed, tokens, state.fixes, found.dict);
    const notes: string[] = [];
    if (found.candidates > 0) notes.push(localTexts.candidatesNote.replace('{count}', String(found.candidates)));
    if (found.misaligned > 0) notes.push(localTexts.misalignedNote.replace('{count}', String(found.misaligned)));
    return { result, notes };
  }

  function refreshLocalResult(): void {
    const checked = state.checked;
    if (!checked) return;
    const analysed = ctx.seams.check.analysedText();
    const found = dictFixesOver(analysed, checked.tokens);
    state.checked = localCheckResult(analysed, checked.tokens, state.fixes, found.dict);
    state.words = plainWords(state.checked.tokens, state.checked.decisions);
  }

  async function applyLocalFix(begin: number, end: number, reading: string): Promise<void> {
    if (!isHiragana(reading)) {
      ctx.showMessage(localTexts.notHiragana);
      return;
    }
    const before = ctx.seams.records.currentReading(begin, end);
    void ctx.seams.records.recordCorrection(begin, end, before, reading, 'local');
    state.fixes = mergeFixes(state.fixes, [{ begin, end, reading }]);
    refreshLocalResult();
    ctx.seams.view.pickRange(begin, end);
    ctx.seams.view.renderView();
    ctx.seams.view.renderPicked();
    ctx.showMessage(appliedText(state.text.slice(begin, end), reading));
  }

  function localFixRow(word: Pick<PickedWord, 'begin' | 'end'>): HTMLElement {
    const doc = ctx.doc;
    const block = doc.createElement('div');
    block.className = 'learn';
    const hint = doc.createElement('p');
    hint.className = 'hint';
    hint.textContent = localTexts.rowHint;
    const input = doc.createElement('input');
    input.id = 'local-reading';
    input.placeholder = localTexts.placeholder;
    const button = doc.createElement('button');
    button.id = 'local-fix';
    button.type = 'button';
    button.textContent = localTexts.button;
    button.addEventListener('click', () => void applyLocalFix(word.begin, word.end, input.value.trim()));
    block.append(hint, input, button);
    return block;
  }

  return { checkLocal, refreshLocalResult, applyLocalFix, localFixRow };
}

export const localSection: PageSection<CheckContext> = {
  claims: [],
  install(ctx: CheckContext) {
    const local = createLocalResults(ctx);
    ctx.seams.local = {
      checkLocal: local.checkLocal,
      localFixRow: local.localFixRow,
      applyLocalReading: (word, reading) => local.applyLocalFix(word.begin, word.end, reading),
      rebuildLocal: local.refreshLocalResult,
    };
  },
};
