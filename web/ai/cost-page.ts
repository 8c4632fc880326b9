// The cost page of the settings dialog: the limit, the month lines, the latest records, the CSV
// export and the two-click clear.
import type { BridgeTable, CostRecord } from '../core/base/bridge-types';
import type { FrameElements } from '../shell/elements';
import type { AiElements } from './elements';
import type { LocalStore } from '../shell/local-store';
import { errorMessage } from '../core/base/error-message';
import type { CostAccounting } from '../core/ai/cost-accounting';
import {
  costKindLabels,
  costLimitKey,
  costMonths,
  costsCsvName,
  costsToCsv,
  currentMonth,
  formatCount,
  formatUsd,
  localTime,
  monthOf,
  monthSummary,
  parseCostLimit,
  plainDecimal,
  previousMonth,
} from '../core/ai/cost-texts';
import { clearAllText, sureClearAllText } from '../core/base/common-texts';

export const shownRows = 50;
export const allMonths = 'all';
export const clearText = clearAllText;
export const sureText = sureClearAllText;

export type CostPageElements = Pick<
  FrameElements & AiElements,
  | 'settingsMessage'
  | 'costLimit'
  | 'costSave'
  | 'costMonth'
  | 'costPrevMonth'
  | 'costFilter'
  | 'costsCsv'
  | 'costsClear'
  | 'costTable'
  | 'costEmpty'
>;

export interface CostPageDeps {
  doc: Document;
  els: CostPageElements;
  bridge: Pick<BridgeTable, 'saveText'>;
  store: LocalStore;
  state: { costRecords: CostRecord[]; limitUsd: number };
  costs: () => CostAccounting;
  now?(): Date;
}

function row(doc: Document, r: CostRecord): HTMLTableRowElement {
  const tr = doc.createElement('tr');
  const kind = (costKindLabels[r.kind] ?? r.kind) + (r.mode.endsWith('/openai') ? '（あなたの OpenAI）' : '');
  const estimate =
    r.estimate_usd === null && r.estimate_max_usd === null ? '—' : `${formatUsd(r.estimate_usd)}／${formatUsd(r.estimate_max_usd)}`;
  const cells: [string, boolean][] = [
    [localTime(r.at), false],
    [kind, false],
    [r.file, false],
    [`${r.claude_calls} 回`, true],
    [`${formatCount(r.input_tokens)}（${formatCount(r.cache_read_tokens)}）`, true],
    [formatCount(r.output_tokens), true],
    [formatUsd(r.usd), true],
    [estimate, true],
    [`${r.zel_questions} 回`, true],
  ];
  for (const [text, numeric] of cells) {
    const td = doc.createElement('td');
    td.textContent = text;
    if (numeric) td.className = 'num';
    tr.append(td);
  }
  return tr;
}

export function createCostPage(deps: CostPageDeps) {
  const { els, doc } = deps;
  const say = (text: string) => {
    els.settingsMessage.textContent = text;
  };

  function renderCosts(): void {
    const records = deps.state.costRecords;
    const month = currentMonth(deps.now ? deps.now() : new Date());
    els.costMonth.textContent = monthSummary(records, month, '今月');
    els.costPrevMonth.textContent = monthSummary(records, previousMonth(month), '先月');

    const earlier = els.costFilter.value;
    const months = costMonths(records);
    const options = [[allMonths, 'すべて'], ...months.map((m) => [m, m])].map(([value, label]) => {
      const option = doc.createElement('option');
      option.value = value!;
      option.textContent = label!;
      return option;
    });
    els.costFilter.replaceChildren(...options);
    els.costFilter.value = earlier === allMonths || months.includes(earlier) ? earlier : allMonths;

    const chosen = els.costFilter.value;
    const rows = (chosen === allMonths ? records : records.filter((r) => monthOf(r.at) === chosen)).slice(0, shownRows);
    const body = els.costTable.tBodies[0] ?? els.costTable.appendChild(doc.createElement('tbody'));
    body.replaceChildren(...rows.map((r) => row(doc, r)));
    els.costTable.hidden = rows.length === 0;
    els.costEmpty.hidden = rows.length > 0;
  }

  function saveLimit(): void {
    const limit = parseCostLimit(els.costLimit.value);
    deps.state.limitUsd = limit;
    const text = plainDecimal(limit);
    deps.store.set(costLimitKey, text);
    els.costLimit.value = text;
    say(`費用の上限を ${formatUsd(limit)} にしました`);
  }

  async function exportCsv(): Promise<void> {
    try {
      const saved = await deps.bridge.saveText(costsCsvName, costsToCsv(deps.state.costRecords));
      say(saved ? '費用の記録を書き出しました' : '');
    } catch (failure) {
      say(errorMessage(failure));
    }
  }

  async function clickClear(): Promise<void> {
    const button = els.costsClear;
    if (button.dataset['sure'] !== '1') {
      button.dataset['sure'] = '1';
      button.textContent = sureText;
      return;
    }
    delete button.dataset['sure'];
    button.textContent = clearText;
    try {
      await deps.costs().clearLedger();
      say('費用の記録を全部消しました');
    } catch (failure) {
      say(errorMessage(failure));
    }
  }

  function wire(): void {
    els.costSave.addEventListener('click', saveLimit);
    els.costFilter.addEventListener('change', renderCosts);
    els.costsCsv.addEventListener('click', () => void exportCsv());
    els.costsClear.addEventListener('click', () => void clickClear());
  }

  return { renderCosts, saveLimit, exportCsv, clickClear, wire };
}
