// The toolbar picker: which dictionaries the checks use. A change takes effect at the next check.
import type { FrameElements } from '../shell/elements';
import type { DictElements } from './elements';
import type { DictContext } from './context';
import { pickerChangedText, pickerLabel } from '../core/dict/page-texts';

export interface DictPickerParts {
  doc: Document;
  el: Pick<FrameElements & DictElements, 'wordDictsList' | 'wordDictsCount'>;
  state: Pick<DictContext['state'], 'dicts' | 'enabled'>;
  showMessage(text: string): void;
}

export function createDictPicker(parts: DictPickerParts): { renderDictPicker(): void } {
  const { doc, el, state } = parts;

  function boxes(): HTMLInputElement[] {
    return [...el.wordDictsList.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
  }

  function changed(): void {
    const on = new Set(boxes().filter((box) => box.checked).map((box) => box.value));
    // In list order, whatever order the boxes were ticked in.
    state.enabled = state.dicts.filter((d) => on.has(d.id)).map((d) => d.id);
    el.wordDictsCount.textContent = String(state.enabled.length);
    parts.showMessage(pickerChangedText);
  }

  function renderDictPicker(): void {
    const labels = state.dicts.map((dict) => {
      const label = doc.createElement('label');
      const box = doc.createElement('input');
      box.type = 'checkbox';
      box.value = dict.id;
      box.checked = state.enabled.includes(dict.id);
      box.addEventListener('change', changed);
      label.append(box, pickerLabel(dict.name, dict.entries.length));
      return label;
    });
    el.wordDictsList.replaceChildren(...labels);
    el.wordDictsCount.textContent = String(state.dicts.filter((d) => state.enabled.includes(d.id)).length);
  }

  return { renderDictPicker };
}
