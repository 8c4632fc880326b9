// The local road on the page: the check through the local analyzer, the local fix in the
// picked panel, and the result rebuilt from the fixes without asking the analyzer again.
import type { CheckContext } from './context';
import type { PageSection } from '../shell/section';
import { isHiragana } from '../core/base/labels';
import type { PickedWord } from '../core/check/check-types';
import { mergeFixes } from '../core/check/fix-lists';
import { fromLocalTokensInSlices, localCheckResultInSlices, localDictFixes } from '../core/check/local-result';
import { plainWordsInSlices, viewItemsInSlices } from '../core/check/reading-html';
import { sliceClock, type SliceClock } from '../core/base/slices';
import { checkTexts } from '../core/check/check-message';
import { appliedText, applyReadingText, notHiraganaText } from '../core/check/picked-texts';

export const localTexts = {
  candidatesNote: '・このパソコンの辞書では AI を使わないので、あなたの辞書の候補の語（{count} 語）は当てていません',
  misalignedNote: '・あなたの辞書の固定の読みのうち {count} か所は、辞書の語の区切りと合わないので当てていません',
  notHiragana: notHiraganaText,
  rowHint: '読みを入れると、この原稿のこの位置だけその読みにします（このパソコンの辞書では AI もあなたの辞書も使いません）。',
  placeholder: '読み（ひらがな）',
  button: applyReadingText,
} as const;

/** `clockOf` gives each run its slice clock (tests pass one that tells when a slice ends). */
export function createLocalResults(ctx: CheckContext, clockOf: () => SliceClock = sliceClock) {
  const { state } = ctx;
  const dictFixesOver = (analysed: string, tokens: Parameters<typeof localDictFixes>[4]) =>
    localDictFixes(analysed, state.dicts, state.enabled, state.fixes, tokens);

  async function checkLocal(analysed: string) {
    const text = state.text;
    const answer = await ctx.bridge.analyzeLocal(analysed);
    const clock = clockOf();
    const tokens = await fromLocalTokensInSlices(answer, clock);
    const found = dictFixesOver(analysed, tokens);
    const result = await localCheckResultInSlices(analysed, tokens, state.fixes, found.dict, clock);
    // The editor stays open between slices: a result of an older text is not kept.
    if (state.text !== text) throw new Error(checkTexts.textChanged);
    const notes: string[] = [];
    if (found.candidates > 0) notes.push(localTexts.candidatesNote.replace('{count}', String(found.candidates)));
    if (found.misaligned > 0) notes.push(localTexts.misalignedNote.replace('{count}', String(found.misaligned)));
    return { result, notes };
  }

  // Each rebuild takes a number; only the latest one's result is kept.
  let rebuilds = 0;

  /**
   * The result rebuilt from the tokens with today's fixes, in slices, with its word list and the
   * view's items. False when the result was dropped: a later rebuild or check took over (and
   * draws its own), or the text changed meanwhile (said in the message line).
   */
  async function refreshLocalResult(): Promise<boolean> {
    const checked = state.checked;
    if (!checked) return true;
    const ticket = ++rebuilds;
    const text = state.text;
    const analysed = ctx.seams.check.analysedText();
    const clock = clockOf();
    const found = dictFixesOver(analysed, checked.tokens);
    const result = await localCheckResultInSlices(analysed, checked.tokens, state.fixes, found.dict, clock);
    const words = await plainWordsInSlices(result.tokens, result.decisions, clock);
    await viewItemsInSlices(result.decisions, words, clock);
    if (state.text !== text) {
      ctx.showMessage(checkTexts.textChanged);
      return false;
    }
    if (ticket !== rebuilds || state.checked !== checked) return false;
    state.checked = result;
    state.words = words;
    return true;
  }

  async function applyLocalFix(begin: number, end: number, reading: string): Promise<void> {
    if (!isHiragana(reading)) {
      ctx.showMessage(localTexts.notHiragana);
      return;
    }
    const before = ctx.seams.records.currentReading(begin, end);
    void ctx.seams.records.recordCorrection(begin, end, before, reading, 'local');
    state.fixes = mergeFixes(state.fixes, [{ begin, end, reading }]);
    if (!(await refreshLocalResult())) return;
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
