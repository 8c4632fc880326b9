// Finding many dictionary words in a long text in one sweep, without searching the text once
// per word and without making a string per word or per place.
// - `starts` tells, for the first two code units of a surface, which surface lengths begin with
//   them (a bit mask);
// - `surfaces` finds a surface by a hash of its code units (FNV-1a), confirmed by comparing.
// At each place of the text the sweep looks up the two units found there, extends the hash unit
// by unit up to the longest length the mask names, and probes only at those lengths: at most 32
// steps per place, however many words there are.
import { enabledDicts } from './dict-lookup';
import type { UserEntry, WordDict } from './dict-types';

export interface SurfaceIndex {
  /** The entry of each surface in the enabled dictionaries, first in priority order. */
  words: UserEntry[];
  /** One-unit surfaces: index in `words` by code unit, -1 for none. */
  single: Int32Array;
  /** 1 for each code unit that begins a surface of two or more units. */
  opens: Uint8Array;
  starts: HashSlots;
  surfaces: HashSlots;
  /** Surfaces over 32 units (no stored word is that long): searched one by one. */
  long: number[];
}

/** Sixteen characters outside the BMP; the length masks have one bit for each of 2 to 32. */
const maxIndexedUnits = 32;
const fnvOffset = 0x811c9dc5;
const fnvPrime = 0x01000193;
const step = (hash: number, unit: number): number => Math.imul(hash ^ unit, fnvPrime) >>> 0;

/** The first entry of each surface of the enabled dictionaries, walked in the order of `dicts`. */
export function indexSurfaces(dicts: readonly WordDict[], enabled: readonly string[]): SurfaceIndex {
  const chosen = enabledDicts(dicts, enabled);
  const count = chosen.reduce((n, dict) => n + dict.entries.length, 0);
  const words: UserEntry[] = [];
  const single = new Int32Array(0x10000).fill(-1);
  const opens = new Uint8Array(0x10000);
  const starts = new HashSlots(count);
  const surfaces = new HashSlots(count);
  const long: number[] = [];
  for (const dict of chosen) {
    for (const entry of dict.entries) {
      const surface = entry.surface;
      const length = surface.length;
      if (length === 1) {
        const code = surface.charCodeAt(0);
        if ((single[code] as number) < 0) {
          single[code] = words.length;
          words.push(entry);
        }
        continue;
      }
      if (length === 0) continue;
      if (length > maxIndexedUnits) {
        if (!long.some((w) => (words[w] as UserEntry).surface === surface)) long.push(words.push(entry) - 1);
        continue;
      }
      let hash = fnvOffset;
      for (let k = 0; k < length; k++) hash = step(hash, surface.charCodeAt(k));
      let slot = surfaces.slotOf(hash);
      let duplicate = false;
      for (; surfaces.used(slot); slot = surfaces.next(slot)) {
        if (surfaces.keys[slot] === hash && (words[surfaces.values[slot] as number] as UserEntry).surface === surface) {
          duplicate = true;
          break;
        }
      }
      if (duplicate) continue;
      surfaces.put(slot, hash, words.length);
      words.push(entry);
      opens[surface.charCodeAt(0)] = 1;
      const pair = pairKey(surface, 0);
      const at = starts.find(pair);
      starts.put(at, pair, ((starts.used(at) ? (starts.values[at] as number) : 0) | (1 << (length - 2))) >>> 0);
    }
  }
  return { words, single, opens, starts, surfaces, long };
}

export interface Sweep {
  /** 1 for each word of the index that the text contains. */
  found: Uint8Array;
  /** For the words asked for: every place the word starts, overlapping ones included, ascending. */
  places: (number[] | undefined)[];
}

/** Where the words of the index stand in the text; `keepPlaces` marks the words whose places are wanted. */
export function sweepText(text: string, index: SurfaceIndex, keepPlaces?: Uint8Array): Sweep {
  const { words, single, opens, starts, surfaces } = index;
  const found = new Uint8Array(words.length);
  const places: (number[] | undefined)[] = [];
  const note = (word: number, at: number): void => {
    found[word] = 1;
    if (keepPlaces && keepPlaces[word] === 1) (places[word] ??= []).push(at);
  };
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const unit = text.charCodeAt(i);
    const word = single[unit] as number;
    if (word >= 0) note(word, i);
    if (opens[unit] === 0 || i + 1 >= n) continue;
    const at = starts.find(pairKey(text, i));
    if (!starts.used(at)) continue;
    // Bit k of the mask stands for the length k + 2.
    let lengths = starts.values[at] as number;
    let hash = step(step(fnvOffset, text.charCodeAt(i)), text.charCodeAt(i + 1));
    for (let length = 2; ; ) {
      if ((lengths & 1) !== 0) {
        const hit = findSurface(surfaces, words, hash, text, i, length);
        if (hit >= 0) note(hit, i);
      }
      lengths >>>= 1;
      if (lengths === 0 || i + length >= n) break;
      hash = step(hash, text.charCodeAt(i + length));
      length++;
    }
  }
  for (const word of index.long) {
    const surface = (words[word] as UserEntry).surface;
    for (let at = text.indexOf(surface); at >= 0; at = text.indexOf(surface, at + 1)) note(word, at);
  }
  return { found, places };
}

function findSurface(surfaces: HashSlots, words: UserEntry[], hash: number, text: string, at: number, length: number): number {
  for (let slot = surfaces.slotOf(hash); surfaces.used(slot); slot = surfaces.next(slot)) {
    if (surfaces.keys[slot] !== hash) continue;
    const word = surfaces.values[slot] as number;
    const surface = (words[word] as UserEntry).surface;
    if (surface.length === length && text.startsWith(surface, at)) return word;
  }
  return -1;
}

function pairKey(text: string, at: number): number {
  return ((text.charCodeAt(at) << 16) | text.charCodeAt(at + 1)) >>> 0;
}

/** Open addressing over 32-bit keys with 32-bit values; a key may stand in several slots. */
class HashSlots {
  count = 0;
  readonly keys: Uint32Array;
  readonly values: Uint32Array;
  private readonly taken: Uint8Array;
  private readonly shift: number;
  private readonly last: number;

  constructor(capacity: number) {
    let bits = 4;
    while (1 << bits < capacity * 2) bits++;
    this.keys = new Uint32Array(1 << bits);
    this.values = new Uint32Array(1 << bits);
    this.taken = new Uint8Array(1 << bits);
    this.shift = 32 - bits;
    this.last = (1 << bits) - 1;
  }

  slotOf(key: number): number {
    return Math.imul(key, 0x9e3779b1) >>> this.shift;
  }

  next(slot: number): number {
    return (slot + 1) & this.last;
  }

  used(slot: number): boolean {
    return this.taken[slot] === 1;
  }

  /** The slot holding the key, or the free slot where it would go. */
  find(key: number): number {
    let slot = this.slotOf(key);
    while (this.taken[slot] === 1 && this.keys[slot] !== key) slot = this.next(slot);
    return slot;
  }

  put(slot: number, key: number, value: number): void {
    if (this.taken[slot] !== 1) {
      this.taken[slot] = 1;
      this.count++;
    }
    this.keys[slot] = key;
    this.values[slot] = value;
  }
}
