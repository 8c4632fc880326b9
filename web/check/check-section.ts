// Installs the check button and fills the check seam.
import type { CheckContext } from './context';
import type { PageSection } from '../shell/section';
import { checkModeOf } from '../core/check/check-request';
import { checkedMessage, checkTexts } from '../core/check/check-message';
import { createCheckPipeline, type CheckPipeline } from './check-pipeline';
import type { CheckSpend } from './seams';

const estimatedModes: readonly string[] = ['careful', 'max'];

/**
 * The check with what spends around it, the same for every road that checks the manuscript:
 * the sign-in a mode needs and the estimate with its limit question before, the service's cost
 * record after. Null when the user stopped at a gate (the gate has said why); nothing was sent.
 */
export function spendingCheck(ctx: CheckContext, pipeline: Pick<CheckPipeline, 'runCheck'>): () => Promise<CheckSpend | null> {
  const { state, seams } = ctx;
  return async () => {
    if (ctx.activeSample()) return { result: await pipeline.runCheck(), cost: '' };
    const mode = checkModeOf(ctx.el.mode.value);
    if (!(await seams.account.requireLogin(mode))) return null;
    if (!ctx.isLocal() && estimatedModes.includes(mode) && !(await seams.costs.confirmEstimate(state.fixes))) return null;
    const result = await pipeline.runCheck(mode);
    // Only the final pass's answers are counted: they are the ones the result holds.
    const answers = result.chunks.map((chunk) => chunk.response);
    const cost = answers.length > 0 ? await seams.costs.recordServiceCost(answers, 'check') : '';
    return { result, cost };
  };
}

/** The click handler of the check button, under the busy guard. */
export function checkHandler(ctx: CheckContext, pipeline: CheckPipeline): () => Promise<void> {
  const { state, seams } = ctx;
  const checkWithCosts = spendingCheck(ctx, pipeline);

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
    const spent = await checkWithCosts();
    if (spent === null) return;
    const { result, cost } = spent;
    showResult();
    ctx.showAlerts(result.warnings);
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
      checkWithCosts: spendingCheck(ctx, pipeline),
    } satisfies Partial<CheckContext['seams']['check']>);
    ctx.el.check.addEventListener('click', checkHandler(ctx, pipeline));
  },
};
