// What the benchmarks of the reading view share: the corpus novel as plain manuscript text, and
// the figures they print.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// The corpus stands beside the project's folder.
const corpusDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'shared', 'corpus');

const withoutNotation = (text) => text.replace(/《[^》]*》|｜|［＃[^］]*］/gu, '');

/**
 * The novel of the corpus from its first line, without its notation (ruby, bars, editor's
 * notes), cut at `length` units. Past the novel's end the other corpus texts follow, longest
 * first, and then all of them again, up to the length asked for.
 */
export function novelText(length) {
  const dir = corpusDir;
  const novelName = 'wagahaiwa_nekodearu.utf8.txt';
  const source = readFileSync(resolve(dir, novelName), 'utf8');
  const novel = withoutNotation(source.slice(source.indexOf('　吾輩')));
  const others = readdirSync(dir)
    .filter((name) => name.endsWith('.utf8.txt') && name !== novelName)
    .map((name) => withoutNotation(readFileSync(resolve(dir, name), 'utf8')))
    .sort((a, b) => b.length - a.length);
  let text = novel;
  while (text.length < length) text += '\n' + [...others, novel].join('\n');
  return text.slice(0, length);
}

/**
 * Every corpus text as written (notation kept), longest first, joined and repeated, cut at
 * `length` units: the load of the check's and the project file's benchmarks.
 */
export function corpusText(length) {
  const dir = corpusDir;
  const corpus = readdirSync(dir)
    .filter((name) => name.endsWith('.utf8.txt'))
    .map((name) => readFileSync(resolve(dir, name), 'utf8'))
    .sort((a, b) => b.length - a.length)
    .join('\n');
  return corpus.repeat(Math.ceil(length / corpus.length)).slice(0, length);
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

export const fixed = (value, digits = 1) => value.toFixed(digits);
