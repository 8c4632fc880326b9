// The range panel of the picked-word panel: a short stretch the user selected is read by Zel and
// by a second AI (the service's upper AI, or OpenAI with the user's own key), estimated first;
// the user picks an answer or types a reading and learns it into a dictionary.
import type { CorrectionHow, PickedWord } from '../core/check/check-types';
import type { UserEntry, WordDict } from '../core/base/bridge-types';
import type { DictChangeOutcome } from '../dict/seams';
import { isReading } from '../core/check/kana';
import type { CostAccounting } from '../core/ai/cost-accounting';
import { rangeContext } from '../core/ai/range-task';
import {
  askedNothing,
  ownKeyQuestion,
  rangeAnswerView,
  rangeEstimateLine,
  rangeParties,
  rangePending,
  rangeTexts as t,
  secondName,
  upperQuestion,
  type OwnRangeAnswer,
  type RangeAsk,
  type RangeParties,
  type RangeResponse,
} from '../core/ai/range-ask';

export interface RangePanelParts {
  doc: Document;
  /** The picked-word panel the range panel goes into. */
  picked: HTMLElement;
  /** The editor text. */
  text(): string;
  analysedText(): string;
  currentDomain(): string | null;
  isLocal(): boolean;
  ownKeyStored(): boolean;
  /** The range question to the user's own OpenAI (`askRangeOpenAi` with the chosen model); never rejects. */
  askOwn(question: RangeAsk, dryRun: boolean): Promise<OwnRangeAnswer>;
  /** POST "/v1/range". */
  range(request: object): Promise<unknown>;
  costs: Pick<CostAccounting, 'recordCost' | 'setPendingEstimate'>;
  limitUsd(): number;
  localFixRow(word: PickedWord): HTMLElement | null;
  runBusy(message: string, action: () => Promise<unknown>): Promise<void>;
  showMessage(text: string): void;
  confirmSend(text: string): Promise<boolean>;
  showAlerts(warnings?: readonly string[]): void;
  errorMessage(failure: unknown): string;
  askFixedOrCandidates(surface: string, reading: string): Promise<UserEntry | null>;
  addToLearnTarget(entry: UserEntry): { dicts: WordDict[]; name: string };
  applyDictChange(dicts: WordDict[], begin: number, end: number, how?: CorrectionHow): Promise<DictChangeOutcome>;
  learnedMessage(entry: UserEntry, name: string, reading: string): string;
}

export function createRangePanel(parts: RangePanelParts) {
  const { doc } = parts;
  const node = <K extends keyof HTMLElementTagNameMap>(tag: K, text?: string, className?: string): HTMLElementTagNameMap[K] => {
    const element = doc.createElement(tag);
    if (text !== undefined) element.textContent = text;
    if (className) element.className = className;
    return element;
  };
  const makeButton = (id: string, text: string, action: () => unknown): HTMLButtonElement => {
    const button = node('button', text);
    button.type = 'button';
    button.id = id;
    button.addEventListener('click', () => void action());
    return button;
  };
  const checkbox = (id: string, label: string): [HTMLLabelElement, HTMLInputElement] => {
    const box = node('input');
    box.type = 'checkbox';
    box.id = id;
    box.checked = true;
    const wrap = node('label');
    wrap.append(box, doc.createTextNode(label));
    return [wrap, box];
  };

  async function learnRangeReading(surface: string, reading: string, begin: number, end: number): Promise<void> {
    if (!isReading(reading)) throw new Error(t.badReading);
    const entry = await parts.askFixedOrCandidates(surface, reading);
    if (entry === null) {
      parts.showMessage(t.cancelled);
      return;
    }
    const { dicts, name } = parts.addToLearnTarget(entry);
    const { reading: now, cost } = await parts.applyDictChange(dicts, begin, end, 'range');
    parts.showMessage(parts.learnedMessage(entry, name, now) + cost);
  }

  function showRangeAnswers(
    block: HTMLElement,
    surface: string,
    begin: number,
    end: number,
    service: RangeResponse,
    own: OwnRangeAnswer | null,
  ): void {
    const view = rangeAnswerView(service, own);
    const costParts = view.runs.map((run) => parts.costs.recordCost('range', run));
    if (view.upperKeyRejected) parts.showAlerts(['escalation auth']);

    const list = node('div', undefined, 'candidates');
    const field = node('input');
    field.type = 'text';
    field.id = 'range-reading';
    field.placeholder = t.readingPlaceholder;
    view.choices.forEach((choice, k) => {
      const radio = node('input');
      radio.type = 'radio';
      radio.name = 'range-reading';
      radio.value = choice.reading;
      radio.dataset['who'] = choice.who;
      radio.addEventListener('change', () => {
        if (radio.checked) field.value = choice.reading;
      });
      if (k === 0) {
        radio.checked = true;
        field.value = choice.reading;
      }
      const label = node('label');
      label.append(radio, doc.createTextNode(choice.label));
      list.append(label);
    });

    const row = node('div', undefined, 'row');
    row.append(
      makeButton('range-learn', t.learnButton, () =>
        parts.runBusy(t.learning, () => learnRangeReading(surface, field.value.trim(), begin, end)),
      ),
    );
    const candidates = view.zelCandidates;
    if (candidates) {
      row.append(
        makeButton('range-learn-candidates', t.candidatesButton, () =>
          parts.runBusy(t.learning, async () => {
            const entry: UserEntry = { surface, candidates };
            const { dicts } = parts.addToLearnTarget(entry);
            const { reading: now, cost } = await parts.applyDictChange(dicts, begin, end, 'range');
            parts.showMessage(t.candidatesLearnt(surface, now) + cost);
          }),
        ),
      );
    }
    const notes = node('p', view.notes.join(' / '), 'hint');
    notes.hidden = view.notes.length === 0;
    block.replaceChildren(list, notes, field, row);
    parts.showMessage(t.asked + costParts.join(''));
  }

  function rangePanel(begin: number, end: number): void {
    const text = parts.text();
    const surface = text.slice(begin, end);
    const line = text.slice(0, begin).split('\n').length;
    const heading = node('h3', t.heading(surface, line));
    const panel = node('div', undefined, 'range-panel');
    parts.picked.append(panel);
    panel.append(heading);
    if (parts.isLocal()) {
      const row = parts.localFixRow({ surface, begin, end, reading: '' });
      if (row) panel.append(row);
      return;
    }

    const ownKey = parts.ownKeyStored();
    const name = secondName(ownKey);
    const ownField = node('input');
    ownField.type = 'text';
    ownField.id = 'range-own';
    ownField.placeholder = t.ownPlaceholder;
    const ownRow = node('div', undefined, 'row');
    ownRow.append(
      ownField,
      makeButton('range-own-learn', t.learnButton, () =>
        parts.runBusy(t.learning, () => learnRangeReading(surface, ownField.value.trim(), begin, end)),
      ),
    );
    const [zelLabel, zelBox] = checkbox('ask-zel', 'Zel');
    const [secondLabel, secondBox] = checkbox(ownKey ? 'ask-openai' : 'ask-claude', name);
    const askRow = node('div', undefined, 'row');
    const estimateLine = node('p', '', 'hint');
    estimateLine.id = 'range-estimate';
    const results = node('div');
    results.id = 'range-results';

    const context = rangeContext(parts.analysedText(), begin, end);
    const domain = parts.currentDomain();
    const question: RangeAsk = { ...context, ...(domain !== null ? { domain } : {}) };
    const serviceBody = (service: RangeParties['service'], dryRun: boolean) => ({
      text: context.text,
      begin: context.begin,
      end: context.end,
      ask: service,
      ...(dryRun ? { dry_run: true } : {}),
      ...(domain !== null ? { domain } : {}),
    });
    const parties = () => rangeParties(ownKey, zelBox.checked, secondBox.checked);

    // The estimates of this panel; only the latest estimate writes them.
    let serviceEstimate: RangeResponse | null = null;
    let ownEstimate: OwnRangeAnswer | null = null;
    let round = 0;

    async function estimateRange(): Promise<void> {
      const mine = ++round;
      serviceEstimate = null;
      ownEstimate = null;
      const asked = parties();
      if (askedNothing(asked)) {
        estimateLine.textContent = t.chooseParty(name);
        return;
      }
      estimateLine.textContent = t.estimating;
      try {
        const service = asked.service.length > 0 ? ((await parts.range(serviceBody(asked.service, true))) as RangeResponse) : null;
        if (mine !== round) return;
        serviceEstimate = service;
        const own = asked.own ? await parts.askOwn(question, true) : null;
        if (mine !== round) return;
        ownEstimate = own;
        estimateLine.textContent = rangeEstimateLine(service, own);
      } catch (failure) {
        if (mine === round) estimateLine.textContent = parts.errorMessage(failure);
      }
    }

    async function askRange(): Promise<void> {
      const asked = parties();
      if (askedNothing(asked)) throw new Error(t.chooseParty(name));
      const limit = parts.limitUsd();
      if (asked.own) {
        const question = ownKeyQuestion(ownEstimate, limit);
        if (question !== null && !(await parts.confirmSend(question))) {
          parts.showMessage(t.declined);
          return;
        }
      }
      if (asked.service.includes('claude')) {
        const question = upperQuestion(serviceEstimate, limit);
        if (question !== null && !(await parts.confirmSend(question))) {
          parts.showMessage(t.declined);
          return;
        }
      }
      parts.costs.setPendingEstimate(rangePending(asked, serviceEstimate, ownEstimate));
      const empty: RangeResponse = { surface, zel: null, claude: null };
      const [service, own] = await Promise.allSettled([
        asked.service.length > 0 ? (parts.range(serviceBody(asked.service, false)) as Promise<RangeResponse>) : Promise.resolve(empty),
        asked.own ? parts.askOwn(question, false) : Promise.resolve(null),
      ]);
      const ownAnswer = own.status === 'fulfilled' ? own.value : null;
      if (service.status === 'rejected') {
        // What the own key was paid for is recorded even when the service's answer failed.
        if (ownAnswer) showRangeAnswers(results, surface, begin, end, empty, ownAnswer);
        throw service.reason;
      }
      showRangeAnswers(results, surface, begin, end, service.value, ownAnswer);
    }

    askRow.append(zelLabel, secondLabel, makeButton('ask-range', t.askButton, () => parts.runBusy(t.asking, askRange)));
    zelBox.addEventListener('change', () => void estimateRange());
    secondBox.addEventListener('change', () => void estimateRange());
    panel.append(node('p', t.ownHint, 'hint'), ownRow, node('p', t.askHint(name), 'hint'), askRow, estimateLine, results);
    void estimateRange();
  }

  return { rangePanel, learnRangeReading, showRangeAnswers };
}

export type RangePanel = ReturnType<typeof createRangePanel>;
