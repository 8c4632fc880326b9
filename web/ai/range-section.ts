// Installs range asks: fills the range panel of the AI seam. The cost accounting and the own key
// come from the costs section of the same folder; dictionaries and the local fix row through the
// seams.
import type { AiContext } from './context';
import type { PageSection } from '../shell/section';
import { errorMessage } from '../core/base/error-message';
import { costsOf, ownKeyOf } from './costs-section';
import { createRangePanel } from './range-panel';
import { askRangeOpenAi } from '../core/ai/range-ask';

export const rangeSection: PageSection<AiContext> = {
  claims: [],
  install(ctx: AiContext) {
    const { seams } = ctx;
    const panel = createRangePanel({
      doc: ctx.doc,
      picked: ctx.el.picked,
      text: () => ctx.state.text,
      analysedText: () => seams.check.analysedText(),
      currentDomain: () => seams.check.currentDomain(),
      isLocal: ctx.isLocal,
      ownKeyStored: () => seams.ai.ownKeyStored(),
      askOwn: (question, dryRun) => {
        const own = ownKeyOf(ctx);
        return askRangeOpenAi(question, own.chosenModel(), own.ask, dryRun);
      },
      range: (request) => ctx.serviceClient.range(request),
      costs: {
        recordCost: (kind, run) => costsOf(ctx).recordCost(kind, run),
        setPendingEstimate: (estimate) => costsOf(ctx).setPendingEstimate(estimate),
      },
      limitUsd: () => ctx.state.limitUsd,
      localFixRow: (word) => seams.local.localFixRow(word),
      runBusy: ctx.runBusy,
      showMessage: ctx.showMessage,
      confirmSend: ctx.confirmSend,
      showAlerts: ctx.showAlerts,
      errorMessage,
      askFixedOrCandidates: (surface, reading) => seams.dict.askFixedOrCandidates(surface, reading),
      addToLearnTarget: (entry) => seams.dict.addToLearnTarget(entry),
      applyDictChange: (dicts, begin, end, how) => seams.dict.applyDictChange(dicts, begin, end, how),
      learnedMessage: (entry, name, reading) => seams.dict.learnedMessage(entry, name, reading),
    });
    Object.assign(seams.ai, { rangePanel: panel.rangePanel } satisfies Partial<typeof seams.ai>);
  },
};
