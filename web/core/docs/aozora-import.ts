// Taking in Aozora Bunko notation: ruby becomes fixes over its base, heading notes become "# "
// lines, other notes and the notation legend and colophon of an Aozora Bunko file are removed.
import type { ReadingFix } from '../check/check-types';
import { toHiragana } from '../check/kana';
import { aozoraEscapes } from './aozora-escapes';

export interface RubyScan {
  text: string;
  /** Fixes with `from` "ruby", offsets in `text`, in order of appearance. */
  fixes: ReadingFix[];
  /** Rubies whose reading could not be used; their marks are gone, their base stays. */
  bad: number;
  notes: number;
  brackets: number;
}

export interface RubyImport extends RubyScan {
  headings: number;
  frame: { legend: boolean; colophon: boolean };
}

export const rubyReadingMax = 32;
const bracketMax = 16;

export function isRubyFix(fix: ReadingFix): boolean {
  return fix.from === 'ruby';
}

const readingPattern = /^[\u3041-\u3096\u30fc]+$/;
const kanaPattern = /^[\u3041-\u3096\u30a1-\u30fa\u30fc]+$/;

/** The ruby text as a reading: trimmed, katakana folded, 1 to 32 hiragana or ー; else null. */
export function rubyReading(ruby: string): string | null {
  const reading = toHiragana(ruby.trim());
  return reading.length <= rubyReadingMax && readingPattern.test(reading) ? reading : null;
}

const han = /\p{Script=Han}/u;

/** Kanji for a ruby base without "｜"; one code unit at a time, so a surrogate ends a run. */
function isKanji(code: number): boolean {
  if (code >= 0xd800 && code <= 0xdfff) return false;
  // 々 〆 〇 ヵ ヶ
  if (code === 0x3005 || code === 0x3006 || code === 0x3007 || code === 0x30f5 || code === 0x30f6) return true;
  return han.test(String.fromCharCode(code));
}

/**
 * The output text, kept in pieces so that a long text is not copied on every write; characters
 * copied one by one from the input gather into one pending stretch of it.
 */
class Output {
  private pieces: string[] = [];
  private copyFrom = 0;
  private copyTo = 0;
  length = 0;

  constructor(private readonly input: string) {}

  /** Appends the input's character at `at`. */
  copy(at: number): void {
    if (at !== this.copyTo || this.copyFrom === this.copyTo) {
      this.flush();
      this.copyFrom = at;
    }
    this.copyTo = at + 1;
    this.length++;
  }

  write(piece: string): void {
    this.flush();
    this.pieces.push(piece);
    this.length += piece.length;
  }

  /** Steps back over kanji at the end, never before `floor`. */
  kanjiRunStart(floor: number): number {
    this.flush();
    let pos = this.length;
    for (let p = this.pieces.length - 1; p >= 0 && pos > floor; p--) {
      const piece = this.pieces[p]!;
      for (let k = piece.length - 1; k >= 0 && pos > floor; k--) {
        if (!isKanji(piece.charCodeAt(k))) return pos;
        pos--;
      }
    }
    return pos;
  }

  text(): string {
    this.flush();
    return this.pieces.join('');
  }

  private flush(): void {
    if (this.copyTo > this.copyFrom) this.pieces.push(this.input.slice(this.copyFrom, this.copyTo));
    this.copyFrom = this.copyTo;
  }
}

/**
 * The first index of a character at or after a position. The answer of the last search is kept:
 * the walk asks with positions that only grow, so the whole text is searched about once.
 */
class Finder {
  private from = -1;
  private at = -1;

  constructor(
    private readonly text: string,
    private readonly ch: string,
  ) {}

  next(from: number): number {
    if (this.from >= 0 && from >= this.from && (this.at < 0 || from <= this.at)) return this.at;
    this.from = from;
    this.at = this.text.indexOf(this.ch, from);
    return this.at;
  }
}

/**
 * Where a note opened at `start` ("［＃") closes on its line: at the "］" that balances it, so that
 * a note holding another note goes whole; when nothing balances it, at the first "］" as a plain
 * note would. The brackets of a line are matched once, when the line's first note is looked at.
 */
class NoteCloser {
  private lineFrom = -1;
  private lineTo = -1;
  private matches = new Map<number, number>();
  private readonly firstClose: Finder;

  constructor(private readonly text: string) {
    this.firstClose = new Finder(text, '］');
  }

  close(start: number, lineStart: number, lineEnd: number): number {
    if (lineStart !== this.lineFrom || lineEnd !== this.lineTo) this.matchLine(lineStart, lineEnd);
    const balanced = this.matches.get(start);
    if (balanced !== undefined) return balanced;
    const first = this.firstClose.next(start);
    return first >= 0 && first < lineEnd ? first : -1;
  }

  private matchLine(lineStart: number, lineEnd: number): void {
    this.lineFrom = lineStart;
    this.lineTo = lineEnd;
    this.matches = new Map();
    const open: number[] = [];
    for (let k = lineStart; k < lineEnd; k++) {
      const ch = this.text.charCodeAt(k);
      if (ch === 0xff3b) open.push(k);
      else if (ch === 0xff3d && open.length > 0) this.matches.set(open.pop()!, k);
    }
  }
}

const closerOf: Record<string, string> = { '（': '）', '(': ')' };

/** The characters at which a rule may apply; every other character is copied as it is. */
const notationStarts = new Set([...'※［｜《（('].map((c) => c.charCodeAt(0)));

/** One walk over the text: the notation removed, rubies turned into fixes. */
export function scanRuby(text: string, brackets: boolean): RubyScan {
  const out = new Output(text);
  const fixes: ReadingFix[] = [];
  let bad = 0;
  let notes = 0;
  let bracketCount = 0;
  let rubyEnd = 0;

  const newline = new Finder(text, '\n');
  const lineEndOf = (k: number): number => {
    const at = newline.next(k);
    return at < 0 ? text.length : at;
  };
  let lineStart = 0;
  let lineStartFor = 0;
  const lineStartOf = (k: number): number => {
    // i only moves forward, so the start of its line is found by walking from the last one
    for (let p = lineStartFor; p < k; p++) if (text.charCodeAt(p) === 0x0a) lineStart = p + 1;
    lineStartFor = Math.max(lineStartFor, k);
    return lineStart;
  };
  const openRuby = new Finder(text, '《');
  const closeRuby = new Finder(text, '》');
  const closers: Record<string, Finder> = { '）': new Finder(text, '）'), ')': new Finder(text, ')') };
  const noteCloser = new NoteCloser(text);

  const take = (begin: number, ruby: string): boolean => {
    const reading = rubyReading(ruby);
    if (reading === null) {
      bad++;
      return false;
    }
    fixes.push({ begin, end: out.length, reading, from: 'ruby' });
    rubyEnd = out.length;
    return true;
  };

  let i = 0;
  scan: while (i < text.length) {
    if (!notationStarts.has(text.charCodeAt(i))) {
      out.copy(i);
      i++;
      continue;
    }
    const c = text[i]!;

    if (c === '※') {
      for (const escape of aozoraEscapes) {
        if (text.startsWith(escape.note, i)) {
          out.write(escape.char);
          i += escape.note.length;
          continue scan;
        }
      }
    }

    const noteStart =
      c === '※' && text.startsWith('［＃', i + 1) ? i + 1 : c === '［' && text[i + 1] === '＃' ? i : -1;
    if (noteStart >= 0) {
      const close = noteCloser.close(noteStart, lineStartOf(i), lineEndOf(i));
      if (close >= 0) {
        notes++;
        i = close + 1;
        continue;
      }
    }

    if (c === '｜') {
      const lineEnd = lineEndOf(i);
      const open = openRuby.next(i + 1);
      const close = open < 0 ? -1 : closeRuby.next(open + 1);
      if (open > i + 1 && close >= 0 && close < lineEnd) {
        const begin = out.length;
        out.write(text.slice(i + 1, open));
        take(begin, text.slice(open + 1, close));
        i = close + 1;
        continue;
      }
      out.copy(i);
      i++;
      continue;
    }

    if (c === '《') {
      const close = closeRuby.next(i + 1);
      const runStart = out.kanjiRunStart(rubyEnd);
      if (runStart < out.length && close >= 0 && close < lineEndOf(i)) {
        take(runStart, text.slice(i + 1, close));
        i = close + 1;
        continue;
      }
    }

    if (brackets && (c === '（' || c === '(')) {
      const close = closers[closerOf[c]!]!.next(i + 1);
      const runStart = out.kanjiRunStart(rubyEnd);
      if (runStart < out.length && close >= 0 && close < lineEndOf(i)) {
        const inner = text.slice(i + 1, close);
        if (inner.length <= bracketMax && kanaPattern.test(inner)) {
          if (take(runStart, inner)) bracketCount++;
          i = close + 1;
          continue;
        }
      }
    }

    out.copy(i);
    i++;
  }

  return { text: out.text(), fixes, bad, notes, brackets: bracketCount };
}

const dividerPattern = /^-{10,}\s*$/;
const legendTitle = '【テキスト中に現れる記号について】';

/** The text without the notation legend at the top and the source information at the end. */
export function stripFrame(text: string): { text: string; legend: boolean; colophon: boolean } {
  const lines = text.split('\n');
  let legend = false;
  let colophon = false;

  const first = lines.findIndex((line) => dividerPattern.test(line));
  if (first >= 0) {
    let second = -1;
    for (let k = first + 1; k < lines.length; k++) {
      if (dividerPattern.test(lines[k]!)) {
        second = k;
        break;
      }
    }
    if (second >= 0 && lines.slice(first, second).some((line) => line.includes(legendTitle))) {
      lines.splice(first, second - first + 1);
      legend = true;
    }
  }

  let source = -1;
  for (let k = lines.length - 1; k >= 0; k--) {
    if (lines[k]!.startsWith('底本：')) {
      source = k;
      break;
    }
  }
  if (source >= 0 && lines.slice(source).some((line) => line.includes('青空文庫'))) {
    lines.length = source;
    while (lines.length > 0 && lines[lines.length - 1]!.trim() === '') lines.pop();
    lines.push('');
    colophon = true;
  }

  return legend || colophon ? { text: lines.join('\n'), legend, colophon } : { text, legend, colophon };
}

const headingNoteEnd = /」は[大中]見出し］/;
const startNotes = ['［＃大見出し］', '［＃中見出し］'];
const endNotes = ['［＃大見出し終わり］', '［＃中見出し終わり］'];

/** Whether the line's first ［＃「…」は大見出し］ (or 中見出し) note quotes exactly `title`; null without one. */
function quotedTitleMatches(line: string, title: string): boolean | null {
  const end = line.search(headingNoteEnd);
  if (end < 0) return null;
  // A quote may hold notes of its own, so any "［＃「" before the end may be the note's start.
  for (let start = line.lastIndexOf('［＃「', end); start >= 0; start = line.lastIndexOf('［＃「', start - 1)) {
    if (line.slice(start + 3, end).trim() === title) return true;
    if (start === 0) break;
  }
  return false;
}

/** Large and medium heading lines marked as chapter headings ("# " before the whole line). */
export function markHeadings(text: string, brackets: boolean): { text: string; headings: number } {
  let headings = 0;
  const lines = text.split('\n').map((line) => {
    if (!line.includes('見出し')) return line;
    const title = scanRuby(line, brackets).text.trim();
    if (title === '') return line;
    const quoted = quotedTitleMatches(line, title);
    const isHeading =
      quoted ?? (startNotes.some((n) => line.includes(n)) && endNotes.some((n) => line.includes(n)));
    if (!isHeading) return line;
    headings++;
    return `# ${line}`;
  });
  return { text: headings > 0 ? lines.join('\n') : text, headings };
}

export function importRuby(text: string, { brackets = false }: { brackets?: boolean } = {}): RubyImport {
  const framed = stripFrame(text);
  const marked = markHeadings(framed.text, brackets);
  const scan = scanRuby(marked.text, brackets);
  return {
    ...scan,
    headings: marked.headings,
    frame: { legend: framed.legend, colophon: framed.colophon },
  };
}

/** True when an import would find a ruby (usable or not) or a note. */
export function hasRuby(text: string, brackets = false): boolean {
  const found = importRuby(text, { brackets });
  return found.fixes.length + found.bad + found.notes > 0;
}
