// The dictionary CSV file: a header line "表記,読み", then one word a line, the surface and its
// readings (one fixed reading, or candidates joined with "|").
import { csvField } from '../base/csv-field';
import type { ParsedDict, UserEntry } from './dict-types';
import { collectEntries, foldKatakana, readingsText, type ImportItem } from './import-entries';
import { normalizeNewlines } from './newlines';

const header = '表記,読み';

export function dictToCsv(entries: readonly UserEntry[]): string {
  const lines = entries.map((entry) => `${csvField(entry.surface)},${readingsText(entry, '|')}`);
  return `${header}\n${lines.join('\n')}\n`;
}

/**
 * The fields of one line, each trimmed. A quoted field runs to its closing quote ("" stands for
 * one quote; a missing closing quote ends it at the line's end) and whatever follows the closing
 * quote up to the next comma is dropped. A trailing comma leaves an empty last field.
 */
export function splitCsvLine(line: string): string[] {
  const fields: string[] = [];
  let at = 0;
  while (at <= line.length) {
    while (line.charCodeAt(at) === 0x20) at++;
    let field: string;
    let next: number;
    if (line[at] === '"') {
      field = '';
      let from = at + 1;
      for (;;) {
        const quote = line.indexOf('"', from);
        if (quote < 0) {
          field += line.slice(from);
          next = -1;
          break;
        }
        field += line.slice(from, quote);
        if (line[quote + 1] === '"') {
          field += '"';
          from = quote + 2;
        } else {
          next = line.indexOf(',', quote + 1);
          break;
        }
      }
    } else {
      next = line.indexOf(',', at);
      field = line.slice(at, next < 0 ? line.length : next);
    }
    fields.push(field.trim());
    if (next < 0) break;
    at = next + 1;
  }
  return fields;
}

/** Read as the import reads every file: without a leading byte-order mark, with LF line ends. */
export function parseDictCsv(text: string): ParsedDict {
  return { ...collectEntries(csvItems(normalizeNewlines(text))), name: null };
}

function* csvItems(text: string): Generator<ImportItem> {
  const lines = text.split('\n');
  for (const [i, raw] of lines.entries()) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const fields = splitCsvLine(line);
    const [surface, readingsField] = fields;
    if (surface === undefined || readingsField === undefined) {
      yield { line: i + 1, reason: '「表記,読み」の形ではありません' };
      continue;
    }
    if (i === 0 && surface === '表記') continue;
    const readings = readingsField
      .split('|')
      .map((reading) => foldKatakana(reading.trim()))
      .filter((reading) => reading !== '');
    yield {
      line: i + 1,
      entry: readings.length === 1 ? { surface, fixed: readings[0] as string } : { surface, candidates: readings },
    };
  }
}
