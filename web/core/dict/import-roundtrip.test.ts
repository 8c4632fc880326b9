// Exports read back to the same entries; the readers never throw on any text.
import { describe, expect, it } from 'vitest';
import { dictToCsv, parseDictCsv } from './dict-csv';
import { dictToJson, parseDictJson } from './dict-json';
import type { ParsedDict, UserEntry } from './dict-types';
import { checkEntry } from './entry-rules';
import { seededRandom, type Random } from './test-random';

const surfaceUnits = ['寒', '気', 'ア', 'a', ',', '"', '|', '#', ' ', '　', '𠮷', '\t', '\u3099', '表記'];
const readingUnits = ['あ', 'ゔ', 'ゖ', 'ー', 'ん'];

function entries(r: Random, csvSafe: boolean): UserEntry[] {
  const list: UserEntry[] = [];
  const seen = new Set<string>();
  for (let i = r.below(30); i > 0; i--) {
    let surface = Array.from({ length: 1 + r.below(16) }, () => r.pick(surfaceUnits)).join('');
    if (!csvSafe && r.below(4) === 0) surface += '\n';
    if (csvSafe) surface = surface.trim();
    // A CSV line starting with "#" is a comment, and line 1 starting with 表記 is the header.
    if (csvSafe && (surface === '' || surface.startsWith('#') || surface.startsWith('表記'))) continue;
    if ([...surface].length > 16 || seen.has(surface)) continue;
    seen.add(surface);
    const reading = () => Array.from({ length: 1 + r.below(32) }, () => r.pick(readingUnits)).join('');
    if (r.below(2) === 0) list.push({ surface, fixed: reading() });
    else list.push({ surface, candidates: [...new Set(Array.from({ length: 2 + r.below(7) }, reading))] });
  }
  return list.filter((e) => e.fixed !== undefined || (e.candidates?.length ?? 0) >= 2);
}

const seeds = Array.from({ length: 100 }, (_, i) => i + 1);

describe('exports read back', () => {
  it.each(seeds)('seed %i: CSV', (seed) => {
    const list = entries(seededRandom(seed), true);
    expect(parseDictCsv(dictToCsv(list))).toEqual({ entries: list, problems: [], name: null });
  });

  it.each(seeds)('seed %i: JSON', (seed) => {
    const list = entries(seededRandom(seed), false);
    expect(parseDictJson(dictToJson({ id: 'mine', name: `名前${seed}`, entries: list })))
      .toEqual({ entries: list, problems: [], name: `名前${seed}` });
  });
});

/** Whatever the text, what is accepted passes the entry rules once per surface, and every problem has a reason. */
function expectSound(parsed: ParsedDict): void {
  for (const entry of parsed.entries) expect(checkEntry(entry), JSON.stringify(entry)).toBeNull();
  expect(new Set(parsed.entries.map((e) => e.surface)).size).toBe(parsed.entries.length);
  for (const p of parsed.problems) expect(p.reason).not.toBe('');
}

describe('the readers never throw', () => {
  const fragments = ['{', '}', '[', ']', '"', ',', ':', '|', '#', '\n', '\r', '\ufeff', 'null', 'true', '1e999', '-', '\\',
    '"surface"', '"fixed"', '"candidates"', '"entries"', '"name"', '"__proto__"', 'ア', '寒', '𠮷', '\ud800', ' ', '表記'];
  it.each(seeds)('seed %i', (seed) => {
    const r = seededRandom(seed);
    for (let round = 0; round < 20; round++) {
      const text = Array.from({ length: r.below(80) }, () => r.pick(fragments)).join('');
      for (const parse of [parseDictCsv, parseDictJson]) {
        expectSound(parse(text));
      }
    }
  });

  const values = (r: Random, depth: number): unknown => {
    switch (r.below(depth > 3 ? 5 : 8)) {
      case 0: return null;
      case 1: return r.below(3) - 1;
      case 2: return r.pick(['', 'ネコ', 'ねこ', '寒気', ' ', '__proto__']);
      case 3: return r.below(2) === 0;
      case 4: return 'あ'.repeat(r.below(40));
      case 5: return Array.from({ length: r.below(4) }, () => values(r, depth + 1));
      default: {
        const keys = ['surface', 'fixed', 'candidates', 'entries', 'name', 'note'];
        return Object.fromEntries(keys.filter(() => r.below(2) === 0).map((k) => [k, values(r, depth + 1)]));
      }
    }
  };
  it.each(seeds)('seed %i: JSON of any shape', (seed) => {
    const r = seededRandom(seed);
    for (let round = 0; round < 20; round++) {
      const text = JSON.stringify(r.below(2) === 0 ? { entries: values(r, 0), name: values(r, 2) } : values(r, 0));
      expectSound(parseDictJson(text ?? ''));
    }
  });
});
