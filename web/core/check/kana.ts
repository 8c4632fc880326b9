// Kana helpers: folding between hiragana and katakana, testing readings, comparing readings by
// sound and spreading a word's reading over the kanji runs of its surface.

export type Vowel = 'a' | 'i' | 'u' | 'e' | 'o';

/** A run of a surface: all kanji (`han`) or all not kanji, with its reading. */
export interface AlignedRun {
  text: string;
  han: boolean;
  rt: string;
}

/** A stretch of a word as drawn: `rt` is absent for a stretch written without ruby. */
export interface RubyPiece {
  base: string;
  rt?: string;
}

const HIRAGANA_FIRST = 0x3041;
const HIRAGANA_LAST = 0x3096;
const KATAKANA_FIRST = 0x30a1;
const KATAKANA_LAST = 0x30f6;
const KANA_SHIFT = KATAKANA_FIRST - HIRAGANA_FIRST;

function shiftRange(text: string, first: number, last: number, by: number): string {
  let out = '';
  let copied = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= first && code <= last) {
      out += text.slice(copied, i) + String.fromCharCode(code + by);
      copied = i + 1;
    }
  }
  return copied === 0 ? text : out + text.slice(copied);
}

export function toKatakana(text: string): string {
  return shiftRange(text, HIRAGANA_FIRST, HIRAGANA_LAST, KANA_SHIFT);
}

/** Folds ァ to ヶ; ヷ to ヺ and ー stay as they are. */
export function toHiragana(text: string): string {
  return shiftRange(text, KATAKANA_FIRST, KATAKANA_LAST, -KANA_SHIFT);
}

const readingPattern = /^[\u3041-\u3096\u30fc]{1,32}$/;
const kanaTextPattern = /^[\u3041-\u3096\u30a1-\u30fa\u30fc]*$/;

/** One to 32 characters of hiragana and ー. */
export function isReading(text: string): boolean {
  return readingPattern.test(text);
}

const vowelRows: Record<Vowel, string> = {
  a: 'アカサタナハマヤラワガザダバパァャヮ',
  i: 'イキシチニヒミリギジヂビピィ',
  u: 'ウクスツヌフムユルグズヅブプゥュヴ',
  e: 'エケセテネヘメレゲゼデベペェ',
  o: 'オコソトノホモヨロヲゴゾドボポォョ',
};

const vowelOfKana = new Map<string, Vowel>();
for (const [vowel, row] of Object.entries(vowelRows) as [Vowel, string][]) {
  for (const kana of row) vowelOfKana.set(kana, vowel);
}

const vowelKana: Record<Vowel, string> = { a: 'ア', i: 'イ', u: 'ウ', e: 'エ', o: 'オ' };

/** The vowel row of a katakana character; the empty text counts as "a"; null for any other. */
export function vowelOf(character: string): Vowel | null {
  if (character === '') return 'a';
  return vowelOfKana.get(character) ?? null;
}

const sameSound: Record<string, string> = { ヂ: 'ジ', ヅ: 'ズ', ヲ: 'オ' };

/** A katakana key under which readings that sound the same are equal. */
export function soundKey(reading: string): string {
  let key = '';
  let last = '';
  for (const raw of toKatakana(reading)) {
    const character = sameSound[raw] ?? raw;
    const vowel = vowelOf(last);
    let put = character;
    if (character === 'ー') put = vowel === null ? '' : vowelKana[vowel];
    else if (character === 'ウ' && vowel === 'o') put = 'オ';
    else if (character === 'イ' && vowel === 'e') put = 'エ';
    if (put !== '') {
      key += put;
      last = put;
    }
  }
  return key;
}

const kanjiPattern = /^[\p{Script=Han}々〆ヵヶ]$/u;

function isKanji(character: string): boolean {
  return kanjiPattern.test(character);
}

const holdsKanjiPattern = /[\p{Script=Han}々〆ヵヶ]/u;

/** True when the text holds at least one kanji (Han script or 々 〆 ヵ ヶ). */
export function hasKanji(text: string): boolean {
  return holdsKanjiPattern.test(text);
}

/** The maximal runs of kanji and of other characters, cut by characters. */
function runsOf(surface: string): { text: string; han: boolean }[] {
  const runs: { text: string; han: boolean }[] = [];
  for (const character of surface) {
    const han = isKanji(character);
    const last = runs[runs.length - 1];
    if (last && last.han === han) last.text += character;
    else runs.push({ text: character, han });
  }
  return runs;
}

/**
 * Matches the reading against the runs: each kanji run takes one or more characters, as few
 * as possible from the left; each kana run must appear as its hiragana form. Null when a
 * run that is not kanji is not kana, or when the reading does not match.
 */
function matchRuns(runs: { text: string; han: boolean }[], reading: string): AlignedRun[] | null {
  let pattern = '^';
  for (const run of runs) {
    if (run.han) pattern += '([\\s\\S]+?)';
    else if (kanaTextPattern.test(run.text)) pattern += toHiragana(run.text);
    else return null;
  }
  const match = new RegExp(pattern + '$', 'u').exec(reading);
  if (!match) return null;
  let group = 1;
  return runs.map((run) => ({ ...run, rt: run.han ? match[group++]! : toHiragana(run.text) }));
}

/** The runs of the surface each with its part of the reading, or null. */
export function alignRuby(surface: string, reading: string): AlignedRun[] | null {
  return matchRuns(runsOf(surface), reading);
}

/** The reading of [from, to) of the surface (offsets in code units), or null when a kanji run would be cut. */
export function spanReading(surface: string, reading: string, from: number, to: number): string | null {
  if (from === to) return '';
  const runs = alignRuby(surface, reading);
  if (runs === null) return null;
  let out = '';
  let begin = 0;
  for (const run of runs) {
    const end = begin + run.text.length;
    if (end <= from || begin >= to) {
      // outside the part
    } else if (begin >= from && end <= to) {
      out += run.rt;
    } else if (run.han) {
      return null;
    } else {
      out += toHiragana(surface.slice(Math.max(begin, from), Math.min(end, to)));
    }
    begin = end;
  }
  return out;
}

/** Per-kanji-run ruby of a word; kana runs are written bare. */
export function rubySplit(surface: string, reading: string): RubyPiece[] {
  const runs = runsOf(surface);
  if (reading === '' || !runs.some((run) => run.han)) return [{ base: surface }];
  const whole = [{ base: surface, rt: reading }];
  if (runs.length === 1) return whole;
  const aligned = matchRuns(runs, reading);
  if (aligned === null) return whole;
  return aligned.map((run) => (run.han ? { base: run.text, rt: run.rt } : { base: run.text }));
}
