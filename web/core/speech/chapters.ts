// Chapters of a manuscript ("#" and "##" heading lines), their file names in the chapter folder,
// the change key that tells whether a written chapter is still up to date, and the folder's two
// index files. DOM-free. Offsets are UTF-16 code units of the editor text.
import type { Span } from '../check/check-types';
import { chapterFilePattern, type ChapterSettings } from './chapter-settings';
import type { ScriptSettings } from './script-settings';

export interface Chapter {
  /** 0 for the text before the first heading, else the heading's number from 1. */
  index: number;
  title: string | null;
  begin: number;
  end: number;
  /** Just behind the mark and its blanks (0 for chapter 0). */
  markEnd: number;
  /** The end of the heading line, before its line feed (0 for chapter 0). */
  headingEnd: number;
}

export interface ChapterRow {
  index: number;
  title: string | null;
  file: string;
  seconds: number;
  start: number;
  key: string;
}

export const longChapterChars = 20_000;
export const chapterTitleMax = 60;

/** One or two marks at the start of a line, blanks, then something that is not white space. */
export const headingPattern = /^#{1,2}[ \u3000\t]+(?=\S)/;

export function findChapters(text: string): Chapter[] {
  const headings: Chapter[] = [];
  let start = 0;
  for (const line of text.split('\n')) {
    const mark = headingPattern.exec(line);
    if (mark) {
      const title = line.slice(mark[0].length).trim();
      if (title !== '')
        headings.push({
          index: headings.length + 1,
          title,
          begin: start,
          end: 0,
          markEnd: start + mark[0].length,
          headingEnd: start + line.length,
        });
    }
    start += line.length + 1;
  }
  const [head] = headings;
  if (!head) return [];
  headings.forEach((h, i) => (h.end = headings[i + 1]?.begin ?? text.length));
  const first = head.begin;
  if (/\S/.test(text.slice(0, first)))
    return [{ index: 0, title: null, begin: 0, end: first, markEnd: 0, headingEnd: 0 }, ...headings];
  return headings;
}

/** The text with each heading mark (or whole heading line) turned into U+3000, length kept. */
export function blankHeadings(text: string, chapters: readonly Chapter[], readHeadings = true): string {
  let out = '';
  let at = 0;
  for (const c of chapters) {
    const end = readHeadings ? c.markEnd : c.headingEnd;
    if (end <= c.begin) continue;
    out += text.slice(at, c.begin) + '\u3000'.repeat(end - c.begin);
    at = end;
  }
  return out + text.slice(at);
}

/** Puts the editor text's heading marks (or lines) back into an export of the blanked text. */
export function restoreHeadings(
  exported: string,
  editorText: string,
  chapters: readonly Chapter[],
  readHeadings = true,
): string {
  const lines = exported.split('\n');
  if (lines.length !== editorText.split('\n').length) return exported;
  for (const c of chapters) {
    if (c.title === null) continue;
    const n = lineOf(editorText, c.begin);
    const body = (lines[n] ?? '').replace(/^[\u3000 \t]+/, '');
    lines[n] = readHeadings ? editorText.slice(c.begin, c.markEnd) + body : editorText.slice(c.begin, c.headingEnd);
  }
  return lines.join('\n');
}

/** The number of line feeds before `offset`. */
function lineOf(text: string, offset: number): number {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0 && i < offset; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

/** FNV-1a (32 bits) over the UTF-16 code units of the value's compact JSON, as 8 hex digits. */
export function changeKey(value: unknown): string {
  const text = JSON.stringify(value) ?? '';
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return (h >>> 0).toString(16).padStart(8, '0');
}

/** The spans lying wholly inside the chapter, made chapter-relative; other fields kept. */
export function spansInChapter<T extends Span>(chapter: Chapter, spans: readonly T[]): T[] {
  return spans
    .filter((s) => s.begin >= chapter.begin && s.end <= chapter.end)
    .map((s) => ({ ...s, begin: s.begin - chapter.begin, end: s.end - chapter.begin }));
}

/**
 * The chapter's WAV name, such as 03_第三章　旅立ち.wav. Characters that no file name may hold,
 * control characters and runs of dots (a name holding ".." is refused by the chapter folder) become "_".
 */
export function chapterFileName(index: number, highest: number, title: string | null): string {
  const digits = highest >= 100 ? 3 : 2;
  let part = (title ?? 'はじめ').replace(/[/\\:*?"<>|\u0000-\u001f\u007f-\u009f]/g, '_').trim();
  part = Array.from(part).slice(0, chapterTitleMax).join('');
  // After the cut, so that a cut title cannot end in a full stop either.
  part = part.replace(/\.{2,}/g, (dots) => '_'.repeat(dots.length)).replace(/\.$/, '_');
  return `${String(index).padStart(digits, '0')}_${part || '章'}.wav`;
}

export function longChapters(chapters: readonly Chapter[], limit = longChapterChars): Chapter[] {
  return chapters.filter((c) => c.end - c.begin > limit);
}

// ---- the index files ----

const csvHeader = '番号,見出し,ファイル,長さ（秒）,始まり（秒）,鍵';

function csvField(text: string): string {
  return /[",\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export function chaptersToCsv(rows: readonly ChapterRow[]): string {
  const lines = rows.map((r) =>
    [String(r.index), r.title ?? '', r.file, r.seconds.toFixed(3), r.start.toFixed(3), r.key].map(csvField).join(','),
  );
  return [csvHeader, ...lines].map((line) => line + '\n').join('');
}

export function splitChapterCsvLine(line: string): string[] {
  const fields: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c !== '"') field += c;
      else if (line[i + 1] === '"') {
        field += '"';
        i++;
      } else quoted = false;
    } else if (c === ',') {
      fields.push(field);
      field = '';
    } else if (c === '"') quoted = true;
    else field += c;
  }
  fields.push(field);
  return fields;
}

/**
 * A time field: plain decimal seconds, white space around it ignored, empty as 0. A sign, hex,
 * an exponent or more than nine digits before the point is refused: a negative or endless
 * length would make the project unsavable.
 */
function csvSeconds(field: string): number | null {
  const text = field.trim();
  if (text === '') return 0;
  return /^[0-9]{1,9}(\.[0-9]+)?$/.test(text) ? Number(text) : null;
}

export function parseChaptersCsv(text: string): { rows: ChapterRow[]; bad: number } {
  const lines = text
    .split('\n')
    .map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line))
    .filter((line) => line !== '');
  const rows: ChapterRow[] = [];
  let bad = 0;
  for (const line of lines.slice(1)) {
    const fields = splitChapterCsvLine(line);
    if (fields.length !== 6) {
      bad++;
      continue;
    }
    const [index, title, file, secondsText, startText, key] = fields as [string, string, string, string, string, string];
    const seconds = csvSeconds(secondsText);
    const start = csvSeconds(startText);
    if (
      !/^[0-9]+$/.test(index) ||
      !chapterFilePattern.test(file) ||
      seconds === null ||
      start === null ||
      !/^[0-9a-f]{8}$/.test(key)
    ) {
      bad++;
      continue;
    }
    rows.push({ index: Number(index), title: title === '' ? null : title, file, seconds, start, key });
  }
  return { rows, bad };
}

/** HH:MM:SS of whole seconds (rounded down; negative as 0; hours not capped). */
export function clockText(seconds: number): string {
  const s = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
}

export function chaptersToTxt(rows: readonly ChapterRow[]): string {
  return rows.map((r) => `${clockText(r.start)} ${r.title ?? 'はじめ'}\n`).join('');
}

/**
 * The rows sorted by index (stable), each starting where the ones before it end. Only rows
 * that `joined` holds (the chapters the joined audio is made of) add their length; a row left
 * behind under an old name starts where it stands and takes no time of the others.
 */
export function withStarts(
  rows: readonly Omit<ChapterRow, 'start'>[],
  joined: (row: Omit<ChapterRow, 'start'>) => boolean = () => true,
): ChapterRow[] {
  let start = 0;
  return [...rows]
    .sort((a, b) => a.index - b.index)
    .map((r) => {
      const row = { ...r, start };
      if (joined(r)) start += r.seconds;
      return row;
    });
}

// ---- the chapter key ----

/** What besides the chapter's text decides its audio, as the page holds it. */
export interface ChapterKeyInputs {
  /** Pinned readings merged with the fixes, editor offsets. */
  fixes: readonly Span[];
  /** The user-dictionary entries that occur in the analysed text. */
  entries: readonly unknown[];
  speaker: string;
  speed: string;
  script: ScriptSettings;
  chapters: ChapterSettings;
  dictionary: string;
  mode: string;
  depth: string;
  domain: string;
}

/**
 * Who speaks each line of the manuscript in script mode (one entry per line; a speaker carried
 * over from an earlier line included), or null for a narrated line.
 */
export type LineSpeakersOf = () => readonly (string | null)[];

/**
 * The change key of one chapter. In script mode the speaker of each of its lines is part of it:
 * names are blanked in the analysed text, so a rename of the same length, or a speaker carried
 * in from the chapter before, would otherwise leave the key unchanged.
 */
export function chapterKey(
  chapter: Chapter,
  analysedText: string,
  inputs: ChapterKeyInputs,
  lineSpeakers: LineSpeakersOf,
): string {
  const { script, chapters } = inputs;
  let scriptPart = null;
  if (script.on) {
    const first = lineOf(analysedText, chapter.begin);
    const last = lineOf(analysedText, Math.max(chapter.begin, chapter.end - 1));
    const speakers = lineSpeakers().slice(first, last + 1);
    const { same, change, blank } = script.gaps;
    scriptPart = { cast: script.cast, unnamed: script.unnamed, gaps: { same, change, blank }, speakers };
  }
  return changeKey({
    text: analysedText.slice(chapter.begin, chapter.end),
    fixes: spansInChapter(chapter, inputs.fixes),
    entries: inputs.entries,
    speaker: inputs.speaker,
    speed: inputs.speed,
    script: scriptPart,
    chapters: { read: chapters.read_headings, gaps: { heading: chapters.gaps.heading, end: chapters.gaps.end } },
    dictionary: inputs.dictionary,
    mode: inputs.mode,
    depth: inputs.depth,
    domain: inputs.domain.trim(),
  });
}
