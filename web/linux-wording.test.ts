/// <reference types="node" />
// Every text a user can see tells the truth on Linux: no Mac, no Keychain (it is the keyring), no Homebrew, no Mac
// program (TextEdit) and no Mac menu words (hiding a program, 拡大／縮小), no guide the program does not have. The page
// is checked as built (comments gone), the markup without its comments, and the native side by
// its string literals (the messages the page shows from it).
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'esbuild';
import { describe, expect, it } from 'vitest';

const root = join(import.meta.dirname, '..');
const untrue = /\bMac\b|macOS|Macintosh|キーチェーン|[Kk]eychain|\bbrew\b|Homebrew|テキストエディット|TextEdit|を隠す|拡大／縮小|使い方の「/g;

function findings(text: string): string[] {
  return [...text.matchAll(untrue)].map((m) => text.slice(Math.max(0, m.index - 30), m.index + 30));
}

/** The string literals of a C++ source, comments skipped. */
function cppStringLiterals(source: string): string[] {
  const literals: string[] = [];
  let i = 0;
  while (i < source.length) {
    const rest = source.slice(i, i + 2);
    if (rest === '//') {
      const end = source.indexOf('\n', i);
      i = end < 0 ? source.length : end;
    } else if (rest === '/*') {
      const end = source.indexOf('*/', i + 2);
      i = end < 0 ? source.length : end + 2;
    } else if (/R"/.test(rest) && !/[\w]/.test(source[i - 1] ?? '')) {
      const open = source.indexOf('(', i);
      const delimiter = ')' + source.slice(i + 2, open) + '"';
      const end = source.indexOf(delimiter, open);
      literals.push(source.slice(open + 1, end));
      i = end + delimiter.length;
    } else if (source[i] === '"' || source[i] === "'") {
      const quote = source[i]!;
      let j = i + 1;
      while (j < source.length && source[j] !== quote) j += source[j] === '\\' ? 2 : 1;
      if (quote === '"') literals.push(source.slice(i + 1, j));
      i = j + 1;
    } else {
      i++;
    }
  }
  return literals;
}

function filesUnder(dir: string, pattern: RegExp): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && pattern.test(entry.name))
    .map((entry) => join(entry.parentPath, entry.name));
}

describe('texts a user sees', () => {
  it('the built page script', async () => {
    const built = await build({
      entryPoints: [join(root, 'web/main.ts')],
      bundle: true,
      minify: true,
      write: false,
      legalComments: 'none',
      charset: 'utf8',
      logLevel: 'silent',
    });
    expect(findings(built.outputFiles[0]!.text)).toEqual([]);
  });

  it('the page markup and style', () => {
    const html = readFileSync(join(root, 'web/index.html'), 'utf8').replace(/<!--[\s\S]*?-->/g, '');
    const css = readFileSync(join(root, 'web/style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    expect(findings(html + css)).toEqual([]);
  });

  it('the native messages', () => {
    const found = filesUnder(join(root, 'src'), /\.(cpp|h)$/).flatMap((file) =>
      cppStringLiterals(readFileSync(file, 'utf8')).flatMap(findings).map((hit) => `${file}: ${hit}`),
    );
    expect(found).toEqual([]);
  });

  it.each([
    ['a comment is not a text', '// runs on a Mac\nint x;', []],
    ['a block comment is not a text', '/* "Mac" */ f("ok");', ['ok']],
    ['escapes stay inside their literal', 'f("a \\"Mac\\" b", \'"\');', ['a \\"Mac\\" b']],
    ['raw literals', 'auto s = R"x(brew "install")x";', ['brew "install"']],
  ])('the literal reader: %s', (_, source, literals) => {
    expect(cppStringLiterals(source)).toEqual(literals);
  });
});
