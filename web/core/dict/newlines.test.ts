import { describe, expect, it } from 'vitest';
import { normalizeNewlines } from './newlines';

describe('normalizeNewlines', () => {
  it.each([
    ['CR LF becomes LF', 'a\r\nb', 'a\nb'],
    ['a lone CR becomes LF', 'a\rb\r', 'a\nb\n'],
    ['CR CR LF becomes two line feeds', 'a\r\r\nb', 'a\n\nb'],
    ['LF CR is two line feeds', 'a\n\rb', 'a\n\nb'],
    ['one leading byte-order mark goes, a second stays', '\ufeff\ufeffa', '\ufeffa'],
    ['a byte-order mark inside the text stays', 'a\ufeffb', 'a\ufeffb'],
    ['the mark and CR LF together', '\ufeff表記,読み\r\n', '表記,読み\n'],
    ['text without CR is unchanged', '吾輩は猫である。\n名前はまだ無い。', '吾輩は猫である。\n名前はまだ無い。'],
    ['empty text', '', ''],
  ])('%s', (_, text, expected) => {
    expect(normalizeNewlines(text)).toBe(expected);
  });
});
