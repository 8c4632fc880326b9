// Per-chapter synthesis: each chapter is synthesized, written to the chapter folder at once and
// dropped from memory; a chapter whose text or voice settings changed since it was written is
// made again; the written chapters can be joined into one "全体.wav" with whole subtitles.
import type { BridgeTable } from '../core/base/bridge-types';
import type { SpeechContext } from './context';
import type { ChoiceOptions, Choice } from '../shell/dialogs';
import type { KeyStore } from '../core/base/preferences';
import type { AnalysisToken, NormalizeClient, NormalizeOptions, NormalizeResponse } from '../core/check/check-types';
import { normalizeText } from '../core/check/chunked-check';
import { minutesLeftPart } from '../core/base/common-texts';
import { mergePinned } from '../core/check/fix-lists';
import { splitForSpeech } from '../core/check/split-text';
import { parseSubtitles, offsetCues, subtitleText, swapExtension, type SubtitleCue } from '../core/docs/subtitle-files';
import { parseChaptersCsv, chapterFileName, chapterKey, chaptersToCsv, chaptersToTxt, findChapters, spansInChapter, withStarts, type Chapter } from '../core/speech/chapters';
import { checkAndSynthesize } from './check-and-synthesize';
import { readSubtitleChoice, subtitleFile } from '../core/speech/line-files';
import { lineSpeakers, scriptLines } from '../core/speech/script-format';
import { SynthesisStopped, synthesize, type SynthEngine } from '../core/speech/synthesize';
import { noSpeakerText, speedScaleOf } from './synth-flow';
import type { LineTiming } from '../core/speech/line-timing';
import { wavSeconds } from '../core/speech/wav';

export type ChapterState = 'todo' | 'done' | 'changed';
export const chapterStateLabels: Readonly<Record<ChapterState, string>> = { todo: 'まだ', done: '書き出した', changed: '書き出した後に変わった' };
export const chapterSubtitlesKey = 'sorumika.chapterSubtitles';

export const chapterTexts = {
  running: '章を合成しています…',
  joining: '1 本にまとめています…',
  nothingToMake: '合成する章はありません（全部の章を書き出してあり、変わっていません）',
  noSpeaker: noSpeakerText,
  changedDuring: '合成の途中で原稿が変わったので止めました（書き出した章はそのままです）',
  noFolder: '書き出し先のフォルダを選び直してください',
  notAllDone: 'まだの章か、変わった章があります（先に合成してください）',
  askFolder: '前に書き出した章があります。前の書き出し先のフォルダを選び直しますか？\n\n「新しく作る」なら、全部の章を新しいフォルダに書き出し直します。',
} as const;

const joinedWav = '全体.wav';
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });

export interface ChapterRunDeps {
  state: Pick<SpeechContext['state'], 'text' | 'fixes' | 'pinned' | 'checked' | 'chapters' | 'script' | 'unitAudio' | 'dicts' | 'enabled' | 'chapterDir'>;
  bridge: Pick<BridgeTable, 'chaptersNewFolder' | 'chaptersOpenFolder' | 'chaptersWrite' | 'chaptersRead' | 'chaptersConcat'>;
  seams: Pick<SpeechContext['seams'], 'check' | 'costs' | 'speech' | 'docs'>;
  engine: SynthEngine;
  service: NormalizeClient;
  store: KeyStore;
  /** The toolbar's values as the chapter key and the synthesis read them. */
  toolbar(): { speaker: string; speed: string; mode: string; dictionary: string; depth: string; domain: string };
  isLocal(): boolean;
  /** The local road's kana text of the whole analysed text. */
  localKana(analysed: string, tokens: readonly AnalysisToken[]): string;
  choiceDialog(text: string, options: ChoiceOptions): Promise<Choice>;
  showProgress(text: string): void;
  showMessage(text: string): void;
  showAlerts(warnings: readonly string[]): void;
  setStopVisible(visible: boolean): void;
  render(): void;
}

export function linesBefore(text: string, offset: number): number {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0 && i < offset; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

const highestIndex = (chapters: readonly Chapter[]): number => chapters.reduce((most, c) => Math.max(most, c.index), 0);

export function fileOf(chapter: Chapter, chapters: readonly Chapter[]): string {
  return chapterFileName(chapter.index, highestIndex(chapters), chapter.title);
}

/** Minutes left: the time so far per finished code unit, times the units still to make. */
export function minutesLeft(elapsedMs: number, finishedUnits: number, remainingUnits: number): number {
  return Math.ceil(((elapsedMs / finishedUnits) * remainingUnits) / 60_000);
}

export function chapterSubtitlesOn(store: KeyStore): boolean {
  return store.get(chapterSubtitlesKey) !== '0';
}

export function createChapterRun(deps: ChapterRunDeps) {
  const { state, bridge, seams } = deps;
  let stopRequested = false;
  // The dictionary entries of the text, found once per text rather than once per chapter.
  let entriesFor: { text: string; dicts: unknown; enabled: unknown; entries: unknown[] } | null = null;
  const textEntries = (analysed: string): unknown[] => {
    if (entriesFor?.text !== analysed || entriesFor.dicts !== state.dicts || entriesFor.enabled !== state.enabled) {
      entriesFor = { text: analysed, dicts: state.dicts, enabled: state.enabled, entries: seams.check.textEntries().entries };
    }
    return entriesFor.entries;
  };

  function keyOf(chapter: Chapter, analysed: string): string {
    const bar = deps.toolbar();
    return chapterKey(
      chapter,
      analysed,
      {
        fixes: mergePinned(state.pinned, state.fixes),
        entries: textEntries(analysed),
        speaker: bar.speaker,
        speed: bar.speed,
        script: state.script,
        chapters: state.chapters,
        dictionary: bar.dictionary,
        mode: bar.mode,
        depth: bar.depth,
        domain: bar.domain,
      },
      () => lineSpeakers(scriptLines(state.text), state.script.unnamed),
    );
  }

  function chapterStatus(chapter: Chapter, chapters: readonly Chapter[], analysed: string): ChapterState {
    const record = state.chapters.done.find((d) => d.file === fileOf(chapter, chapters));
    if (!record) return 'todo';
    return record.key === keyOf(chapter, analysed) ? 'done' : 'changed';
  }

  async function openChapterFolder(): Promise<boolean> {
    const existing = await bridge.chaptersOpenFolder();
    if (existing === null) return false;
    const { rows } = parseChaptersCsv(existing.csv);
    const written = new Set(existing.files.filter((f) => f.size > 44).map((f) => f.name));
    state.chapters.done = rows.filter((r) => written.has(r.file)).map((r) => ({ key: r.key, file: r.file, seconds: r.seconds }));
    state.chapterDir = existing.folder;
    deps.render();
    return true;
  }

  async function ensureChapterFolder(): Promise<boolean> {
    if (state.chapterDir !== null) return true;
    if (state.chapters.done.length > 0) {
      const choice = await deps.choiceDialog(chapterTexts.askFolder, {
        title: '書き出し先',
        ok: '前のフォルダを選ぶ',
        alt: '新しく作る',
        cancel: 'やめる',
      });
      if (choice === 'cancel') return false;
      if (choice === 'ok') return openChapterFolder();
      state.chapters.done = [];
    }
    const folder = await bridge.chaptersNewFolder(`${seams.docs.baseName()}_章`);
    if (folder === null) return false;
    state.chapterDir = folder;
    return true;
  }

  async function synthChapter(chapter: Chapter, onProgress: (done: number, total: number) => void) {
    const analysed = seams.check.analysedText();
    const span = analysed.slice(chapter.begin, chapter.end);
    const firstLine = linesBefore(state.text, chapter.begin);
    const bar = deps.toolbar();
    const script = state.script.on ? seams.speech.scriptSynthOptions().opts : {};
    const scriptVoice = script.voiceOf;
    const { gaps, read_headings: readHeadings } = state.chapters;
    const base = {
      engine: deps.engine,
      speaker: Number(bar.speaker),
      query: { speedScale: speedScaleOf(bar.speed) },
      ...(scriptVoice ? { voiceOf: (line: number) => scriptVoice(line + firstLine) } : {}),
      ...(script.gaps ? { gaps: script.gaps } : {}),
      pauseAfter: (line: number) => (line === 0 && chapter.title !== null && readHeadings ? gaps.heading : 0),
      tail: gaps.end,
      cache: state.unitAudio,
      shouldStop: () => stopRequested,
      onProgress,
    };
    const key = keyOf(chapter, analysed);
    let wav: Uint8Array;
    let lines: LineTiming[];
    if (deps.isLocal()) {
      const tokens = (state.checked ?? (await seams.check.runCheck())).tokens;
      // A chapter ends with the line break before the next heading: that break starts no line of its own.
      const count = (span.endsWith('\n') ? span.slice(0, -1) : span).split('\n').length;
      const kana = deps.localKana(analysed, tokens).split('\n').slice(firstLine, firstLine + count).join('\n');
      ({ wav, lines } = await synthesize(kana, base, { splitForSpeech }));
    } else {
      const fixes = spansInChapter(chapter, mergePinned(state.pinned, state.fixes));
      const options = { ...seams.check.requestOptions(bar.mode as NormalizeOptions['mode']) };
      const result = await checkAndSynthesize(span, { ...base, sorumika: deps.service, options, fixes }, { normalizeText, splitForSpeech });
      await seams.costs.recordServiceCost(result.chunks.map((c) => c.response as NormalizeResponse), 'synth');
      deps.showAlerts(result.warnings);
      ({ wav, lines } = result);
    }
    return { wav, lines, key, firstLine };
  }

  async function writeChapterIndex(chapters: readonly Chapter[]): Promise<void> {
    const titles = new Map(chapters.map((c) => [fileOf(c, chapters), c.title]));
    // Records of files left under an old name stay in chapters.csv (a heading renamed back
    // finds its file again), but they are not in the joined audio: they take no time there
    // and chapters.txt, the chapter list of the joined audio, leaves them out.
    const joined = (row: { file: string }) => titles.has(row.file);
    const rows = withStarts(
      state.chapters.done.map((d) => ({
        index: Number(d.file.slice(0, d.file.indexOf('_'))),
        title: titles.has(d.file) ? (titles.get(d.file) ?? null) : d.file.replace(/^[0-9]+_/, '').replace(/\.wav$/, ''),
        file: d.file,
        seconds: d.seconds,
        key: d.key,
      })),
      joined,
    );
    await bridge.chaptersWrite('chapters.csv', encoder.encode(chaptersToCsv(rows)));
    await bridge.chaptersWrite('chapters.txt', encoder.encode(chaptersToTxt(rows.filter(joined))));
  }

  /** One guarded run over the given chapters; failures are left to the busy guard. */
  async function synthChapters(toMake: readonly Chapter[]): Promise<void> {
    const chapters = findChapters(state.text);
    if (toMake.length === 0) {
      deps.showMessage(chapterTexts.nothingToMake);
      return;
    }
    if (deps.toolbar().speaker === '') throw new Error(chapterTexts.noSpeaker);
    if (!(await seams.costs.confirmEstimate(mergePinned(state.pinned, state.fixes)))) return;
    if (!(await ensureChapterFolder())) {
      deps.showMessage('');
      return;
    }
    seams.speech.dropAudio();
    stopRequested = false;
    deps.setStopVisible(true);
    const text = state.text;
    const total = toMake.reduce((n, c) => n + (c.end - c.begin), 0);
    const started = Date.now();
    const before = new Set(state.chapters.done.map((d) => d.file));
    let written = 0;
    let finished = 0;
    let changed = false;
    try {
      for (const [i, chapter] of toMake.entries()) {
        const made = await synthChapter(chapter, (done, units) => {
          let progress = `章 ${i + 1}/${toMake.length}・合成 ${done}/${units}`;
          if (written > 0) progress += minutesLeftPart(minutesLeft(Date.now() - started, finished, total - finished));
          deps.showProgress(progress);
        });
        if (state.text !== text) {
          changed = true;
          break;
        }
        const file = fileOf(chapter, chapters);
        await bridge.chaptersWrite(file, made.wav);
        if (chapterSubtitlesOn(deps.store)) {
          const choice = readSubtitleChoice(deps.store, state.script.on);
          const shifted = made.lines.map((t) => ({ ...t, line: t.line + made.firstLine }));
          const subtitles = subtitleFile(shifted, choice, {
            text: state.text,
            script: state.script.on ? { lines: scriptLines(state.text), unnamed: state.script.unnamed } : null,
            checked: state.checked,
            fixes: state.fixes,
          });
          await bridge.chaptersWrite(swapExtension(file, choice.format), encoder.encode(subtitles));
        }
        state.chapters.done = [...state.chapters.done.filter((d) => d.file !== file), { key: made.key, file, seconds: wavSeconds(made.wav) }];
        await writeChapterIndex(chapters);
        state.unitAudio.clear(); // no audio of this chapter stays in memory
        written++;
        finished += chapter.end - chapter.begin;
        deps.render();
        if (stopRequested) break;
      }
    } catch (failure) {
      if (!(failure instanceof SynthesisStopped)) throw failure;
    } finally {
      deps.setStopVisible(false);
      deps.showProgress('');
      deps.render();
    }
    if (changed) {
      deps.showMessage(chapterTexts.changedDuring);
      return;
    }
    const current = new Set(chapters.map((c) => fileOf(c, chapters)));
    const left = [...before].filter((file) => !current.has(file));
    const note = left.length > 0 ? `・前の名前のファイル ${left.length} 個（${left.slice(0, 3).join('・')}）はフォルダに残しています` : '';
    deps.showMessage(
      stopRequested
        ? `止めました（${written} 章を書き出しました。次は続きの章から合成します）${note}`
        : `${written} 章を書き出しました（${state.chapterDir ?? ''}）${note}`,
    );
  }

  async function writeWholeSubtitles(names: readonly string[]): Promise<string> {
    const format = readSubtitleChoice(deps.store, state.script.on).format;
    const parts: { start: number; cues: SubtitleCue[] }[] = [];
    const missing: string[] = [];
    let start = 0;
    for (const name of names) {
      const subtitleName = swapExtension(name, format);
      try {
        parts.push({ start, cues: parseSubtitles(decoder.decode(await bridge.chaptersRead(subtitleName))) });
      } catch {
        missing.push(subtitleName);
      }
      start += state.chapters.done.find((d) => d.file === name)?.seconds ?? 0;
    }
    if (missing.length > 0) {
      return `。字幕の無い章があるので 全体.${format} は書きませんでした（${missing.slice(0, 3).join('・')}。その章を合成し直すと書けます）`;
    }
    await bridge.chaptersWrite(`全体.${format}`, encoder.encode(subtitleText(offsetCues(parts), format)));
    return `・字幕 全体.${format}`;
  }

  async function joinChapters(): Promise<void> {
    if (state.chapterDir === null) throw new Error(chapterTexts.noFolder);
    const chapters = findChapters(state.text);
    const analysed = seams.check.analysedText();
    if (chapters.some((c) => chapterStatus(c, chapters, analysed) !== 'done')) throw new Error(chapterTexts.notAllDone);
    const names = [...chapters].sort((a, b) => a.index - b.index).map((c) => fileOf(c, chapters));
    await bridge.chaptersConcat(names);
    let message = `1 本にまとめました（${state.chapterDir} の ${joinedWav}）`;
    if (chapterSubtitlesOn(deps.store)) message += await writeWholeSubtitles(names);
    deps.showMessage(message);
  }

  return {
    chapterStatus,
    keyOf,
    openChapterFolder,
    ensureChapterFolder,
    synthChapter,
    synthChapters,
    writeChapterIndex,
    joinChapters,
    writeWholeSubtitles,
    requestStop: () => {
      stopRequested = true;
    },
  };
}

export type ChapterRun = ReturnType<typeof createChapterRun>;
