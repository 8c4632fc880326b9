// What the benchmarks of the reading view share: the corpus novel as plain manuscript text, and
// the figures they print.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

/** The novel of the corpus from its first line, without its notation (ruby, bars, editor's notes), cut at `length` units. */
export function novelText(length) {
  const source = readFileSync(resolve('..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
  const body = source.slice(source.indexOf('　吾輩'));
  return body.replace(/《[^》]*》|｜|［＃[^］]*］/gu, '').slice(0, length);
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

export const fixed = (value, digits = 1) => value.toFixed(digits);
