// The texts of the picked-word panel, and the choices behind them that need no document.
import type { ReadingDecision, ReadingSite, Span, Suspect } from './check-types';
import type { WordDict } from '../base/bridge-types';
import { displaySource, isUnsure } from './decision-sources';
import { ownOpenAiName, sourceLabels, userDictsName } from '../base/labels';
import { enabledDicts, findEntry } from '../dict/dict-lookup';

export const noPickHint = '「読み（確認）」で語をクリックすると、候補が出ます。';
export const sentenceHint = '読みを聞けるのは 16 字までです。長い所は、文として AI に校閲させられます。';
export const sentenceButtonText = 'この文を AI に校閲させる';
export const wordButtonText = 'この語を含む文を AI に校閲させる';
export const proofSentenceTitle =
  'その文に前後 1 文ずつを足して AI に送り、その文の中の読みだけを直します（送る前に見積もります）';
export const builtinHint = 'この語は SoruMika の辞書の語です。読みは上の「この読みにする」で直してください。';
export const customPlaceholder = 'ほかの読み（ひらがな）';
/** Zel chose by a small margin. */
export const unsureNote = '・自信が無い';
export const applyReadingText = 'この読みにする';
export const notHiraganaText = '読みはひらがなで入れてください';
export const reportNotHiraganaText = '正しい読みをひらがなで選ぶか入れてください';
export const unfixBusyText = '固定を外して確かめ直しています…';
export const reportBusyText = '報告しています…';
export const removedBackText = '直しを外しました（確かめたときの読みに戻しました）';
export const removedLaterText = '直しを外しました（「読みを確かめる」で直す前の読みになります）';

/** The longest selection that is still a range pick; a longer one is a sentence. */
export const rangePickMax = 16;
const sentenceShown = 200;

/** 1 plus the number of line feeds before the offset. */
export function lineOf(text: string, offset: number): number {
  let line = 1;
  for (let at = text.indexOf('\n'); at >= 0 && at < offset; at = text.indexOf('\n', at + 1)) line++;
  return line;
}

export function sentenceHeading(line: number, length: number): string {
  return `選んだ文（${line} 行目・${length} 字）`;
}

export function sentenceExcerpt(sentence: string): string {
  return sentence.length > sentenceShown ? sentence.slice(0, sentenceShown) + '…' : sentence;
}

export function wordHeading(surface: string, line: number): string {
  return `${surface}（${line} 行目）`;
}

/** The first "AI" names the user's own OpenAI when an own key is stored. */
export function proofButtonText(text: string, ownKey: boolean): string {
  return ownKey ? text.replace('AI', ownOpenAiName) : text;
}

/** The current-reading line of a plain word (the analyzer's reading, maybe none). */
export function plainReadingLine(reading: string): string {
  if (reading === '') {
    return 'いまの読み: なし（解析器の辞書に無い未知語です。VOICEVOX が自分の辞書で読むので、誤読しやすい語です。正しい読みを入れて「この読みで覚える」と確実です）';
  }
  return `いまの読み: ${reading}（解析器。AI には問うていません）`;
}

/** The current-reading line of a decision. */
export function decisionReadingLine(d: ReadingDecision, fromRuby: boolean, note: string): string {
  if (fromRuby) return `いまの読み: ${d.reading}（原稿のルビ。書いた人の読み）`;
  const unsure = isUnsure(d) ? unsureNote : '';
  return `いまの読み: ${d.reading}（${sourceLabels[displaySource(d)]}${note}${unsure}）`;
}

export function suspectNoteText(suspect: Suspect): string {
  return (
    `VOICEVOX は「${suspect.surface}」を ${suspect.voicevox.join('／')} と読みます（解析器は ${suspect.tokenizer}）。` +
    'fast なので AI には問うていません。正しい読みを覚えさせるか、段階を standard 以上にして確かめ直してください。'
  );
}

export function fixedNoteText(dictionary: string, reading: string): string {
  return (
    `この語は、あなたの辞書（${dictionary}）で「${reading}」に固定しています。どの原稿でもこの読みになります。` +
    '下でほかの読みを選ぶと、この原稿のこの所だけが直ります。文脈で読み分けさせるには、固定を外してください。'
  );
}

export function unfixedText(dictionary: string, surface: string, reading: string): string {
  return `固定を外しました（${dictionary}から ${surface} を消しました。いまの読み: ${reading}）`;
}

export function appliedText(surface: string, reading: string): string {
  return `直しました（${surface} → ${reading}）。音声は次の「合成する」で直ります`;
}

export function reportedText(knownSite: boolean): string {
  return `報告しました（${knownSite ? '辞書の語' : '辞書に無い語'}）`;
}

/** The label of a candidate: a space, the reading and its probability to two decimals. */
export function candidateLabel(reading: string, probabilities: Record<string, number> | null): string {
  const p = probabilities?.[reading];
  return ` ${reading}` + (typeof p === 'number' ? `（${p.toFixed(2)}）` : '');
}

/** The readings offered for a decision: its site's candidates, then its own reading. */
export function offeredReadings(d: ReadingDecision, site: ReadingSite | undefined): string[] {
  return [...new Set([...(site?.candidates.map((c) => c.reading) ?? []), d.reading])];
}

/** True for a decision that the user's dictionary gave. */
export function fromUserDict(d: Pick<ReadingDecision, 'source' | 'entry_id'>): boolean {
  return d.source === 'user_fixed' || d.entry_id.startsWith('u_');
}

const sameSpan = (a: Span, b: Span) => a.begin === b.begin && a.end === b.end;

/** What the reading line adds after a decision's label. */
export function decisionNote(
  d: ReadingDecision,
  suspects: readonly Suspect[],
  dicts: readonly WordDict[],
  enabled: readonly string[],
): string {
  const suspect = suspects.find((s) => sameSpan(s, d));
  const inDicts = enabledDicts(dicts, enabled);
  if (suspect && !inDicts.some((dict) => dict.entries.some((e) => e.surface === d.surface))) {
    return `・VOICEVOX（${suspect.voicevox.join('／')}）と解析器（${suspect.tokenizer}）で読みが違うので、両方を候補にして AI に問いました`;
  }
  if (d.entry_id.startsWith('c_')) {
    let part = userDictsName;
    for (const dict of inDicts) {
      const entry = dict.entries.find((e) => e.surface !== d.surface && e.surface !== '' && d.surface.includes(e.surface));
      if (entry) {
        const readings = entry.fixed ?? entry.candidates?.join('・') ?? '';
        part = `あなたの辞書（${dict.name}の ${entry.surface} → ${readings}）`;
        break;
      }
    }
    return `・${part}と解析器（${d.tokenizer_reading}）で読みが違うので、AI に問いました`;
  }
  if (d.source !== 'user_fixed' && !d.entry_id.startsWith('u_')) return '';
  const found = findEntry(dicts, enabled, d.surface);
  if (!found) return '';
  return `・${found.dict.name}の${found.entry.fixed !== undefined ? '固定の読み' : '候補'}`;
}
