// The project file's bytes, written in pieces: the same text as `writeProject` (two-space JSON,
// a line feed at the end), encoded as UTF-8 a piece at a time and built in slices that give the
// thread back, so a checked novel is never one giant string beside its record. The save hands
// each piece on as it is written; only tests and benchmarks join them.
import { fileRecord, type ProjectFile } from './project-file';
import type { SliceClock } from '../base/slices';

/** How deep the writer takes objects and lists apart: the file, its check, the check's lists. */
const splitDepth = 3;
/** Characters gathered before they are encoded as one piece. */
const pieceChars = 1 << 20;
const empty = new Uint8Array(0);
/** Strings, or characters, written between two looks at the clock. */
const stringsPerLook = 256;
const charsPerLook = 1 << 16;
/** Elements of a long list written by one call of JSON.stringify. */
const runLength = 32;

/** JSON.stringify's own text of a value, indented for its place; undefined where it writes nothing. */
function whole(value: unknown, indent: string): string | undefined {
  const text = JSON.stringify(value, null, 2) as string | undefined;
  return text === undefined || indent === '' ? text : text.replace(/\n/g, `\n${indent}`);
}

/** How JSON.stringify opens and closes lists nested `level` deep, the innermost at `level` indents. */
function nesting(level: number): { open: string; close: string } {
  let open = '[';
  let close = '\n]';
  for (let k = 1; k <= level; k++) {
    const indent = '  '.repeat(k);
    open += `\n${indent}[`;
    close = `\n${indent}]${close}`;
  }
  return { open: `${open}\n`, close };
}

/**
 * The elements' lines as they stand in a list at `indent`, joined by ",\n". They are written in
 * one call, nested as deep as the list stands, and the nesting is cut off: no line is indented
 * again afterwards (a replace over every line costs more than the writing).
 */
function elementLines(run: readonly unknown[], indent: string): string {
  const level = indent.length / 2;
  const { open, close } = nesting(level);
  let nested: unknown = run;
  for (let k = 0; k < level; k++) nested = [nested];
  const text = JSON.stringify(nested, null, 2);
  return text.slice(open.length, text.length - close.length);
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && typeof (value as { toJSON?: unknown }).toJSON !== 'function';

const splits = (value: unknown, depth: number): boolean => depth > 0 && (Array.isArray(value) || isPlainObject(value));

/** Values JSON leaves out of an object (and writes as null in a list); lists and plain objects never are. */
function writesNothing(value: unknown, depth: number): boolean {
  if (splits(value, depth)) return false;
  if (typeof value === 'object' && value !== null) return whole(value, '') === undefined;
  return value === undefined || typeof value === 'function' || typeof value === 'symbol';
}

/** The text of `JSON.stringify(value, null, 2)` at this indent, as a run of strings. */
function* pretty(value: unknown, indent: string, depth: number): Generator<string> {
  const inner = `${indent}  `;
  if (depth > 0 && Array.isArray(value) && value.length > 0) {
    yield '[\n';
    for (let i = 0; i < value.length; ) {
      if (splits(value[i], depth - 1)) {
        yield inner;
        yield* pretty(value[i], inner, depth - 1);
        i++;
      } else {
        // A run of elements as one string (the check's tokens).
        let end = i + 1;
        while (end < value.length && end - i < runLength && !splits(value[end], depth - 1)) end++;
        yield elementLines(value.slice(i, end), indent);
        i = end;
      }
      yield i < value.length ? ',\n' : '\n';
    }
    yield `${indent}]`;
    return;
  }
  if (depth > 0 && isPlainObject(value)) {
    const keys = Object.keys(value).filter((key) => !writesNothing(value[key], depth - 1));
    if (keys.length > 0) {
      yield '{\n';
      for (const [k, key] of keys.entries()) {
        yield `${inner}${JSON.stringify(key)}: `;
        yield* pretty(value[key], inner, depth - 1);
        yield k < keys.length - 1 ? ',\n' : '\n';
      }
      yield `${indent}}`;
      return;
    }
  }
  yield whole(value, indent) ?? '';
}

/** The file's bytes in pieces of about a megabyte as they are written: together the UTF-8 of `writeProject(record)`. */
export async function* projectPieces(record: ProjectFile, clock: SliceClock): AsyncGenerator<Uint8Array> {
  const encoder = new TextEncoder();
  let gathered = '';
  let written = 0;
  let charsSinceLook = 0;
  for (const text of pretty(fileRecord(record), '', splitDepth)) {
    gathered += text;
    if (gathered.length >= pieceChars) {
      yield encoder.encode(gathered);
      gathered = '';
    }
    charsSinceLook += text.length;
    if (++written % stringsPerLook === 0 || charsSinceLook >= charsPerLook) {
      charsSinceLook = 0;
      if (clock.due()) await clock.pause();
    }
  }
  yield encoder.encode(`${gathered}\n`);
}

/** The file's bytes as one array, exactly the UTF-8 of `writeProject(record)`. */
export async function projectBytes(record: ProjectFile, clock: SliceClock): Promise<Uint8Array> {
  const pieces: Uint8Array[] = [];
  for await (const piece of projectPieces(record, clock)) pieces.push(piece);
  const bytes = new Uint8Array(pieces.reduce((n, piece) => n + piece.length, 0));
  let at = 0;
  for (let k = 0; k < pieces.length; k++) {
    bytes.set(pieces[k]!, at);
    at += pieces[k]!.length;
    // Each piece is let go once copied, so the two copies are never whole at once.
    pieces[k] = empty;
    if (clock.due()) await clock.pause();
  }
  return bytes;
}
