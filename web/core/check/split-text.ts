// Cutting a manuscript into service chunks and lines into speech units. Lengths and offsets
// count UTF-16 code units. Everything works on offsets into the one text, so a long
// manuscript is walked once per cut level and no piece is copied before it is emitted.

/** The largest text the reading service takes in one request. */
export const defaultChunkSize = 20000;

/** A range relative to the start of the chunk that holds it. */
export interface ChunkLocation {
  text: string;
  begin: number;
  end: number;
}

const SENTENCE = 1;
const CLAUSE = 2;
const CLOSING = 4;

const markClass = new Uint8Array(0x10000);
for (const c of '。！？!?') markClass[c.charCodeAt(0)] = SENTENCE;
for (const c of '、，,') markClass[c.charCodeAt(0)] = CLAUSE;
for (const c of '」』）)］]】〕”’') markClass[c.charCodeAt(0)] = CLOSING;

function checkMax(max: number): void {
  if (!Number.isInteger(max) || max < 2) throw new RangeError(`max must be an integer >= 2, got ${max}`);
}

/** Called with the end offset of each piece, in order. */
type PieceSink = (end: number) => void;

/** Cuts [from, to) after each mark of the set, taking following marks of the set and closing marks along. */
function markSplit(text: string, from: number, to: number, set: number, sink: PieceSink): void {
  let i = from;
  let last = from;
  while (i < to) {
    if (markClass[text.charCodeAt(i)] === set) {
      i++;
      while (i < to && (markClass[text.charCodeAt(i)]! & (set | CLOSING)) !== 0) i++;
      sink(i);
      last = i;
    } else {
      i++;
    }
  }
  if (last < to) sink(to);
}

/** Cuts every `max` units, one unit earlier where the cut would part a surrogate pair. */
function hardCut(text: string, from: number, to: number, max: number, sink: PieceSink): void {
  let start = from;
  while (to - start > max) {
    let cut = start + max;
    const before = text.charCodeAt(cut - 1);
    if (before >= 0xd800 && before <= 0xdbff) cut--;
    sink(cut);
    start = cut;
  }
  sink(to);
}

/** Pieces of at most `max` units: whole, else at sentence marks, then clause marks, then hard cuts. */
function pieceSplit(text: string, from: number, to: number, max: number, sink: PieceSink): void {
  if (to - from <= max) {
    sink(to);
    return;
  }
  let sentenceStart = from;
  markSplit(text, from, to, SENTENCE, (sentenceEnd) => {
    if (sentenceEnd - sentenceStart <= max) {
      sink(sentenceEnd);
    } else {
      let clauseStart = sentenceStart;
      markSplit(text, sentenceStart, sentenceEnd, CLAUSE, (clauseEnd) => {
        if (clauseEnd - clauseStart <= max) sink(clauseEnd);
        else hardCut(text, clauseStart, clauseEnd, max, sink);
        clauseStart = clauseEnd;
      });
    }
    sentenceStart = sentenceEnd;
  });
}

/** Calls `line(from, to)` for every line of [from, to), each with its line feed. */
function eachLine(text: string, line: (from: number, to: number) => void): void {
  let from = 0;
  while (from < text.length) {
    const feed = text.indexOf('\n', from);
    const to = feed < 0 ? text.length : feed + 1;
    line(from, to);
    from = to;
  }
}

/**
 * The end offsets of the chunks of `splitByParagraph` (text, max), in order; the first chunk
 * starts at 0 and each further one where the one before ends.
 */
export function chunkEnds(text: string, max: number = defaultChunkSize): number[] {
  checkMax(max);
  const ends: number[] = [];
  let chunkStart = 0;
  let pieceStart = 0;
  const pack: PieceSink = (pieceEnd) => {
    if (pieceStart - chunkStart + (pieceEnd - pieceStart) > max) {
      ends.push(pieceStart);
      chunkStart = pieceStart;
    }
    pieceStart = pieceEnd;
  };
  eachLine(text, (from, to) => pieceSplit(text, from, to, max, pack));
  if (pieceStart > chunkStart) ends.push(pieceStart);
  return ends;
}

/** Service chunks of at most `max` units that join back to exactly the text. */
export function splitByParagraph(text: string, max: number = defaultChunkSize): string[] {
  const chunks: string[] = [];
  let start = 0;
  for (const end of chunkEnds(text, max)) {
    chunks.push(text.slice(start, end));
    start = end;
  }
  return chunks;
}

/** Trimmed speech units of at most `max` units; units of two lines are never joined. */
export function splitForSpeech(text: string, max: number): string[] {
  checkMax(max);
  const units: string[] = [];
  eachLine(text, (from, to) => {
    const line = text.slice(from, to).trim();
    let current = '';
    let pieceStart = 0;
    pieceSplit(line, 0, line.length, max, (pieceEnd) => {
      const piece = line.slice(pieceStart, pieceEnd).trim();
      pieceStart = pieceEnd;
      if (current.length + piece.length > max) {
        units.push(current);
        current = '';
      }
      current += piece;
    });
    if (current !== '') units.push(current);
  });
  return units;
}

/** True for integers with 0 <= begin < end <= length. */
export function isRangeInside(begin: number, end: number, length: number): boolean {
  return Number.isInteger(begin) && Number.isInteger(end) && begin >= 0 && begin < end && end <= length;
}

export function notRangeInside(begin: number, end: number, length: number): RangeError {
  return new RangeError(`[${begin}, ${end}) is not a range inside the text (length ${length})`);
}

export function crossesChunk(begin: number, end: number): RangeError {
  return new RangeError(`[${begin}, ${end}) crosses a chunk boundary`);
}

/** The chunk of `splitByParagraph` (text, max) that holds [begin, end), with the range relative to it. */
export function locateChunk(text: string, begin: number, end: number, max: number = defaultChunkSize): ChunkLocation {
  if (!isRangeInside(begin, end, text.length)) throw notRangeInside(begin, end, text.length);
  const ends = chunkEnds(text, max);
  const k = firstEndAfter(ends, begin);
  const start = k === 0 ? 0 : ends[k - 1]!;
  const chunkEnd = ends[k]!;
  if (end > chunkEnd) throw crossesChunk(begin, end);
  return { text: text.slice(start, chunkEnd), begin: begin - start, end: end - start };
}

/** The index of the first end greater than `offset` (ends ascending); ends.length when none is. */
export function firstEndAfter(ends: readonly number[], offset: number): number {
  let low = 0;
  let high = ends.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (ends[mid]! > offset) high = mid;
    else low = mid + 1;
  }
  return low;
}
