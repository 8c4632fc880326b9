// One part of a project file, from the compressed bytes that crossed to the text they hold. Parts
// are cut at byte counts, so a character may begin in one part and end in the next: each part
// hands on, apart from its text, the bytes at its start that end a character (its head) and the
// bytes at its end that begin one (its tail); the reader joins a part's tail with the next one's
// head. So parts can be inflated and decoded each on its own, at the same time, in workers.
import { gunzip } from '../base/gunzip';
import { wholeClock, type SliceClock } from '../base/slices';

/** The bytes are not UTF-8: the file is to be read whole as a legacy text instead. */
export class NotUtf8 extends Error {}

/** What a part gives, in this order: its head once, its text in pieces, its tail once. */
export type PartPiece = { head: Uint8Array } | { text: string } | { tail: Uint8Array };

/**
 * Inflates and decodes one part, handing each piece to `emit`; see `inflatePartText`. The clock
 * is for an inflater on the page's thread, which gives the thread back between slices.
 */
export type InflatePart = (compressed: Uint8Array, length: number, emit: (piece: PartPiece) => void, clock?: SliceClock) => Promise<void>;

const isContinuation = (byte: number) => (byte & 0xc0) === 0x80;

/** How many bytes the character that `lead` begins takes (1 for anything that is no lead). */
const sequenceLength = (lead: number) => (lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1);

/** Where the character cut off at the end of `bytes` begins; `bytes.length` when none is. */
export function completeEnd(bytes: Uint8Array): number {
  for (let at = bytes.length - 1; at >= Math.max(0, bytes.length - 4); at--) {
    if (isContinuation(bytes[at]!)) continue;
    return bytes.length - at < sequenceLength(bytes[at]!) ? at : bytes.length;
  }
  // Continuation bytes only: no character begins here; the decoder refuses them if they are wrong.
  return bytes.length;
}

/** How many bytes at the start of `bytes` continue a character begun before (at most four). */
export function headLength(bytes: Uint8Array): number {
  let at = 0;
  while (at < Math.min(4, bytes.length) && isContinuation(bytes[at]!)) at++;
  return at;
}

function joined(a: Uint8Array, b: Uint8Array): Uint8Array {
  if (a.length === 0) return b;
  const all = new Uint8Array(a.length + b.length);
  all.set(a);
  all.set(b, a.length);
  return all;
}

const decodeOrRefuse = (decoder: TextDecoder, bytes: Uint8Array, stream: boolean): string => {
  try {
    return decoder.decode(bytes, { stream });
  } catch {
    throw new NotUtf8();
  }
};

/** A decoder of UTF-8 that keeps a byte-order mark as a character (the join drops the file's first). */
const utf8Decoder = () => new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

/** Whole UTF-8, byte-order marks kept. */
const decodeUtf8 = (bytes: Uint8Array): string => decodeOrRefuse(utf8Decoder(), bytes, false);

/**
 * Inflates one part (`length` bytes once inflated) and decodes it as it inflates, handing its
 * pieces to `emit` in order: the text of each piece the inflater gives. Rejects with gunzip's
 * message when the part is damaged, and with NotUtf8 when its bytes are not UTF-8. Each
 * inflated piece is decoded where it lies: a worker inflating a part holds little beside it.
 */
export async function inflatePartText(
  compressed: Uint8Array,
  length: number,
  emit: (piece: PartPiece) => void,
  clock: SliceClock = wholeClock,
): Promise<void> {
  const decoder = utf8Decoder();
  // The first bytes, until there are enough of them to tell the head.
  let start: Uint8Array | null = new Uint8Array(0);
  // The last bytes so far, not decoded yet: a character cut at the part's end lies among them.
  let held: Uint8Array = new Uint8Array(0);
  let got = 0;
  const add = (text: string) => {
    if (text.length > 0) emit({ text });
  };
  const take = (inflated: Uint8Array) => {
    got += inflated.length;
    let bytes = inflated;
    if (start !== null) {
      bytes = joined(start, bytes);
      if (bytes.length < 4 && got < length) {
        start = bytes;
        return;
      }
      const head = headLength(bytes);
      emit({ head: bytes.slice(0, head) });
      bytes = bytes.subarray(head);
      start = null;
    }
    if (bytes.length === 0) return;
    add(decodeOrRefuse(decoder, held, true));
    const keep = Math.min(3, bytes.length);
    add(decodeOrRefuse(decoder, bytes.subarray(0, bytes.length - keep), true));
    held = bytes.slice(bytes.length - keep);
  };
  await gunzip(compressed, length, take, clock);
  if (start !== null) take(new Uint8Array(0));
  const end = completeEnd(held);
  add(decodeOrRefuse(decoder, held.subarray(0, end), true));
  // Nothing may wait in the decoder: a character begun before the held bytes is ended in them.
  add(decodeOrRefuse(decoder, new Uint8Array(0), false));
  emit({ tail: held.slice(end) });
}

/**
 * Joins the parts' pieces into the file's text, in order: each head with the tail of the part
 * before, decoded; refuses (NotUtf8) what is not UTF-8 across an edge. Drops one byte-order mark
 * at the start of the file, as the reader of a whole text does.
 */
export class PartJoin {
  /** Bytes of a character begun and not yet ended. */
  private carry: Uint8Array = new Uint8Array(0);
  /** The carried character spans the whole part: nothing else may follow in it. */
  private spanned = false;
  private started = false;

  /** The text a piece adds to the file ('' if none). */
  take(piece: PartPiece): string {
    if ('head' in piece) {
      const bytes = joined(this.carry, piece.head);
      const end = completeEnd(bytes);
      this.carry = bytes.slice(end);
      this.spanned = end < bytes.length;
      return this.text(decodeUtf8(bytes.subarray(0, end)));
    }
    if ('text' in piece) {
      if (this.spanned && piece.text.length > 0) throw new NotUtf8();
      return this.text(piece.text);
    }
    if (this.spanned) {
      if (piece.tail.length > 0) throw new NotUtf8();
    } else this.carry = piece.tail;
    this.spanned = false;
    return '';
  }

  /** The file's end: a character begun and never ended is not UTF-8. */
  end(): void {
    if (this.carry.length > 0) throw new NotUtf8();
  }

  private text(text: string): string {
    if (this.started || text.length === 0) return text;
    this.started = true;
    return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  }
}
