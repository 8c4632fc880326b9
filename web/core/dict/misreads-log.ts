// The misreads log as the page holds it: the sentence around a corrected word, adding and
// removing records, the exports and the texts of the log's list.
import type { Misread } from '../base/bridge-types';
import { csvField } from '../base/csv-field';
import { splitsPair } from './characters';
import { clearAllText, shownCountText, sureClearAllText } from '../base/common-texts';
import { learnFixedText } from './page-texts';

/** The log keeps this many records, newest first. */
export const misreadsMax = 5000;
/** How far the sentence reaches on each side of the word, in UTF-16 code units. */
export const sentenceReach = 60;
/** How many of the newest records the list shows. */
export const misreadsShown = 20;

export interface SentenceWindow {
  sentence: string;
  /** The word's place in `sentence`. */
  begin: number;
  end: number;
}

/**
 * The text around [begin, end) within its line, at most `sentenceReach` code units on each side,
 * never cutting a surrogate pair, trimmed; the word's offsets count from the trimmed start.
 */
export function sentenceWindow(text: string, begin: number, end: number): SentenceWindow {
  const lineStart = begin === 0 ? 0 : text.lastIndexOf('\n', begin - 1) + 1;
  const nextFeed = text.indexOf('\n', end);
  const lineStop = nextFeed < 0 ? text.length : nextFeed;
  let start = Math.max(lineStart, begin - sentenceReach);
  let stop = Math.min(lineStop, end + sentenceReach);
  if (splitsPair(text, start)) start -= 1;
  if (splitsPair(text, stop)) stop += 1;
  const raw = text.slice(start, stop);
  const lead = raw.length - raw.trimStart().length;
  return { sentence: raw.trim(), begin: begin - start - lead, end: end - start - lead };
}

/** What tells two records of the same correction apart from others. */
export type MisreadKey = Pick<Misread, 'sentence' | 'begin' | 'end' | 'right'>;

const sameKey = (a: MisreadKey, b: MisreadKey) =>
  a.sentence === b.sentence && a.begin === b.begin && a.end === b.end && a.right === b.right;

/** The new record first, an older record of the same correction dropped, at most `misreadsMax`. */
export function addMisread(records: readonly Misread[], record: Misread): Misread[] {
  return [record, ...records.filter((old) => !sameKey(old, record))].slice(0, misreadsMax);
}

export function removeMisreads(records: readonly Misread[], key: MisreadKey): Misread[] {
  return records.filter((record) => !sameKey(record, key));
}

const csvColumns = ['日時', '文', '語', '誤った読み', '正しい読み', 'どこで', '段階', '深さ', '解析の辞書', '決めた読み'];

/** One line a record in the log's order; `how` as stored, not its label. */
export function misreadsToCsv(records: readonly Misread[]): string {
  const rows = records.map((r) =>
    [r.at, r.sentence, r.surface, r.wrong, r.right, r.how, r.mode, String(r.depth), r.dictionary, r.source]
      .map(csvField)
      .join(','),
  );
  return [csvColumns.join(','), ...rows].map((line) => `${line}\n`).join('');
}

export function misreadsToJson(records: readonly Misread[]): string {
  return `${JSON.stringify({ version: 1, records }, null, 2)}\n`;
}

/** Where a correction was made, as the list names it. */
export const howLabels: Readonly<Record<string, string>> = {
  fix: '候補・ほかの読み',
  learn: learnFixedText,
  range: '範囲の欄',
  local: 'このパソコンの辞書での直し',
  proofread: 'AI の校閲',
};

export function howLabel(how: string): string {
  return Object.hasOwn(howLabels, how) ? (howLabels[how] as string) : how;
}

export const noReadingText = '（読み無し）';

export function misreadsCountText(count: number): string {
  return count === 0 ? 'まだ記録はありません' : shownCountText(count, misreadsShown);
}

/** One line of the log's list. */
export function misreadText(record: Misread): string {
  const wrong = record.wrong === '' ? noReadingText : record.wrong;
  return `${record.surface}: ${wrong} → ${record.right}（${howLabel(record.how)}）「${record.sentence}」`;
}

export const misreadsCsvName = '誤読の記録.csv';
export const misreadsJsonName = '誤読の記録.json';
export const misreadsExportedText = (name: string) => `誤読の記録を書き出しました（${name}。原稿の文が入っています）`;
export const misreadsClearedText = '誤読の記録を全部消しました';
export const misreadsClearLabel = clearAllText;
export const misreadsArmedLabel = sureClearAllText;
export const recordOnText = '直したときに誤読の記録に残します';
export const recordOffText = '誤読の記録に残しません';
/** "0" stops recording; any other value or none records. */
export const recordMisreadsKey = 'sorumika.recordMisreads';
