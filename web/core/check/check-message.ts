// The texts a check shows when it ends.
import type { CheckResult } from './check-types';
import { isUnsure } from './decision-sources';
import { timeLeftPart } from '../base/common-texts';

export const checkTexts = {
  progress: '読みを確かめています…',
  empty: '原稿が空です',
  noSampleResult: '見本に確かめた結果がありません',
  sampleChecked:
    '見本の確かめた結果です（サーバにも AI にも送っていません）。色の付いた語を押すと読みの候補が出ます。「合成する」で聞けます',
  degraded: '・一部は解析器のまま',
  textChanged: '確かめている間に原稿が変わったので、結果を捨てました。もう一度「読みを確かめる」を押してください',
  engineMissed: '・VOICEVOX と読み合わせられませんでした（VOICEVOX が動いているか確かめてください）',
} as const;

/** The check's line while its chunks go out: how many are answered and, once known, the time left. */
export function chunkProgressText(done: number, total: number, leftMs: number | null): string {
  return `${checkTexts.progress} ${done} / ${total}${leftMs === null ? '' : timeLeftPart(leftMs)}`;
}

/** The second reader's line, still the check's: how many words the voice engine has read. */
export const secondProgressText = (done: number, total: number) => `${checkTexts.progress} VOICEVOX と読み合わせ ${done} / ${total} 語`;

export const warningsPart = (count: number) => `・注意 ${count} 件`;
export const suspectsFastPart = (count: number) =>
  `・VOICEVOX と読みが違う語 ${count}（fast なので AI には問うていません。橙の点線の語）`;
export const suspectsAskedPart = (count: number) => `・VOICEVOX と読みが違う語 ${count}（両方の読みを候補にして AI に問いました）`;
export const droppedPart = (count: number) => `・あなたの辞書の ${count} 語は送れませんでした（1 回 500 語まで。上の辞書が先）`;

/** What the second reader did in this check, when it ran. */
export interface SecondReaderRun {
  engineOk: boolean;
  suspects: number;
  fast: boolean;
}

export interface CheckNotes {
  /** The cost part of the final pass's answers (may be empty). */
  cost: string;
  /** The own-key note of this check (empty when no own-key pass ran). */
  ownAi: string;
  /** Service road: the second reader's pass of this check, or null. */
  second: SecondReaderRun | null;
  /** Service road: the dictionary words that did not fit the request. */
  dropped: number;
  /** Local road: the parts the local analysis adds. */
  local: readonly string[];
}

/** The parts after the counts, in the order the message gives them. */
export function noteParts(result: Pick<CheckResult, 'degraded' | 'warnings'>, notes: CheckNotes): string[] {
  const parts: string[] = [];
  if (result.degraded) parts.push(checkTexts.degraded);
  if (result.warnings.length > 0) parts.push(warningsPart(result.warnings.length));
  parts.push(notes.cost, notes.ownAi);
  const { second } = notes;
  if (second !== null) {
    if (!second.engineOk) parts.push(checkTexts.engineMissed);
    else if (second.suspects > 0) parts.push(second.fast ? suspectsFastPart(second.suspects) : suspectsAskedPart(second.suspects));
  }
  if (notes.dropped > 0) parts.push(droppedPart(notes.dropped));
  parts.push(...notes.local);
  return parts.filter((part) => part !== '');
}

/** "確かめました（…）" with the decided and unsure counts and the notes that apply. */
export function checkedMessage(result: Pick<CheckResult, 'decisions' | 'degraded' | 'warnings'>, notes: CheckNotes): string {
  const unsure = result.decisions.filter(isUnsure).length;
  return `確かめました（読みを決めた語 ${result.decisions.length}、自信の無い語 ${unsure}${noteParts(result, notes).join('')}）`;
}
