// Parts inflated and decoded each on its own, then joined, against Node's decoding of the whole
// file: the same text for UTF-8 cut anywhere, a refusal wherever the whole is refused.
import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { inflatePartText, NotUtf8, PartJoin, type PartPiece } from './part-text';

const encode = (text: string) => new TextEncoder().encode(text);

/** Node's reading of the whole file: the text, or null where it is not UTF-8. */
function wholeText(bytes: Uint8Array): string | null {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** The file cut every `partBytes`, each part inflated on its own, the pieces joined in order. */
async function partsText(bytes: Uint8Array, partBytes: number): Promise<string | null> {
  const parts: PartPiece[][] = [];
  try {
    // All parts at once, as the workers do them.
    await Promise.all(
      Array.from({ length: Math.ceil(bytes.length / partBytes) }, async (_, k) => {
        const part = bytes.subarray(k * partBytes, (k + 1) * partBytes);
        const pieces: PartPiece[] = (parts[k] = []);
        await inflatePartText(new Uint8Array(gzipSync(part, { level: 1 })), part.length, (piece) => pieces.push(piece));
      }),
    );
    const join = new PartJoin();
    let text = '';
    for (const pieces of parts) {
      expect('head' in pieces[0]! && 'tail' in pieces.at(-1)!).toBe(true);
      for (const piece of pieces) text += join.take(piece);
    }
    join.end();
    return text;
  } catch (e) {
    if (e instanceof NotUtf8) return null;
    throw e;
  }
}

const bom = Uint8Array.of(0xef, 0xbb, 0xbf);
const withBytes = (...pieces: (string | Uint8Array)[]) => {
  const all = pieces.map((piece) => (typeof piece === 'string' ? encode(piece) : piece));
  return Uint8Array.from(all.flatMap((piece) => [...piece]));
};

describe('inflatePartText and PartJoin', () => {
  it.each([
    ['letters of one byte', encode('{"text": "plain ascii text"}')],
    ['kana and kanji of three bytes', encode('吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。')],
    ['characters of two and four bytes', encode('é ß 𠮷野家 𩸽 🎵 ü 𠀋')],
    ['a byte-order mark at the start (dropped)', withBytes(bom, '{"a": "本"}')],
    ['byte-order marks inside (kept)', withBytes('本', bom, '文', bom, bom)],
    ['two marks at the start (one dropped)', withBytes(bom, bom, 'x')],
    ['only a mark', bom],
  ])('gives the whole text for %s, cut at every part size', async (_, bytes) => {
    const expected = wholeText(bytes);
    expect(expected).not.toBeNull();
    for (let partBytes = 1; partBytes <= bytes.length; partBytes++) expect(await partsText(bytes, partBytes)).toBe(expected);
  });

  it.each([
    ['a lone continuation byte', withBytes('あ', Uint8Array.of(0x80), 'い')],
    ['a continuation byte at the start', withBytes(Uint8Array.of(0x81), 'abc')],
    ['a character cut at the end of the file', withBytes('abc', Uint8Array.of(0xe3, 0x81))],
    ['a lead byte followed by a letter', withBytes('ab', Uint8Array.of(0xe3), 'cdef')],
    ['five continuation bytes after a lead', withBytes('a', Uint8Array.of(0xf0, 0x9f, 0x8e, 0xb5, 0x80), 'b')],
    ['an overlong form', withBytes('a', Uint8Array.of(0xe0, 0x80, 0x80), 'b')],
    ['a surrogate', withBytes('a', Uint8Array.of(0xed, 0xa0, 0x80), 'b')],
    ['a byte never used', withBytes('ab', Uint8Array.of(0xff), 'cd')],
    ['Shift_JIS', Uint8Array.of(0x88, 0xa2, 0x82, 0xa0, 0x8c, 0xea)],
  ])('refuses %s wherever the part edges fall', async (_, bytes) => {
    expect(wholeText(bytes)).toBeNull();
    for (let partBytes = 1; partBytes <= bytes.length; partBytes++) expect(await partsText(bytes, partBytes)).toBeNull();
  });

  it('decodes a part of several megabytes as it inflates, characters cut between pieces joined', async () => {
    // Lines of odd lengths, so the edges of the decoding steps fall inside characters.
    let text = '';
    for (let i = 0; text.length < 1_500_000; i++) text += `{"begin": ${i}, "surface": "吾輩${'𠮷'.repeat(i % 3)}", "reading": "ワガハイ"},\n`;
    const bytes = encode(text);
    const pieces: PartPiece[] = [];
    await inflatePartText(new Uint8Array(gzipSync(bytes, { level: 1 })), bytes.length, (piece) => pieces.push(piece));
    const texts = pieces.filter((piece): piece is { text: string } => 'text' in piece);
    expect(texts.length).toBeGreaterThan(1);
    expect(texts.map((piece) => piece.text).join('')).toBe(text);
    expect(await partsText(bytes, 3_000_001)).toBe(text);
  });

  it('refuses a part that does not inflate to its length with the inflater\'s message', async () => {
    const part = encode('本文'.repeat(100));
    const run = inflatePartText(new Uint8Array(gzipSync(part)), part.length + 1, () => {});
    await expect(run).rejects.toThrow('受け取ったデータが壊れています');
    await expect(run).rejects.not.toBeInstanceOf(NotUtf8);
  });
});
