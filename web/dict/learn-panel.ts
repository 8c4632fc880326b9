// The learn panel under a picked word: what the dictionaries hold for it, where learning goes,
// and three actions (learn the word's readings as candidates, learn a typed reading, forget it),
// each under the busy guard and followed by a whole check.
import type { CorrectionHow, PickedWord } from '../core/check/check-types';
import { isReading } from '../core/check/kana';
import type { DictContext } from './context';
import type { DictChangeOutcome } from './seams';
import { defaultDictId } from '../core/dict/default-dict';
import { removeEntry } from '../core/dict/dict-edit';
import { findEntry } from '../core/dict/dict-lookup';
import { addToLearnTarget, learnedMessage } from './dict-store';
import type { UserEntry, WordDict } from '../core/dict/dict-types';
import {
  addedText,
  addingText,
  badReadingText,
  type EntryLabel,
  fewCandidatesText,
  forgettingText,
  learnCancelledText,
  learnFixedText,
  learnHeading,
  learningText,
  learntText,
  lookingUpText,
  maxLearnUnits,
  notLearntText,
  removedWordText,
  tooLongText,
} from '../core/dict/page-texts';

/** The readings a word could have, as the service lists them, in a candidates entry; or null. */
export type CandidateEntry = (surface: string, readings: readonly string[], current?: string) => UserEntry | null;

export interface LearnPanelParts {
  doc: Document;
  state: Pick<DictContext['state'], 'dicts' | 'enabled' | 'learnTo'>;
  runBusy(message: string, action: () => Promise<unknown>): Promise<void>;
  showMessage(text: string): void;
  /** POST "/v1/candidates" for the surface. */
  candidates(surface: string): Promise<unknown>;
  askFixedOrCandidates(surface: string, reading: string): Promise<UserEntry | null>;
  applyDictChange(dicts: WordDict[], begin: number, end: number, how?: CorrectionHow): Promise<DictChangeOutcome>;
  entryLabel: EntryLabel;
  candidateEntry: CandidateEntry;
}

/** The texts of a "/v1/candidates" answer's readings (the entry rules pick the usable ones). */
function answeredReadings(answer: unknown): string[] {
  const readings = (answer as { readings?: unknown } | null)?.readings;
  return Array.isArray(readings) ? readings.filter((r): r is string => typeof r === 'string') : [];
}

export function createLearnPanel(parts: LearnPanelParts): (word: PickedWord) => HTMLElement {
  const { doc, state } = parts;

  function element<K extends keyof HTMLElementTagNameMap>(tag: K, id?: string, text?: string): HTMLElementTagNameMap[K] {
    const made = doc.createElement(tag);
    if (id !== undefined) made.id = id;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  function button(id: string, text: string, action: () => void): HTMLButtonElement {
    const made = element('button', id, text);
    made.type = 'button';
    made.addEventListener('click', action);
    return made;
  }

  function targetSelect(): HTMLLabelElement {
    const select = element('select', 'learn-to');
    for (const dict of state.dicts) {
      const option = element('option', undefined, dict.name);
      option.value = dict.id;
      select.append(option);
    }
    select.value = state.dicts.some((d) => d.id === state.learnTo) ? state.learnTo : defaultDictId;
    select.addEventListener('change', () => {
      state.learnTo = select.value;
    });
    const label = element('label', undefined, '覚える先 ');
    label.append(select);
    return label;
  }

  return function learnPanel(word: PickedWord): HTMLElement {
    const { surface, begin, end } = word;
    const box = element('div');
    box.className = 'learn';
    const found = findEntry(state.dicts, state.enabled, surface);
    box.append(
      element('h4', undefined, learnHeading),
      element('p', 'learn-state', found ? learntText(found.dict.name, parts.entryLabel(found.entry)) : notLearntText),
      targetSelect(),
    );
    if (surface.length > maxLearnUnits) {
      const hint = element('p', undefined, tooLongText);
      hint.className = 'hint';
      box.append(hint);
      return box;
    }
    const input = element('input', 'learn-reading');
    input.type = 'text';
    input.placeholder = '正しい読み（ひらがな）';

    const markMisread = () =>
      parts.runBusy(lookingUpText, async () => {
        const readings = answeredReadings(await parts.candidates(surface));
        const entry = parts.candidateEntry(surface, readings, word.reading);
        if (entry === null) {
          parts.showMessage(fewCandidatesText);
          input.focus();
          return;
        }
        const { dicts, name } = addToLearnTarget(state, entry);
        parts.showMessage(addingText(name));
        const { reading, cost } = await parts.applyDictChange(dicts, begin, end, 'learn');
        parts.showMessage(addedText(name, surface, reading, entry.candidates ?? []) + cost);
      });

    const learnFixed = () =>
      parts.runBusy(learningText, async () => {
        const typed = input.value.trim();
        if (!isReading(typed)) throw new Error(badReadingText);
        const entry = await parts.askFixedOrCandidates(surface, typed);
        if (entry === null) {
          parts.showMessage(learnCancelledText);
          return;
        }
        const { dicts, name } = addToLearnTarget(state, entry);
        const { reading, cost } = await parts.applyDictChange(dicts, begin, end, 'learn');
        parts.showMessage(learnedMessage(entry, name, reading) + cost);
      });

    const forget = () =>
      parts.runBusy(forgettingText, async () => {
        if (!found) return;
        // No how: taking a word out of a dictionary is not a correction of a reading.
        const { cost } = await parts.applyDictChange(removeEntry(state.dicts, found.dict.id, surface), begin, end);
        parts.showMessage(removedWordText(found.dict.name, surface) + cost);
      });

    const mark = button('mark-misread', '誤読として指定', () => void markMisread());
    mark.disabled = found?.entry.candidates != null;
    const fixed = button('learn-fixed', learnFixedText, () => void learnFixed());
    const drop = button('forget', '辞書から消す', () => void forget());
    drop.disabled = found === null;
    const row = element('div');
    row.className = 'row';
    row.append(mark, fixed, drop);
    box.append(input, row);
    return box;
  };
}
