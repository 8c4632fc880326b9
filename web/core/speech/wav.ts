// Whole RIFF/WAVE files held in byte arrays: read, write, join, measure, and make silence.
// Pure and synchronous; every failure is an Error whose message the page shows unchanged.

export interface WavParts {
  /** The body of the "fmt " chunk (at least 16 bytes), carried along unread but for two fields. */
  fmt: Uint8Array;
  /** The body of the "data" chunk. */
  data: Uint8Array;
}

const ascii = (bytes: Uint8Array, at: number) =>
  String.fromCharCode(bytes[at]!, bytes[at + 1]!, bytes[at + 2]!, bytes[at + 3]!);

const view = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/** Where a file's format block and sample data lie, read from its beginning alone. */
export interface WavHead {
  /** The body of the "fmt " chunk, a view into the bytes read. */
  fmt: Uint8Array;
  /** Offset of the data chunk's body in the file, and its length as the chunk header gives it. */
  dataAt: number;
  dataLength: number;
}

/**
 * Walks the chunks of the file's first bytes `head` up to the data chunk's header: the data itself
 * need not be there, so a file read in pieces can be placed from its beginning. Null when `head`
 * ends before that header; an Error when the bytes are no RIFF/WAVE file.
 */
export function readWavHead(head: Uint8Array): WavHead | null {
  if (head.length < 12) return null;
  if (ascii(head, 0) !== 'RIFF' || ascii(head, 8) !== 'WAVE') throw new Error('not a RIFF/WAVE file');
  const numbers = view(head);
  let fmt: Uint8Array | null = null;
  let at = 12;
  while (head.length - at >= 8) {
    const id = ascii(head, at);
    const length = numbers.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'data') {
      if (fmt === null) throw new Error('data chunk before fmt chunk');
      return { fmt, dataAt: body, dataLength: length };
    }
    if (head.length - body < length) {
      // A chunk before the data that the head does not hold whole.
      return null;
    }
    if (id === 'fmt ') {
      if (length < 16) throw new Error('fmt chunk too short');
      fmt = head.subarray(body, body + length);
    }
    // An odd chunk is followed by one pad byte.
    at = body + length + (length % 2);
  }
  return null;
}

/** Splits a file into its format block and sample data: views into `bytes`, never copies. */
export function parseWav(bytes: Uint8Array): WavParts {
  if (bytes.length < 12 || ascii(bytes, 0) !== 'RIFF' || ascii(bytes, 8) !== 'WAVE') {
    throw new Error('not a RIFF/WAVE file');
  }
  const head = readWavHead(bytes);
  if (head === null) {
    // The walk stopped short: name the chunk that does not fit, as a whole-file read sees it.
    throw new Error(truncatedChunk(bytes) ?? 'no data chunk');
  }
  const { fmt, dataAt, dataLength } = head;
  if (bytes.length - dataAt < dataLength) throw new Error('truncated data chunk');
  return { fmt, data: bytes.subarray(dataAt, dataAt + dataLength) };
}

/** The error of the first chunk that runs past the end of `bytes`, if one does. */
function truncatedChunk(bytes: Uint8Array): string | null {
  const numbers = view(bytes);
  let at = 12;
  while (bytes.length - at >= 8) {
    const length = numbers.getUint32(at + 4, true);
    if (bytes.length - (at + 8) < length) return `truncated ${ascii(bytes, at)} chunk`;
    at += 8 + length + (length % 2);
  }
  return null;
}

/** Channels, frame rate, bytes per frame and bits per sample of a format block. */
export function wavFormat(fmt: Uint8Array): { channels: number; rate: number; blockAlign: number; bits: number; byteRate: number } {
  const numbers = view(fmt);
  return {
    channels: numbers.getUint16(2, true),
    rate: numbers.getUint32(4, true),
    byteRate: numbers.getUint32(8, true),
    blockAlign: numbers.getUint16(12, true),
    bits: numbers.getUint16(14, true),
  };
}

/**
 * Builds a two-chunk file. Every chunk of odd length, the format block included, is followed
 * by one zero pad byte as RIFF requires, so that any reader walks the chunks correctly.
 */
export function writeWav({ fmt, data }: WavParts): Uint8Array {
  const { out, dataAt } = emptyFile(fmt, data.length);
  out.set(data, dataAt);
  return out;
}

/** Joins files of one format, in order, into one file: one allocation, each sample copied once. */
export function concatWav(files: readonly Uint8Array[]): Uint8Array {
  const parts = files.map(parseWav);
  const first = parts[0];
  if (first === undefined) throw new Error('no WAV to concatenate');
  parts.forEach((part, index) => {
    if (!sameBytes(part.fmt, first.fmt)) throw new Error(`WAV #${index} has a different format from #0`);
  });
  let length = 0;
  for (const part of parts) length += part.data.length;
  const { out, dataAt } = emptyFile(first.fmt, length);
  let at = dataAt;
  for (const part of parts) {
    out.set(part.data, at);
    at += part.data.length;
  }
  return out;
}

/** A whole file with its headers and format block filled in and `dataLength` zero bytes of data. */
function emptyFile(fmt: Uint8Array, dataLength: number): { out: Uint8Array; dataAt: number } {
  const dataHeader = 20 + fmt.length + (fmt.length % 2);
  const dataAt = dataHeader + 8;
  const out = new Uint8Array(dataAt + dataLength + (dataLength % 2));
  const numbers = view(out);
  const tag = (text: string, at: number) => {
    for (let i = 0; i < 4; i++) out[at + i] = text.charCodeAt(i);
  };
  tag('RIFF', 0);
  numbers.setUint32(4, out.length - 8, true);
  tag('WAVE', 8);
  tag('fmt ', 12);
  numbers.setUint32(16, fmt.length, true);
  out.set(fmt, 20);
  tag('data', dataHeader);
  numbers.setUint32(dataHeader + 4, dataLength, true);
  return { out, dataAt };
}

/** The file's length in seconds: data length over byte rate, unrounded; 0 when the rate is 0. */
export function wavSeconds(bytes: Uint8Array): number {
  const { fmt, data } = parseWav(bytes);
  const byteRate = view(fmt).getUint32(8, true);
  return byteRate === 0 ? 0 : data.length / byteRate;
}

/** A file of the given format holding `seconds` of zero samples, in whole sample frames. */
export function silence(seconds: number, fmt: Uint8Array): Uint8Array {
  const numbers = view(fmt);
  const byteRate = numbers.getUint32(8, true);
  const blockAlign = numbers.getUint16(12, true) || 1;
  const frames = Math.floor((Math.max(0, seconds) * byteRate) / blockAlign + 0.5);
  return writeWav({ fmt, data: new Uint8Array(frames * blockAlign) });
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
