// Installs the own-key box, the cost accounting and the cost page, and fills the costs seam and
// the own-key members of the AI seam. Range asks and proofreading (same folder) reach the cost
// accounting and the own key of a page through `costsOf` and `ownKeyOf`.
import type { AiContext } from './context';
import type { PageSection } from '../shell/section';
import type { CostKind } from '../core/base/bridge-types';
import type { NormalizeOptions } from '../core/check/check-types';
import { requireElement } from '../shell/elements';
import { estimateText } from '../core/check/chunked-check';
import { createCostAccounting, type CostAccounting } from '../core/ai/cost-accounting';
import { createCostPage } from './cost-page';
import { costLimitKey, parseCostLimit } from '../core/ai/cost-texts';
import { createOwnKey, type OwnKey } from './own-key';

const accountings = new WeakMap<AiContext, CostAccounting>();
const ownKeys = new WeakMap<AiContext, OwnKey>();

/** The cost accounting of a page (recordCost, pendingEstimate and the rest). */
export function costsOf(ctx: AiContext): CostAccounting {
  const found = accountings.get(ctx);
  if (!found) throw new Error('the costs section is not installed');
  return found;
}

/** The own key of a page (chosenModel, ask, ownKeyStored and the rest). */
export function ownKeyOf(ctx: AiContext): OwnKey {
  const found = ownKeys.get(ctx);
  if (!found) throw new Error('the costs section is not installed');
  return found;
}

export const costsSection: PageSection<AiContext> = {
  claims: ['aiKey', 'aiKeySave', 'aiKeyClear', 'aiModel', 'costLimit', 'costSave', 'costFilter', 'costsCsv', 'costsClear'],
  install(ctx: AiContext) {
    const { el, seams, state } = ctx;
    state.limitUsd = parseCostLimit(ctx.store.get(costLimitKey));

    const page = createCostPage({ doc: ctx.doc, els: el, bridge: ctx.bridge, store: ctx.store, state, costs: () => costs });
    const ownKey = createOwnKey({
      els: el,
      keyBox: requireElement(ctx.doc, 'ai-key-box') as HTMLDetailsElement,
      bridge: ctx.bridge,
      store: ctx.store,
      isLocal: ctx.isLocal,
      confirmDialog: ctx.confirmDialog,
      costs: () => costs,
    });
    const costs = createCostAccounting({
      bridge: ctx.bridge,
      slots: state,
      fileName: () => ctx.state.fileName,
      isLocal: ctx.isLocal,
      mode: () => el.mode.value,
      showMessage: ctx.showMessage,
      confirmSend: ctx.confirmSend,
      renderCosts: () => seams.costs.renderCosts(),
      estimate: (fixes) =>
        estimateText(seams.check.analysedText(), {
          client: ctx.serviceClient,
          options: seams.check.requestOptions(el.mode.value as NormalizeOptions['mode']),
          fixes: fixes ?? ctx.state.fixes,
        }),
      countOwn: ownKey.countLlmTokens,
    });
    accountings.set(ctx, costs);
    ownKeys.set(ctx, ownKey);

    page.wire();
    ownKey.wire();
    Object.assign(seams.costs, {
      renderCosts: page.renderCosts,
      showLimit: () => {
        el.costLimit.value = String(state.limitUsd);
      },
      confirmEstimate: costs.confirmEstimate,
      recordServiceCost: async (answers, kind) => costs.recordServiceCost(answers, kind as CostKind),
      dropEstimate: costs.dropEstimate,
    } satisfies typeof seams.costs);
    Object.assign(seams.ai, {
      ownKeyStored: ownKey.ownKeyStored,
      usesOwnOpenAi: ownKey.usesOwnOpenAi,
      askOwnOpenAi: ownKey.askOwnOpenAi,
      ownAiNote: ownKey.ownAiNote,
    } satisfies Partial<typeof seams.ai>);
    // The key state is read at start; a failing secret store counts as no key.
    void ownKey.refreshKeyState();
  },
};
