// The unit cache keeps the units inserted last: the oldest insertion goes first, use does not
// count (a cache hit does not move its entry).

/** Units the synthesis button leaves in the cache. */
export const unitCacheMax = 600;

/** Removes the entries inserted first until at most `max` remain. */
export function trimUnitCache(cache: Map<string, unknown>, max: number = unitCacheMax): void {
  let extra = cache.size - max;
  if (extra <= 0) return;
  for (const key of cache.keys()) {
    if (extra-- <= 0) break;
    cache.delete(key);
  }
}
