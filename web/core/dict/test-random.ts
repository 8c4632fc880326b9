// Seeded generator for the property tests, so that a failing seed can be run again.

export interface Random {
  next(): number;
  below(n: number): number;
  pick<T = string>(items: readonly T[] | string): T;
}

export function seededRandom(seed: number): Random {
  let state = seed >>> 0 || 1;
  const next = (): number => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 0x100000000;
  };
  const below = (n: number): number => Math.floor(next() * n);
  const pick = <T = string>(items: readonly T[] | string): T => items[below(items.length)] as T;
  return { next, below, pick };
}
