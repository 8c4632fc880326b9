// Script mode as the rest of the page sees it: the speaker names that the check masks, the
// reading view colours and a selection skips. The lines are found once per text.
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import { blankNames, looksLikeScript, nameSpans, scriptLines, skipName, type ScriptLine } from '../core/speech/script-format';

/** The script lines of the latest text asked for; a text is split again only when it changed. */
function linesCache(): (text: string) => ScriptLine[] {
  let text: string | null = null;
  let lines: ScriptLine[] = [];
  return (now) => {
    if (now !== text) {
      text = now;
      lines = scriptLines(now);
    }
    return lines;
  };
}

export const scriptSection: PageSection<SpeechContext> = {
  claims: [],
  install(ctx: SpeechContext) {
    const linesOf = linesCache();
    const manuscriptLines = (): ScriptLine[] => linesOf(ctx.state.text);
    Object.assign(ctx.seams.speech, {
      looksLikeScript: (text: string) => looksLikeScript(scriptLines(text)),
      speakerNameSpans: () => (ctx.state.script.on ? nameSpans(manuscriptLines()) : []),
      blankNames: (text: string) => (ctx.state.script.on ? blankNames(text, linesOf(text)) : text),
      skipName: (begin: number, end: number) =>
        ctx.state.script.on ? skipName(manuscriptLines(), begin, end) : begin < end ? { begin, end } : null,
    } satisfies Partial<SpeechContext['seams']['speech']>);
  },
};
