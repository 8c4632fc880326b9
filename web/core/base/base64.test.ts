/// <reference types="node" />
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fromBase64, fromBase64Sliced, toBase64, toBase64Sliced } from './base64';

function pseudoRandomBytes(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let seed = 12345;
  for (let i = 0; i < length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    bytes[i] = seed >>> 24;
  }
  return bytes;
}

const cases: [string, Uint8Array][] = [
  ['the empty array', new Uint8Array(0)],
  ['100,000 bytes (three full slices and 1,696 bytes)', pseudoRandomBytes(100_000)],
  ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i)],
  ['one byte (filled with "==")', new Uint8Array([0xfb])],
  ['two bytes (filled with "=")', new Uint8Array([0xfb, 0xff])],
];

const standard = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

/** The bytes as hex: compares 100,000 bytes at once rather than element by element. */
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

// The web view's own methods, as the page gets them where they exist.
function installNativeBase64() {
  const proto = Uint8Array.prototype as unknown as { toBase64?: unknown };
  const ctor = Uint8Array as unknown as { fromBase64?: unknown };
  const toNative = vi.fn(function (this: Uint8Array) {
    return Buffer.from(this).toString('base64');
  });
  const fromNative = vi.fn((text: string) => new Uint8Array(Buffer.from(text, 'base64')));
  proto.toBase64 = toNative;
  ctor.fromBase64 = fromNative;
  return { toNative, fromNative };
}

afterEach(() => {
  delete (Uint8Array.prototype as unknown as { toBase64?: unknown }).toBase64;
  delete (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64;
  vi.restoreAllMocks();
});

describe('Base64 across the bridge', () => {
  describe.each([
    ['the slicing road', toBase64Sliced, fromBase64Sliced],
    ['the road chosen for this web view', toBase64, fromBase64],
  ])('%s', (_road, encode, decode) => {
    it.each(cases)('encodes %s as standard Base64 and decodes it back', (_name, bytes) => {
      const text = encode(bytes);
      expect(text).toBe(standard(bytes));
      const decoded = decode(text);
      expect(decoded).toBeInstanceOf(Uint8Array);
      expect(hex(decoded)).toBe(hex(bytes));
    });
  });

  it('takes the web view own methods where it has them, with the same results', () => {
    const { toNative, fromNative } = installNativeBase64();
    for (const [, bytes] of cases) {
      expect(toBase64(bytes)).toBe(toBase64Sliced(bytes));
      expect(hex(fromBase64(toBase64(bytes)))).toBe(hex(fromBase64Sliced(toBase64Sliced(bytes))));
    }
    expect(toNative).toHaveBeenCalled();
    expect(fromNative).toHaveBeenCalled();
  });

  it('converts at most 32,768 bytes per call', () => {
    const spy = vi.spyOn(String, 'fromCharCode');
    toBase64Sliced(pseudoRandomBytes(100_000));
    expect(spy.mock.calls.map((args) => args.length)).toEqual([32768, 32768, 32768, 1696]);
  });

  it('refuses text that is not Base64', () => {
    expect(() => fromBase64Sliced('**not base64**')).toThrow();
  });
});
