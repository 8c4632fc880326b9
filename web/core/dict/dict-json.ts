// The dictionary JSON file: {"name": …, "entries": [{"surface": …, "fixed" | "candidates": …}]}.
// A bare array of entries is read too.
import type { ParsedDict, UserEntry, WordDict } from './dict-types';
import { collectEntries, foldKatakana, type ImportItem } from './import-entries';
import { normalizeNewlines } from './newlines';

export function dictToJson(dict: WordDict): string {
  const entries = dict.entries.map((entry): UserEntry =>
    entry.fixed != null
      ? { surface: entry.surface, fixed: entry.fixed }
      : { surface: entry.surface, candidates: entry.candidates ?? [] },
  );
  return `${JSON.stringify({ name: dict.name, entries }, null, 2)}\n`;
}

/** Read as the import reads every file: without a leading byte-order mark, with LF line ends. */
export function parseDictJson(text: string): ParsedDict {
  let value: unknown;
  try {
    value = JSON.parse(normalizeNewlines(text));
  } catch {
    return { entries: [], problems: [{ line: 0, reason: 'JSON ではありません' }], name: null };
  }
  const list = Array.isArray(value) ? value : isObject(value) && Array.isArray(value.entries) ? value.entries : null;
  if (list === null) return { entries: [], problems: [{ line: 0, reason: '語の一覧がありません' }], name: null };
  const name = !Array.isArray(value) && isObject(value) && typeof value.name === 'string' ? value.name : null;
  return { ...collectEntries(list.map((item: unknown, i: number) => jsonItem(item, i + 1))), name };
}

function jsonItem(item: unknown, line: number): ImportItem {
  if (isObject(item) && typeof item.surface === 'string') {
    const { surface, fixed, candidates } = item;
    if (typeof fixed === 'string' && !Object.hasOwn(item, 'candidates')) {
      return { line, entry: { surface, fixed: foldKatakana(fixed) } };
    }
    if (typeof fixed !== 'string' && Array.isArray(candidates) && candidates.every((c) => typeof c === 'string')) {
      return { line, entry: { surface, candidates: candidates.map(foldKatakana) } };
    }
  }
  return { line, reason: '語の形が違います' };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}
