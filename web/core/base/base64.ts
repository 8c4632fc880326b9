// Standard Base64 ("+" and "/", "=" fill, no line breaks) for bytes crossing the IPC boundary.
// The web view's own Uint8Array methods are used where it has them; otherwise the bytes go
// through a binary string, converted in slices so that no call takes more than 32,768 arguments
// whatever the size of the audio. Both roads give the same text and the same bytes.

const SLICE = 32768;

interface NativeBase64 {
  toBase64?: (this: Uint8Array) => string;
}
interface NativeBase64Constructor {
  fromBase64?: (text: string) => Uint8Array;
}

export function toBase64Sliced(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += SLICE) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(start, start + SLICE) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

export function fromBase64Sliced(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function toBase64(bytes: Uint8Array): string {
  const native = (Uint8Array.prototype as NativeBase64).toBase64;
  return native ? native.call(bytes) : toBase64Sliced(bytes);
}

export function fromBase64(text: string): Uint8Array {
  const native = (Uint8Array as unknown as NativeBase64Constructor).fromBase64;
  return native ? native.call(Uint8Array, text) : fromBase64Sliced(text);
}
