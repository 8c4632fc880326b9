// The texts of the dictionary page, the picker and the learn panel. Names and words go into them
// as plain text; the sections set them with textContent.
import type { UserEntry } from './dict-types';

export const maxDicts = 50;
export const tooManyDictsText = '辞書は 50 個までです';

export const createdText = (name: string) =>
  `辞書を作りました（${name}）。原稿で使うには、ツールバーの「あなたの辞書」で選んでください`;
export const renamedText = (name: string) => `名前を変えました（${name}）`;
export const removedDictText = (name: string) => `辞書を消しました（${name}）`;
/** After a word was removed from a dictionary, on the page and from the learn panel. */
export const removedWordText = (dict: string, surface: string) => `${dict}から消しました（${surface}）`;
export const wordCountText = (n: number) => `${n} 語`;
export const wordsTitle = (name: string) => `${name} の語`;
export const newDictOption = '新しい辞書にする';
export const importToOption = (name: string) => `${name} に足す`;
export const pickerLabel = (name: string, n: number) => ` ${name}（${n} 語）`;
export const pickerChangedText = '使う辞書を変えました。「読みを確かめる」で効きます';

export const exportedText = (file: string) => `書き出しました（${file}）`;
export const wrongFileText = '読み込めるのは CSV（.csv）か JSON（.json）です';
export const noTargetText = '読み込む先の辞書がありません';
export const importCancelledText = '読み込みをやめました（辞書は変えていません）';

export const learnHeading = 'あなたの辞書（どの原稿にも効く）';
export const notLearntText = 'まだ覚えていません';
export const learntText = (dict: string, label: string) => `覚えています（${dict}）: ${label}`;
export const tooLongText = '16 字を超える語は覚えられません';
export const maxLearnUnits = 16;
export const lookingUpText = '読みの候補を調べています…';
export const fewCandidatesText =
  'この語は読みの候補が 1 つ以下です。正しい読みを入れて「この読みで覚える」を押してください';
export const addingText = (name: string) => `${name}に足して、確かめ直しています…`;
export const addedText = (name: string, surface: string, reading: string, candidates: readonly string[]) =>
  `${name}に足して確かめ直しました（${surface} → ${reading}。候補 ${candidates.join('・')}）`;
export const learnFixedText = 'この読みで覚える';
export const learningText = '覚えています…';
export const badReadingText = '読みはひらがな（32 字まで）で入れてください';
export const learnCancelledText = '覚えるのをやめました';
/** A dictionary change stored, and its check stopped at the sign-in or the estimate. */
export const recheckStoppedText =
  '辞書は保存しました。原稿の確かめ直しはやめました（何も送っていません）。「読みを確かめる」で確かめ直せます';
export const forgettingText = '消しています…';

/** The question whether a word may be fixed, when the service knows several readings of it. */
export function fixedOrCandidatesQuestion(
  surface: string,
  reading: string,
  readings: readonly string[],
  candidates: readonly string[],
): string {
  return [
    `「${surface}」は、文によって読みが変わる語です（読みの表: ${readings.join('・')}）。`,
    '',
    `固定すると、どの原稿のどの文でも、いつも「${reading}」と読みます。`,
    `候補として覚えると、文ごとに AI が ${candidates.join('・')} から選びます（standard 以上の段階。fast では解析器の読み）。`,
  ].join('\n');
}

export const fixedOrCandidatesChoice = {
  title: '固定してよい語か確かめます',
  ok: '候補として覚える（おすすめ）',
  alt: 'それでも固定する',
  cancel: 'やめる',
} as const;

export const importConflictChoice = {
  title: '辞書の読み込み',
  ok: '今の読みのまま',
  alt: '読み込む読みで置き換える',
  cancel: 'やめる',
} as const;

/** The entry's readings as the page lists them after its surface. */
export type EntryLabel = (entry: UserEntry) => string;
