// Ids and names of dictionaries.
import { characterCount, cutUnits } from './characters';
import type { WordDict } from './dict-types';

export const maxNameCharacters = 32;
/** Ids are "d_" and six hex digits; ffffff is never drawn. */
const idNumbers = 0xffffff;

export function newDictId(dicts: readonly WordDict[], random: () => number = Math.random): string {
  const taken = new Set(dicts.map((dict) => dict.id));
  for (;;) {
    const n = Math.min(idNumbers - 1, Math.floor(random() * idNumbers));
    const id = `d_${n.toString(16).padStart(6, '0')}`;
    if (!taken.has(id)) return id;
  }
}

/** A message when the name cannot be given to the dictionary `ownId` (null for a new one). */
export function checkDictName(dicts: readonly WordDict[], name: string, ownId: string | null): string | null {
  const trimmed = name.trim();
  const length = characterCount(trimmed);
  if (length < 1 || length > maxNameCharacters) return '名前は 1〜32 字にしてください';
  if (dicts.some((dict) => dict.id !== ownId && dict.name.trim() === trimmed)) return '同じ名前の辞書があります';
  return null;
}

export const importedDictName = '読み込んだ辞書';
export const noFreeNameMessage = '辞書の名前を決められません（同じ名前の辞書が多すぎます）';

/**
 * The name an imported dictionary starts from: the name the file gave (an empty one too), else
 * the file name without its ending; trimmed and cut to 32 code units.
 */
export function importBaseName(given: string | null, fileName: string): string {
  const source = given ?? fileName.replace(/\.(csv|json)$/i, '');
  const base = cutUnits(source.trim(), maxNameCharacters).trim();
  return base === '' ? importedDictName : base;
}

const numberedBaseUnits = 28;

/**
 * The base when it is free, else the first free "base (n)" for n = 2, 3, …; the base is cut so
 * that the numbered name stays within 32 characters. Null when no name is free: each taken name
 * blocks one n at most, so the search ends after one more than there are dictionaries.
 */
export function freeDictName(dicts: readonly WordDict[], base: string): string | null {
  if (checkDictName(dicts, base, null) === null) return base;
  for (let n = 2; n <= dicts.length + 2; n++) {
    const suffix = ` (${n})`;
    const name = cutUnits(base, Math.min(numberedBaseUnits, maxNameCharacters - suffix.length)) + suffix;
    if (checkDictName(dicts, name, null) === null) return name;
  }
  return null;
}
