// Shift_JIS text for manuscripts that are not UTF-8. The decoder is fatal: a byte sequence
// that is not valid Shift_JIS is refused instead of being turned into replacement characters.

export const SHIFT_JIS_UNREADABLE =
  'このファイルの文字コードを読めません（UTF-8 か Shift_JIS のテキストにしてください）';

export function decodeShiftJis(bytes: Uint8Array): string {
  try {
    return new TextDecoder('shift_jis', { fatal: true }).decode(bytes);
  } catch {
    throw new Error(SHIFT_JIS_UNREADABLE);
  }
}
