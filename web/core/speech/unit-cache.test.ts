import { describe, expect, it } from 'vitest';
import { trimUnitCache, unitCacheMax } from './unit-cache';

const filled = (n: number) => new Map(Array.from({ length: n }, (_, i) => [`u${i}`, i]));

describe('trimUnitCache', () => {
  it('keeps the 600 entries inserted last of 650', () => {
    const cache = filled(650);
    trimUnitCache(cache);
    expect(unitCacheMax).toBe(600);
    expect([...cache.keys()]).toEqual(Array.from({ length: 600 }, (_, i) => `u${i + 50}`));
  });

  it.each([0, 1, 600])('leaves a cache of %i entries alone', (n) => {
    const cache = filled(n);
    trimUnitCache(cache);
    expect(cache.size).toBe(n);
  });

  it('counts insertion, not use: reading an old entry does not save it', () => {
    const cache = filled(4);
    cache.get('u0');
    cache.set('u4', 4);
    trimUnitCache(cache, 3);
    expect([...cache.keys()]).toEqual(['u2', 'u3', 'u4']);
  });
});
