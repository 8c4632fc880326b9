// The second reader: the voice engine reads the words nobody decided, and a word it reads
// differently from the analyzer becomes a suspect. Every probe's answer is kept for the page's
// lifetime, so a second check of the same manuscript asks the engine nothing.
import type { AnalysisToken, Span, Suspect } from '../check/check-types';
import { overlapsAnyOf } from '../check/fix-lists';
import { hasKanji, soundKey, toHiragana, toKatakana, vowelOf } from '../check/kana';
import { forEachInSlices, wholeClock, type SliceClock } from '../base/slices';

/** Probe text to the engine's katakana reading, or null when it gave no moras. */
export type HeardCache = Map<string, string | null>;

export interface SecondReaderEngine {
  accentPhrases(text: string, speaker: number): Promise<unknown[]>;
}

export interface SecondReadingRun {
  engine: SecondReaderEngine;
  speaker: number;
  heard: HeardCache;
  /** Ends the slices of the comparisons (answers from the cache come without a pause). */
  clock?: SliceClock;
  /** Called with the words compared so far and the words to compare. */
  progress?: (done: number, total: number) => void;
}

export interface UndecidedWord extends Span {
  reading: string;
}

const hiraganaReading = /^[\u3041-\u3096ー]+$/u;
const kanjiLike = /^[\p{Script=Han}々〆ヵヶ]$/u;
const maxVariants = 4;

function endsWithKanji(text: string): boolean {
  const last = [...text.slice(-2)].pop() ?? '';
  return kanjiLike.test(last);
}

function beginsWithKanji(text: string): boolean {
  const first = String.fromCodePoint(text.codePointAt(0) ?? 0);
  return kanjiLike.test(first);
}

/** Runs of adjacent kanji tokens with hiragana readings that no taken span touches. */
export function undecidedWords(tokens: readonly AnalysisToken[], taken: readonly Span[]): UndecidedWord[] {
  const { words, step } = undecidedRuns(tokens, taken);
  for (let i = 0; i < tokens.length; i++) step(i);
  return words;
}

/** `undecidedWords` in slices that give the thread back. */
async function undecidedWordsInSlices(tokens: readonly AnalysisToken[], taken: readonly Span[], clock: SliceClock): Promise<UndecidedWord[]> {
  const { words, step } = undecidedRuns(tokens, taken);
  await forEachInSlices(tokens.length, step, clock);
  return words;
}

/** The words found so far and the step that takes the token at an index (in order). */
function undecidedRuns(tokens: readonly AnalysisToken[], taken: readonly Span[]): { words: UndecidedWord[]; step(index: number): void } {
  const isTaken = overlapsAnyOf(taken);
  const words: UndecidedWord[] = [];
  let run: UndecidedWord | null = null;
  let previous: AnalysisToken | null = null;
  const step = (index: number) => {
    const token = tokens[index]!;
    const eligible = hasKanji(token.surface) && hiraganaReading.test(token.reading) && !isTaken(token);
    if (!eligible) {
      run = null;
    } else if (run && previous && run.end === token.begin && endsWithKanji(previous.surface) && beginsWithKanji(token.surface)) {
      run.end = token.end;
      run.reading += token.reading;
    } else {
      run = { begin: token.begin, end: token.end, reading: token.reading };
      words.push(run);
    }
    previous = token;
  };
  return { words, step };
}

function isContextKana(character: string | undefined): boolean {
  if (character === undefined || character === 'は' || character === 'へ') return false;
  const code = character.charCodeAt(0);
  return code >= 0x3041 && code <= 0x3096;
}

/** Up to three hiragana on each side of a word, stopping at は and へ. */
export function kanaContext(text: string, begin: number, end: number): { left: string; right: string } {
  let from = begin;
  while (begin - from < 3 && isContextKana(text[from - 1])) from--;
  let to = end;
  while (to - end < 3 && isContextKana(text[to])) to++;
  return { left: text.slice(from, begin), right: text.slice(end, to) };
}

/** The katakana of every mora of every accent phrase, in order. */
export function moraText(phrases: readonly unknown[]): string {
  let text = '';
  for (const phrase of phrases) {
    const moras = (phrase as { moras?: unknown } | null)?.moras;
    if (!Array.isArray(moras)) continue;
    for (const mora of moras) {
      const moraText = (mora as { text?: unknown } | null)?.text;
      if (typeof moraText === 'string') text += moraText;
    }
  }
  return text;
}

const longVowelSpellings: Record<string, string[]> = { a: ['ア'], i: ['イ'], u: ['ウ'], e: ['イ', 'エ'], o: ['ウ', 'オ'] };

/** The kana spellings an engine reading with ー may stand for, at most four, as hiragana. */
export function longVowelVariants(katakana: string): string[] {
  let variants = [''];
  for (const character of katakana) {
    if (character !== 'ー') {
      variants = variants.map((variant) => variant + character);
      continue;
    }
    variants = variants
      .flatMap((variant) => {
        const last = [...variant].pop() ?? '';
        const vowel = vowelOf(last);
        return (vowel === null ? ['ー'] : (longVowelSpellings[vowel] as string[])).map((kana) => variant + kana);
      })
      .slice(0, maxVariants);
  }
  const spelled = [...new Set(variants.map(toHiragana))];
  return spelled.filter((variant) => hiraganaReading.test(variant));
}

/** Words the engine reads differently from the analyzer; a failing engine never fails the check. */
export async function secondReading(
  text: string,
  tokens: readonly AnalysisToken[],
  taken: readonly Span[],
  run: SecondReadingRun,
): Promise<{ found: Suspect[]; engineOk: boolean }> {
  let engineOk = true;
  const probe = async (probeText: string): Promise<string | null> => {
    if (run.heard.has(probeText)) return run.heard.get(probeText) ?? null;
    if (!engineOk) return null;
    try {
      const heard = moraText(await run.engine.accentPhrases(probeText, run.speaker));
      run.heard.set(probeText, heard === '' ? null : heard);
      return heard === '' ? null : heard;
    } catch {
      engineOk = false;
      return null;
    }
  };

  const clock = run.clock ?? wholeClock;
  const found: Suspect[] = [];
  const words = await undecidedWordsInSlices(tokens, taken, clock);
  for (const [done, word] of words.entries()) {
    run.progress?.(done, words.length);
    if (clock.due()) await clock.pause();
    const surface = text.slice(word.begin, word.end);
    const { left, right } = kanaContext(text, word.begin, word.end);
    const heard = await probe(left + surface + right);
    if (heard === null) continue;
    if (soundKey(heard) === soundKey(left + word.reading + right)) continue;

    const leftKana = toKatakana(left);
    const rightKana = toKatakana(right);
    let alone: string | null;
    if (heard.startsWith(leftKana) && heard.endsWith(rightKana) && heard.length > leftKana.length + rightKana.length) {
      alone = heard.slice(leftKana.length, heard.length - rightKana.length);
    } else if (left === '' && right === '') {
      alone = heard;
    } else {
      alone = await probe(surface);
    }
    const voicevox = alone === null ? [] : longVowelVariants(alone).filter((reading) => reading !== word.reading);
    found.push({ begin: word.begin, end: word.end, surface, tokenizer: word.reading, voicevox });
  }
  run.progress?.(words.length, words.length);
  return { found, engineOk };
}
