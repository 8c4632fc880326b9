// What a check sends: the analysed text, the domain, the entries and the options in their order.
import { describe, expect, it } from 'vitest';
import {
  analysedTextOf,
  autoDepthOf,
  checkModeOf,
  domainOf,
  optionsOf,
  realignedFixes,
  secondEntriesOf,
  withSecondEntries,
  type OptionValues,
} from './check-request';
import type { AnalysisToken, ReadingFix, Suspect } from './check-types';
import type { UserEntry } from '../base/bridge-types';

const entry = (surface: string): UserEntry => ({ surface, fixed: 'よみ' });
const base: OptionValues = { domain: null, mode: 'standard', ownKey: false, autoDepth: 0, entries: [] };

describe('optionsOf', () => {
  it.each([
    ['the bare minimum', base, ['mode', 'auto_depth', 'user_entries']],
    ['a domain goes first', { ...base, domain: '法律' }, ['domain', 'mode', 'auto_depth', 'user_entries']],
    ['the own key adds llm after mode', { ...base, mode: 'careful', ownKey: true }, ['mode', 'llm', 'auto_depth', 'user_entries']],
    [
      'everything',
      { domain: 'IT', mode: 'max', ownKey: true, autoDepth: 2, entries: [entry('寒気')] },
      ['domain', 'mode', 'llm', 'auto_depth', 'user_entries'],
    ],
  ] as const)('%s', (_, values, keys) => {
    const options = optionsOf(values as OptionValues);
    expect(Object.keys(options)).toEqual(keys);
    // The order survives the wire form.
    expect(Object.keys(JSON.parse(JSON.stringify(options)) as object)).toEqual(keys);
    expect(options.mode).toBe(values.mode);
    expect(options.auto_depth).toBe(values.autoDepth);
    expect(options.user_entries).toEqual(values.entries);
    if (values.ownKey) expect(options.llm).toBe('client');
  });

  it.each([
    ['fast', 'fast'],
    ['max', 'max'],
    ['', 'fast'],
    ['turbo', 'fast'],
  ])('reads the mode select %j as %j', (value, mode) => {
    expect(checkModeOf(value)).toBe(mode);
  });

  it.each([
    ['0', 0],
    ['1', 1],
    ['2', 2],
    ['3', 0],
    ['', 0],
  ])('reads the depth select %j as %j', (value, depth) => {
    expect(autoDepthOf(value)).toBe(depth);
  });
});

describe('domainOf', () => {
  it.each([
    ['  法律 ', false, '法律'],
    ['   ', false, null],
    ['', false, null],
    ['法律', true, null],
    ['あ'.repeat(40), false, 'あ'.repeat(32)],
  ])('%j (local %s) gives %j', (box, local, domain) => {
    expect(domainOf(box, local)).toBe(domain);
  });
});

describe('analysedTextOf', () => {
  const blankNames = (text: string) => text.replace(/^([^：\n]+：)/gm, (name) => '\u3000'.repeat(name.length));
  it.each([
    ['no heading leaves the text', '今日は晴れ。\n明日も。', true, null, '今日は晴れ。\n明日も。'],
    ['a read heading loses its mark and space only', '# 第一章\n今日は晴れ。', true, null, '\u3000\u3000第一章\n今日は晴れ。'],
    ['an unread heading loses its whole line', '# 第一章\n今日は晴れ。', false, null, '\u3000'.repeat(5) + '\n今日は晴れ。'],
    ['two marks and a full-width space', '本文\n## 𠮷田の話\n続き', true, null, '本文\n\u3000\u3000\u3000𠮷田の話\n続き'],
    ['an astral character in an unread heading counts two units', '# 𠮷\nあ', false, null, '\u3000'.repeat(4) + '\nあ'],
    ['script names blanked by the script section', '花子：今日は。\n太郎：はい。', true, blankNames, '\u3000\u3000\u3000今日は。\n\u3000\u3000\u3000はい。'],
    ['headings and names together', '# 一\n花子：今日は。', false, blankNames, '\u3000\u3000\u3000\n\u3000\u3000\u3000今日は。'],
  ] as const)('%s', (_, text, readHeadings, names, expected) => {
    const analysed = analysedTextOf(text, readHeadings, names);
    expect(analysed).toBe(expected);
    expect(analysed.length).toBe(text.length);
  });

  it('keeps every offset: a word after a heading and after an astral character is where the editor has it', () => {
    const text = '# 𠮷田の章\n𠮷田は今日来た。';
    const analysed = analysedTextOf(text, false, null);
    const at = text.indexOf('今日');
    expect(analysed.slice(at, at + 2)).toBe('今日');
  });
});

describe('withSecondEntries', () => {
  const second = (surface: string): UserEntry => ({ surface, candidates: ['あ', 'い'] });
  it('appends the second reader entries of new surfaces only', () => {
    expect(withSecondEntries([entry('寒気')], [second('寒気'), second('今日')])).toEqual([entry('寒気'), second('今日')]);
  });
  it('keeps the first 500', () => {
    const entries = Array.from({ length: 499 }, (_, i) => entry(`語${i}`));
    const list = withSecondEntries(entries, [second('一'), second('二')]);
    expect(list).toHaveLength(500);
    expect(list[499]).toEqual(second('一'));
  });
  it('does not change the given list', () => {
    const entries = [entry('寒気')];
    withSecondEntries(entries, [second('今日')]);
    expect(entries).toEqual([entry('寒気')]);
  });
});

describe('secondEntriesOf', () => {
  const find = (surface: string, tokenizer: string, ...voicevox: string[]): Suspect => ({ surface, begin: 0, end: surface.length, tokenizer, voicevox });
  it.each([
    ['a find gives both readings as candidates', [find('寒気', 'さむけ', 'かんき')], [], [{ surface: '寒気', candidates: ['さむけ', 'かんき'] }]],
    ['a surface in the user dictionary adds none', [find('寒気', 'さむけ', 'かんき')], [entry('寒気')], []],
    ['a 17-unit surface adds none', [find('寒'.repeat(17), 'さむけ', 'かんき')], [], []],
    ['a 16-unit surface adds one', [find('寒'.repeat(16), 'さむけ', 'かんき')], [], [{ surface: '寒'.repeat(16), candidates: ['さむけ', 'かんき'] }]],
    ['a reading over 32 units leaves one usable reading: none', [find('寒気', 'さむけ', 'か'.repeat(33))], [], []],
    ['no engine reading: none', [find('寒気', 'さむけ')], [], []],
    [
      'the analyzer first, then the engine readings, eight at most',
      [find('寒気', 'さむけ', 'か'.repeat(33), 'い', 'ろ', 'は', 'に', 'ほ', 'へ', 'と', 'ち')],
      [],
      [{ surface: '寒気', candidates: ['さむけ', 'い', 'ろ', 'は', 'に', 'ほ', 'へ', 'と'] }],
    ],
    ['the same surface twice adds one', [find('寒気', 'さむけ', 'かんき'), find('寒気', 'さむけ', 'さむき')], [], [{ surface: '寒気', candidates: ['さむけ', 'かんき'] }]],
  ])('%s', (_, found, sent, expected) => {
    expect(secondEntriesOf(found, sent)).toEqual(expected);
  });
});

describe('realignedFixes', () => {
  const token = (surface: string, begin: number, reading: string): AnalysisToken => ({
    index: 0,
    surface,
    begin,
    end: begin + surface.length,
    reading,
    reading_raw: '',
    pos: [],
    dictionary_form: surface,
    is_oov: false,
  });
  // 流れ込んだ東京都: 流れ込ん is one word, 東京都 one word without kana.
  const tokens = [token('流れ込ん', 0, 'ながれこん'), token('だ', 4, 'だ'), token('東京都', 5, 'とうきょうと')];
  const ruby = (begin: number, end: number, reading: string): ReadingFix => ({ begin, end, reading, from: 'ruby' });

  it('widens a ruby fix inside a longer word to the word', () => {
    const { fixes, misses, changed } = realignedFixes([ruby(0, 1, 'なが')], tokens);
    expect(fixes).toEqual([ruby(0, 4, 'ながれこん')]);
    expect(misses).toEqual([]);
    expect(changed).toBe(true);
  });
  it('leaves a ruby fix on word boundaries and the user fixes alone', () => {
    const user = { begin: 4, end: 5, reading: 'だ' };
    const { fixes, changed } = realignedFixes([ruby(5, 8, 'とうきょうと'), user], tokens);
    expect(fixes).toEqual([ruby(5, 8, 'とうきょうと'), user]);
    expect(changed).toBe(false);
  });
  it('keeps a ruby fix that cannot be fitted and reports its span', () => {
    // Ruby over 東京 alone would cut the kanji run of 東京都.
    const { fixes, misses, changed } = realignedFixes([ruby(5, 7, 'とうきょう')], tokens);
    expect(fixes).toEqual([ruby(5, 7, 'とうきょう')]);
    expect(misses).toEqual([{ begin: 5, end: 7 }]);
    expect(changed).toBe(false);
  });
});
