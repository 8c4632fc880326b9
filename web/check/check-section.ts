// Installs the check button and fills the check seam.
import type { CheckContext } from './context';
import type { PageSection } from '../shell/section';
import { checkModeOf } from '../core/check/check-request';
import { checkedMessage, checkTexts } from '../core/check/check-message';
import { createCheckPipeline, type CheckPipeline } from './check-pipeline';

const estimatedModes: readonly string[] = ['careful', 'max'];

/** The click handler of the check button, under the busy guard. */
export function checkHandler(ctx: CheckContext, pipeline: CheckPipeline): () => Promise<void> {
  const { state, seams } = ctx;

  function showResult(): void {
    state.picked = null;
    seams.view.renderView();
    seams.view.renderPicked();
    ctx.showTab('view');
  }

  async function check(): Promise<void> {
    if (state.text.trim() === '') throw new Error(checkTexts.empty);
    if (ctx.activeSample()) {
      await pipeline.runCheck();
      showResult();
      ctx.showMessage(checkTexts.sampleChecked);
      return;
    }
    const mode = checkModeOf(ctx.el.mode.value);
    if (!(await seams.account.requireLogin(mode))) return;
    if (!ctx.isLocal() && estimatedModes.includes(mode) && !(await seams.costs.confirmEstimate(state.fixes))) return;

    const result = await pipeline.runCheck(mode);
    showResult();
    ctx.showAlerts(result.warnings);
    const answers = result.chunks.map((chunk) => chunk.response);
    const cost = answers.length > 0 ? await seams.costs.recordServiceCost(answers, 'check') : '';
    const run = pipeline.lastRun();
    ctx.showMessage(
      checkedMessage(result, {
        cost,
        ownAi: run?.ownAi ?? '',
        second: run?.second ?? null,
        dropped: run?.dropped ?? 0,
        local: run?.local ?? [],
      }),
    );
  }

  return () => ctx.runBusy(checkTexts.progress, check);
}

export const checkSection: PageSection<CheckContext> = {
  claims: ['check'],
  install(ctx: CheckContext) {
    const pipeline = createCheckPipeline(ctx);
    const { runCheck, analysedText, textEntries, currentDomain, withDomain, requestOptions } = pipeline;
    Object.assign(ctx.seams.check, {
      runCheck,
      analysedText,
      textEntries,
      currentDomain,
      withDomain,
      requestOptions,
    } satisfies Partial<CheckContext['seams']['check']>);
    ctx.el.check.addEventListener('click', checkHandler(ctx, pipeline));
  },
};
