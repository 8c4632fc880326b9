// Installs proofreading: the toolbar's whole-text run and its stop button, and the sentence run
// the picked-word panel offers (the AI seam's `proofreadSentence`). The run goes to the user's
// own OpenAI key when one is stored, else to the reading service.
import type { AiContext } from './context';
import type { PageSection } from '../shell/section';
import { costsOf, ownKeyOf } from './costs-section';
import { findingActions } from './finding-actions';
import {
  lineAround,
  lineProofWords,
  keysPerLook,
  paragraphKey,
  proofParagraphsInSlices,
  proofWordsInSlices,
  sentenceParagraph,
  type ProofParagraph,
} from '../core/ai/proof-paragraphs';
import { collectInSlices, sliceClock, type SliceClock } from '../core/base/slices';
import type { CheckResult } from '../core/check/check-types';
import { proofreadOpenAi, readServiceAnswer, type ProofAnswer } from '../core/ai/proofread-ask';
import { proofTexts, runProofread, type ProofreadRunDeps } from '../core/ai/proofread-run';

/** `clockOf` gives each preparation its slice clock (tests pass one that tells when a slice ends). */
export function createProofreading(ctx: AiContext, clockOf: () => SliceClock = sliceClock) {
  const { el, state, seams } = ctx;
  let stopRequested = false;

  async function ask(paragraph: ProofParagraph, dryRun: boolean): Promise<ProofAnswer> {
    if (seams.ai.ownKeyStored()) {
      const own = ownKeyOf(ctx);
      return proofreadOpenAi(seams.check.withDomain({ text: paragraph.text, readings: paragraph.words }), own.chosenModel(), own.ask, dryRun);
    }
    const body = seams.check.withDomain({ text: paragraph.text, readings: paragraph.words, dry_run: dryRun });
    return readServiceAnswer(await ctx.serviceClient.proofread(body), paragraph.text, paragraph.words);
  }

  function runDeps(): ProofreadRunDeps {
    return {
      state,
      ownKey: seams.ai.ownKeyStored(),
      ask,
      costs: costsOf(ctx),
      limitUsd: () => ctx.state.limitUsd,
      actions: findingActions(ctx),
      showMessage: ctx.showMessage,
      confirmSend: ctx.confirmSend,
      warnUpperKey: () => ctx.showAlerts(['escalation auth']),
      setProgress(text) {
        el.progress.textContent = text;
      },
      showStop() {
        stopRequested = false;
        el.proofreadStop.hidden = false;
        ctx.setEnabled(el.proofreadStop, true);
      },
      hideStop() {
        el.proofreadStop.hidden = true;
      },
      stopRequested: () => stopRequested,
      redraw() {
        seams.view.renderView();
        seams.view.renderPicked();
        seams.ai.renderFindings();
        ctx.showTab('view');
      },
    };
  }

  /** The checked result and the text, or the reason there are none. */
  function ready() {
    if (ctx.isLocal()) throw new Error(proofTexts.local);
    const checked = state.checked;
    if (!checked) throw new Error(proofTexts.noCheck);
    const text = seams.check.analysedText();
    return { checked, text, sources: { decisions: checked.decisions, tokens: checked.tokens, fixes: state.fixes } };
  }

  /** Throws when the check result went (the text changed) while the paragraphs were being made. */
  function stillChecked(checked: CheckResult): void {
    if (state.checked !== checked) throw new Error(proofTexts.noCheck);
  }

  async function proofreadAll(): Promise<void> {
    const { checked, text, sources } = ready();
    // A novel's words and paragraphs are made in slices, so that the window keeps answering.
    const clock = clockOf();
    const words = await proofWordsInSlices(text, sources.decisions, sources.tokens, sources.fixes, clock);
    const all = await proofParagraphsInSlices(text, words, clock);
    const done = new Set(state.proof.done);
    const paragraphs = await collectInSlices(all, (p) => (done.has(paragraphKey(p)) ? null : p), clock, keysPerLook);
    stillChecked(checked);
    if (paragraphs.length === 0) {
      ctx.showMessage(proofTexts.nothingToSend);
      return;
    }
    await runProofread(runDeps(), checked, paragraphs, null);
  }

  function proofreadSentence(begin: number, end: number): Promise<void> {
    return ctx.runBusy(proofTexts.preparingSentence, async () => {
      const { checked, text, sources } = ready();
      // The sentence's words are those of its line, unless a word there reaches past it.
      const line = lineAround(text, begin);
      const words =
        lineProofWords(text, sources, line.begin, line.end) ??
        (await proofWordsInSlices(text, sources.decisions, sources.tokens, sources.fixes, clockOf()));
      stillChecked(checked);
      const found = sentenceParagraph(text, words, begin, end);
      if (!found) throw new Error(proofTexts.notASentence);
      await runProofread(runDeps(), checked, [found.paragraph], found.target);
    });
  }

  function stop(): void {
    stopRequested = true;
    ctx.setEnabled(el.proofreadStop, false);
    ctx.showMessage(proofTexts.stopping);
  }

  return {
    proofreadAll: () => ctx.runBusy(proofTexts.preparing, proofreadAll),
    proofreadSentence,
    stop,
  };
}

export const proofreadSection: PageSection<AiContext> = {
  claims: ['proofread', 'proofreadStop'],
  install(ctx: AiContext) {
    const proofreading = createProofreading(ctx);
    ctx.el.proofread.addEventListener('click', () => void proofreading.proofreadAll());
    ctx.el.proofreadStop.addEventListener('click', proofreading.stop);
    Object.assign(ctx.seams.ai, { proofreadSentence: proofreading.proofreadSentence } satisfies Partial<typeof ctx.seams.ai>);
  },
};
