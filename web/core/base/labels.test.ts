/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { isHiragana, sourceLabels } from './labels';

describe('isHiragana', () => {
  it.each([
    ['', false],
    ['かんき', true],
    ['ー', true],
    ['らーめん', true],
    ['ぁゖ', true],
    ['カンキ', false],
    ['かん き', false],
    ['寒気', false],
    ['ゝ', false],
  ])('%j → %s', (text, expected) => {
    expect(isHiragana(text)).toBe(expected);
  });
});

describe('sourceLabels', () => {
  it('labels every source colour of the legend', () => {
    const markup = readFileSync(join(import.meta.dirname, '..', '..', 'index.html'), 'utf8');
    const classes = new Set([...markup.matchAll(/\bsrc-([a-z]+)/g)].map((m) => m[1]));
    classes.delete('ruby'); // manuscript ruby is a colour of its own, not a decision source
    expect([...classes].sort()).toEqual(Object.keys(sourceLabels).sort());
  });
});
