// The inflater against streams that Node's own zlib wrote: whole, or damaged in the ways a trip
// can damage them.
import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { damagedMessage, gunzip } from './gunzip';
import { wholeClock, type SliceClock } from './slices';

/** Project-like text: long, with Japanese, compressing about as a project does. */
function projectText(bytes: number): Uint8Array {
  let text = '{\n  "version": 2,\n  "checked": {\n    "tokens": [\n';
  for (let i = 0; text.length < bytes / 2; i++) text += `      {"begin": ${i * 3}, "end": ${i * 3 + 2}, "surface": "吾輩", "reading": "ワガハイ"},\n`;
  return new TextEncoder().encode(text);
}

/** Bytes that do not compress: the compressed stream is longer than they are. */
function noise(bytes: number): Uint8Array {
  const out = new Uint8Array(bytes);
  let seed = 7;
  for (let i = 0; i < bytes; i++) out[i] = (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  return out;
}

/** A clock whose every slice is used up at once; counts the pauses. */
function dueClock(): SliceClock & { pauses: number } {
  const clock = { pauses: 0, due: () => true, pause: async () => void clock.pauses++ };
  return clock;
}

/** Inflates `compressed` expecting `length` bytes; the pieces joined, or the refusal's message. */
async function inflated(compressed: Uint8Array, length: number, clock: SliceClock = wholeClock): Promise<Buffer | string> {
  const pieces: Uint8Array[] = [];
  try {
    await gunzip(compressed, length, (bytes) => void pieces.push(bytes.slice()), clock);
  } catch (e) {
    return (e as Error).message;
  }
  return Buffer.concat(pieces);
}

describe('gunzip', () => {
  it.each([
    ['nothing', new Uint8Array(0)],
    ['one byte', Uint8Array.of(0x7b)],
    ['project text of 2 MB', projectText(2_000_000)],
    ['300 KB of noise', noise(300_000)],
  ])('gives back %s as Node compressed it, the input written in slices', async (_, bytes) => {
    const clock = dueClock();
    const compressed = new Uint8Array(gzipSync(bytes, { level: 1 }));
    const out = await inflated(compressed, bytes.length, clock);
    expect(typeof out === 'string' ? out : out.equals(bytes)).toBe(true);
    // More than one slice of input gives the thread back between slices.
    if (compressed.length > 64 * 1024) expect(clock.pauses).toBeGreaterThan(0);
  });

  it('hands the pieces on in order, each after the one before was taken', async () => {
    const bytes = projectText(3_000_000);
    const pieces: Uint8Array[] = [];
    let taking = false;
    let overlapped = false;
    await gunzip(
      new Uint8Array(gzipSync(bytes)),
      bytes.length,
      async (piece) => {
        overlapped ||= taking;
        taking = true;
        pieces.push(piece.slice());
        await new Promise((resolve) => setTimeout(resolve, 0));
        taking = false;
      },
      wholeClock,
    );
    expect(pieces.length).toBeGreaterThan(1);
    expect(overlapped).toBe(false);
    expect(Buffer.concat(pieces).equals(bytes)).toBe(true);
  });

  const text = projectText(400_000);
  const good = new Uint8Array(gzipSync(text));
  /** The good stream with the byte at `at` (from the end when negative) changed. */
  const changed = (at: number, xor = 0x01) => {
    const copy = good.slice();
    copy[at < 0 ? copy.length + at : at]! ^= xor;
    return copy;
  };
  it.each([
    ['cut short', good.subarray(0, good.length >> 1), text.length],
    ['cut before its last byte', good.subarray(0, good.length - 1), text.length],
    ['empty', new Uint8Array(0), 0],
    ['that is not gzip', changed(0, 0xff), text.length],
    ['with one bit changed in its middle', changed(good.length >> 1), text.length],
    ['with a wrong checksum', changed(-8), text.length],
    ['longer than the part', good, text.length - 1],
    ['shorter than the part', good, text.length + 1],
  ])('refuses a stream %s with its message, without hanging', async (_, compressed, length) => {
    expect(await inflated(compressed, length)).toBe(damagedMessage);
  });

  it('passes an error of the taker through as it is and inflates no further', async () => {
    const bytes = projectText(3_000_000);
    const refusal = new Error('読めません');
    let taken = 0;
    const inflating = gunzip(
      new Uint8Array(gzipSync(bytes)),
      bytes.length,
      () => {
        taken++;
        throw refusal;
      },
      dueClock(),
    );
    await expect(inflating).rejects.toBe(refusal);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(taken).toBe(1);
  });
});
