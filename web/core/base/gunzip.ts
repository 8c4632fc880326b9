// Inflating what the native side compressed for the trip to the page (one gzip stream, whose
// CRC-32 the platform's DecompressionStream checks). The input goes in small slices, so that no
// step holds the thread long, and each piece of output is handed on as it comes.
import type { SliceClock } from './slices';

/** The bytes that crossed do not inflate to what was sent. */
export const damagedMessage = '受け取ったデータが壊れています。もう一度開いてください';

/** Compressed bytes written in one step: about a megabyte of project text once inflated. */
const sliceBytes = 64 * 1024;

/**
 * Inflates one gzip stream that must give exactly `length` bytes, handing each piece of output
 * to `take` in order (the next waits for `take`). Rejects with `damagedMessage` when the stream
 * is damaged (its checksum tells), cut short or of another length; an error of `take` comes
 * through as it is, and the rest is not inflated.
 */
export async function gunzip(
  compressed: Uint8Array,
  length: number,
  take: (bytes: Uint8Array) => Promise<void> | void,
  clock: SliceClock,
): Promise<void> {
  const stream = new DecompressionStream('gzip');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const writing = (async () => {
    for (let at = 0; at < compressed.length; at += sliceBytes) {
      if (clock.due()) await clock.pause();
      // A copy on a buffer of its own, as the stream's writer takes; compressed bytes are few.
      await writer.write(compressed.slice(at, at + sliceBytes));
    }
    await writer.close();
  })();
  // A damaged stream fails the reading too, which says so.
  writing.catch(() => {});
  try {
    let got = 0;
    for (;;) {
      const piece = await reader.read().catch(() => {
        throw new Error(damagedMessage);
      });
      if (piece.done) break;
      got += piece.value.length;
      if (got > length) throw new Error(damagedMessage);
      await take(piece.value);
    }
    if (got !== length) throw new Error(damagedMessage);
  } catch (e) {
    // Stops the writing as well: nothing waits on a stream that is no longer read.
    reader.cancel().catch(() => {});
    throw e;
  }
}
