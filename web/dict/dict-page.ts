// The dictionary page of the settings dialog: one row per dictionary (rename, order, look at,
// export, remove with a second click), creating one, the import row and the words of the shown
// dictionary. Its buttons report in the settings message line and are not under the busy guard.
import type { FrameElements } from '../shell/elements';
import type { DictElements } from './elements';
import { defaultDictId } from '../core/dict/default-dict';
import { moveDict, removeEntry } from '../core/dict/dict-edit';
import { exportDict, importDict, type DictFileParts, type ExportFormat } from './dict-files';
import { checkDictName, newDictId } from '../core/dict/dict-names';
import { storeDicts } from './dict-store';
import type { WordDict } from '../core/dict/dict-types';
import {
  createdText,
  type EntryLabel,
  importToOption,
  maxDicts,
  newDictOption,
  removedDictText,
  removedWordText,
  renamedText,
  tooManyDictsText,
  wordCountText,
  wordsTitle,
} from '../core/dict/page-texts';

export type DictPageElements = Pick<
  FrameElements & DictElements,
  'dictList' | 'dictNewName' | 'dictCreate' | 'dictImportTo' | 'dictImport' | 'userdictTitle' | 'userdictList' | 'userdictEmpty'
>;

export interface DictPageParts extends DictFileParts {
  doc: Document;
  el: DictPageElements;
  entryLabel: EntryLabel;
  settingsGuard(action: () => Promise<unknown>): Promise<void>;
}

export interface DictPage {
  renderDictList(): void;
  createDict(): Promise<void>;
  /** Installs the handlers of the create and import rows; runs once. */
  wire(): void;
}

export const sureText = '本当に消す';

export function createDictPage(parts: DictPageParts): DictPage {
  const { doc, el, state } = parts;
  const guarded = (action: () => Promise<unknown>) => () => void parts.settingsGuard(action);

  function button(className: string, text: string, action: (self: HTMLButtonElement) => Promise<unknown>): HTMLButtonElement {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = className;
    b.textContent = text;
    b.addEventListener('click', guarded(() => action(b)));
    return b;
  }

  function option(text: string, value: string): HTMLOptionElement {
    const o = doc.createElement('option');
    o.value = value;
    o.textContent = text;
    return o;
  }

  /** The dictionary as it is now; a row's buttons act on its id, whatever changed since drawing. */
  const current = (id: string): WordDict | undefined => state.dicts.find((d) => d.id === id);

  async function rename(id: string, input: HTMLInputElement): Promise<void> {
    const problem = checkDictName(state.dicts, input.value, id);
    if (problem !== null) {
      parts.settingsNote(problem);
      return;
    }
    const name = input.value.trim();
    await storeDicts(parts, state.dicts.map((d) => (d.id === id ? { ...d, name } : d)));
    parts.settingsNote(renamedText(name));
  }

  async function remove(id: string, self: HTMLButtonElement): Promise<void> {
    if (self.dataset['sure'] !== '1') {
      self.dataset['sure'] = '1';
      self.textContent = sureText;
      return;
    }
    const dict = current(id);
    if (!dict) return;
    await storeDicts(parts, state.dicts.filter((d) => d.id !== id));
    parts.settingsNote(removedDictText(dict.name));
  }

  async function exportAs(id: string, format: ExportFormat): Promise<void> {
    const dict = current(id);
    if (dict) await exportDict(parts, dict, format);
  }

  function row(dict: WordDict, index: number, count: number): HTMLLIElement {
    const li = doc.createElement('li');
    li.dataset['id'] = dict.id;
    const label = doc.createElement('label');
    label.append('辞書の名前 ');
    const name = doc.createElement('input');
    name.type = 'text';
    name.className = 'dict-name';
    name.value = dict.name;
    label.append(name);
    const words = doc.createElement('span');
    words.className = 'hint';
    words.textContent = wordCountText(dict.entries.length);
    const up = button('dict-up', '上へ', () => storeDicts(parts, moveDict(state.dicts, dict.id, -1)));
    up.disabled = index === 0;
    const down = button('dict-down', '下へ', () => storeDicts(parts, moveDict(state.dicts, dict.id, 1)));
    down.disabled = index === count - 1;
    const buttons = doc.createElement('div');
    buttons.className = 'row';
    buttons.append(
      button('dict-rename', '名前を保存', () => rename(dict.id, name)),
      up,
      down,
      button('dict-open', '語を見る', async () => {
        state.openDict = dict.id;
        renderDictList();
      }),
      button('dict-export-csv', 'CSV で書き出す', () => exportAs(dict.id, 'csv')),
      button('dict-export-json', 'JSON', () => exportAs(dict.id, 'json')),
    );
    if (dict.id !== defaultDictId) buttons.append(button('dict-delete', '消す', (self) => remove(dict.id, self)));
    li.append(label, words, buttons);
    return li;
  }

  function fillImportTargets(): void {
    el.dictImportTo.replaceChildren(option(newDictOption, ''), ...state.dicts.map((d) => option(importToOption(d.name), d.id)));
  }

  function renderWords(): void {
    const shown = state.dicts.find((d) => d.id === state.openDict) ?? state.dicts[0];
    el.userdictTitle.textContent = shown ? wordsTitle(shown.name) : '';
    const items = (shown?.entries ?? []).map((entry) => {
      const li = doc.createElement('li');
      li.append(`${entry.surface}: ${parts.entryLabel(entry)} `);
      li.append(
        button('userdict-remove', '消す', async () => {
          const dict = current(shown!.id);
          if (!dict) return;
          await storeDicts(parts, removeEntry(state.dicts, dict.id, entry.surface));
          parts.settingsNote(removedWordText(dict.name, entry.surface));
        }),
      );
      return li;
    });
    el.userdictList.replaceChildren(...items);
    el.userdictEmpty.hidden = items.length > 0;
  }

  function renderDictList(): void {
    const count = state.dicts.length;
    el.dictList.replaceChildren(...state.dicts.map((dict, i) => row(dict, i, count)));
    fillImportTargets();
    renderWords();
  }

  async function createDict(): Promise<void> {
    const problem = checkDictName(state.dicts, el.dictNewName.value, null);
    if (problem !== null) {
      parts.settingsNote(problem);
      return;
    }
    if (state.dicts.length >= maxDicts) {
      parts.settingsNote(tooManyDictsText);
      return;
    }
    const name = el.dictNewName.value.trim();
    const id = newDictId(state.dicts);
    await storeDicts(parts, [...state.dicts, { id, name, entries: [] }]);
    state.openDict = id;
    el.dictNewName.value = '';
    renderDictList();
    parts.settingsNote(createdText(name));
  }

  function wire(): void {
    el.dictCreate.addEventListener('click', guarded(createDict));
    el.dictImport.addEventListener('click', guarded(() => importDict(parts, el.dictImportTo.value)));
  }

  return { renderDictList, createDict, wire };
}
