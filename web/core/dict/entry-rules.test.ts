import { describe, expect, it } from 'vitest';
import type { UserEntry } from './dict-types';
import { checkEntry } from './entry-rules';

describe('checkEntry', () => {
  it.each<[string, UserEntry, string | null]>([
    ['a fixed entry', { surface: '寒気', fixed: 'さむけ' }, null],
    ['16 characters, one outside the BMP', { surface: '𠮷'.repeat(16), fixed: 'よし' }, null],
    ['ゔ ゕ ゖ and ー in a reading', { surface: '語', fixed: 'ゔゕゖー' }, null],
    ['32 characters of reading', { surface: '語', fixed: 'あ'.repeat(32) }, null],
    ['8 candidates', { surface: '語', candidates: ['あ', 'い', 'う', 'え', 'お', 'か', 'き', 'く'] }, null],
    ['an empty surface', { surface: '', fixed: 'あ' }, '表記は 1〜16 字です'],
    ['17 characters', { surface: '𠮷'.repeat(17), fixed: 'よし' }, '表記は 1〜16 字です'],
    ['katakana in the fixed reading', { surface: '語', fixed: 'ゴ' }, '読みはひらがな 32 字までです'],
    ['33 characters of reading', { surface: '語', fixed: 'あ'.repeat(33) }, '読みはひらがな 32 字までです'],
    ['an empty fixed reading', { surface: '語', fixed: '' }, '読みはひらがな 32 字までです'],
    ['the iteration mark', { surface: '語', fixed: 'ゝ' }, '読みはひらがな 32 字までです'],
    ['no readings at all', { surface: '語' }, '候補は 2〜8 個です'],
    ['one candidate', { surface: '語', candidates: ['ご'] }, '候補は 2〜8 個です'],
    ['9 candidates', { surface: '語', candidates: ['あ', 'い', 'う', 'え', 'お', 'か', 'き', 'く', 'け'] }, '候補は 2〜8 個です'],
    ['a candidate with a space', { surface: '語', candidates: ['ご', 'か たり'] }, '読みはひらがな 32 字までです'],
    ['a repeated candidate', { surface: '語', candidates: ['ご', 'かたり', 'ご'] }, '同じ候補が 2 つあります'],
    ['the surface is checked before the readings', { surface: '', candidates: ['ご'] }, '表記は 1〜16 字です'],
  ])('%s', (_, entry, message) => {
    expect(checkEntry(entry)).toBe(message);
  });
});
