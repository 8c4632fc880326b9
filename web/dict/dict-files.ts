// Writing a dictionary out as CSV or JSON and reading a file in, as a new dictionary or merged
// into one. Every message goes to the settings message line; nothing is stored before the end.
import type { BridgeTable } from '../core/base/bridge-types';
import type { Choice, ChoiceOptions } from '../shell/dialogs';
import type { DictContext } from './context';
import { dictToCsv, parseDictCsv } from '../core/dict/dict-csv';
import { dictToJson, parseDictJson } from '../core/dict/dict-json';
import { freeDictName, importBaseName, newDictId, noFreeNameMessage } from '../core/dict/dict-names';
import { storeDicts, type DictStoreParts } from './dict-store';
import type { ParsedDict, WordDict } from '../core/dict/dict-types';
import { applyImport, importDiff } from '../core/dict/import-diff';
import { conflictQuestion, importedMessage, mergeSummary, newDictSummary } from '../core/dict/import-texts';
import { normalizeNewlines } from '../core/dict/newlines';
import {
  exportedText,
  importCancelledText,
  importConflictChoice,
  maxDicts,
  noTargetText,
  tooManyDictsText,
  wrongFileText,
} from '../core/dict/page-texts';

export interface DictFileParts extends DictStoreParts {
  bridge: Pick<BridgeTable, 'userdictSet' | 'openText' | 'saveText'>;
  state: Pick<DictContext['state'], 'dicts' | 'enabled' | 'openDict'>;
  choiceDialog(text: string, options: ChoiceOptions): Promise<Choice>;
  settingsNote(text: string): void;
}

export type ExportFormat = 'csv' | 'json';

/** Offers the dictionary as a file; a cancelled dialog says nothing. */
export async function exportDict(parts: DictFileParts, dict: WordDict, format: ExportFormat): Promise<void> {
  const file = `${dict.name}.${format}`;
  const text = format === 'csv' ? dictToCsv(dict.entries) : dictToJson(dict);
  if (await parts.bridge.saveText(file, text)) parts.settingsNote(exportedText(file));
}

/** The format a file name asks for, whatever the letter case of its ending; null for any other. */
export function importFormat(fileName: string): ExportFormat | null {
  const lower = fileName.toLowerCase();
  if (lower.endsWith('.csv')) return 'csv';
  if (lower.endsWith('.json')) return 'json';
  return null;
}

/** Reads a file into a new dictionary (`target` empty) or into the dictionary with that id. */
export async function importDict(parts: DictFileParts, target: string): Promise<void> {
  const opened = await parts.bridge.openText();
  if (opened === null) return;
  const text = normalizeNewlines(opened.text);
  const format = importFormat(opened.name);
  if (format === null) {
    parts.settingsNote(wrongFileText);
    return;
  }
  const parsed = format === 'json' ? parseDictJson(text) : parseDictCsv(text);
  const planned = target === '' ? intoNewDict(parts, parsed, opened.name) : await intoDict(parts, parsed, target);
  if (planned === null) return;
  await storeDicts(parts, planned.dicts);
  parts.state.openDict = planned.show;
  parts.seams.records.renderDictList();
  parts.settingsNote(importedMessage(planned.name, planned.what, parsed.problems));
}

interface PlannedImport {
  dicts: WordDict[];
  /** The dictionary the page shows next. */
  show: string;
  name: string;
  what: string;
}

function intoNewDict(parts: DictFileParts, parsed: ParsedDict, fileName: string): PlannedImport | null {
  const { dicts } = parts.state;
  const name = freeDictName(dicts, importBaseName(parsed.name ?? null, fileName));
  if (name === null) {
    parts.settingsNote(noFreeNameMessage);
    return null;
  }
  if (dicts.length >= maxDicts) {
    parts.settingsNote(tooManyDictsText);
    return null;
  }
  const id = newDictId(dicts);
  return {
    dicts: [...dicts, { id, name, entries: parsed.entries }],
    show: id,
    name,
    what: newDictSummary(parsed.entries.length),
  };
}

async function intoDict(parts: DictFileParts, parsed: ParsedDict, id: string): Promise<PlannedImport | null> {
  const dict = parts.state.dicts.find((d) => d.id === id);
  if (!dict) {
    parts.settingsNote(noTargetText);
    return null;
  }
  const diff = importDiff(dict, parsed.entries);
  let replace = false;
  if (diff.conflicts.length > 0) {
    const choice = await parts.choiceDialog(conflictQuestion(dict.name, diff.conflicts), importConflictChoice);
    if (choice === 'cancel') {
      parts.settingsNote(importCancelledText);
      return null;
    }
    replace = choice === 'alt';
  }
  // The list as it is after the question: the dialog may have stood open while it changed.
  if (!parts.state.dicts.some((d) => d.id === id)) {
    parts.settingsNote(noTargetText);
    return null;
  }
  return {
    dicts: applyImport(parts.state.dicts, id, diff, replace),
    show: id,
    name: dict.name,
    what: mergeSummary(diff, replace),
  };
}
