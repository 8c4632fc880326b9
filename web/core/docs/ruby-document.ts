// The manuscript with readings as Aozora Bunko ruby text or as an HTML document, and the names
// proposed for the text exports.
import { escapeHtml } from '../base/escape-html';
import { aozoraEscape } from './aozora-escapes';
import { exportSpans, type ReadingSpan } from './export-spans';

export type ExportFormat = 'plain' | 'aozora' | 'html' | 'kana';
export type ExportScope = 'decided' | 'all' | 'ruby';

export function rubyDocument(
  text: string,
  readings: readonly ReadingSpan[],
  tokens: readonly ReadingSpan[],
  format: 'aozora' | 'html',
  scope: string,
): string {
  if (format === 'aozora') {
    return exportSpans(text, readings, tokens, scope, aozoraEscape, (base, reading) =>
      `｜${aozoraEscape(base)}《${aozoraEscape(reading)}》`,
    );
  }
  const body = exportSpans(
    text,
    readings,
    tokens,
    scope,
    (piece) => escapeHtml(piece).replace(/\n/g, '<br>\n'),
    (base, reading) => `<ruby>${escapeHtml(base)}<rt>${escapeHtml(reading)}</rt></ruby>`,
  );
  return [
    '<!doctype html>',
    '<html lang="ja">',
    '<head><meta charset="utf-8"><title>SoruMika</title></head>',
    '<body>',
    body,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

const endings = new Map([
  ['plain', '.txt'],
  ['aozora', '.ruby.txt'],
  ['html', '.ruby.html'],
]);

export function exportFileName(base: string, format: string): string {
  return base + (endings.get(format) ?? '.kana.txt');
}
