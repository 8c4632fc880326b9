import { describe, expect, test } from 'vitest';
import {
  findingsShown,
  type KeyStore,
  rubyBracketsOn,
  rubyModeFrom,
  rubyModeSetting,
  secondReaderOn,
  switchOn,
  switchValue,
} from './preferences';

function storeWith(entries: Record<string, string>): KeyStore {
  const map = new Map(Object.entries(entries));
  return { get: (k) => map.get(k) ?? null, set: (k, v) => void map.set(k, v) };
}

describe('switch storage rule', () => {
  test.each([
    // stored, default on, in force
    [null, true, true],
    ['1', true, true],
    ['0', true, false],
    ['', true, true],
    ['off', true, true],
    [null, false, false],
    ['1', false, true],
    ['0', false, false],
    ['true', false, false],
    [' 1', false, false],
  ] as const)('%j with default %s is %s', (stored, defaultOn, expected) => {
    expect(switchOn(stored, defaultOn)).toBe(expected);
  });

  test('writes 1 and 0', () => {
    expect([switchValue(true), switchValue(false)]).toEqual(['1', '0']);
  });
});

describe('readers of the page preferences', () => {
  test('defaults when nothing is stored', () => {
    const store = storeWith({});
    expect([secondReaderOn(store), rubyBracketsOn(store), findingsShown(store), rubyModeSetting(store)]).toEqual([
      true,
      false,
      true,
      'ask',
    ]);
  });

  test('stored values', () => {
    const store = storeWith({
      'sorumika.secondReader': '0',
      'sorumika.rubyBrackets': '1',
      'sorumika.showProof': '0',
      'sorumika.rubyMode': 'never',
    });
    expect([secondReaderOn(store), rubyBracketsOn(store), findingsShown(store), rubyModeSetting(store)]).toEqual([
      false,
      true,
      false,
      'never',
    ]);
  });

  test.each([
    ['always', 'always'],
    ['never', 'never'],
    ['ask', 'ask'],
    ['ALWAYS', 'ask'],
    ['', 'ask'],
    [null, 'ask'],
  ] as const)('ruby mode %j reads as %s', (stored, mode) => {
    expect(rubyModeFrom(stored)).toBe(mode);
  });
});
