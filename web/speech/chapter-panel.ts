// The chapter panel: the chapters of the manuscript with their state, the per-chapter synthesis
// controls and settings, listening to a written chapter and jumping to a chapter in the text.
import type { SpeechContext } from './context';
import { findChapters, longChapterChars, type Chapter } from '../core/speech/chapters';
import { chapterStateLabels, chapterSubtitlesKey, chapterTexts, chapterSubtitlesOn, fileOf, linesBefore, type ChapterRun } from './chapter-run';
import { defaultChapterGaps } from '../core/speech/chapter-settings';

const titleWarnUnits = 40;
/** A manuscript with more chapters than this shows its panel closed: the text comes first. */
export const openPanelChapters = 6;
const refreshWaitMs = 300;
const stoppingText = '今の合成の単位が終わったら止めます';
const folderLine = (dir: string) => `書き出し先: ${dir}`;

/** A gap input's value: a finite number clamped to 0–10 (empty reads 0), else the default. */
export function gapValue(typed: string, fallback: number): number {
  const value = typed.trim() === '' ? 0 : Number(typed);
  return Number.isFinite(value) ? Math.min(10, Math.max(0, value)) : fallback;
}

export function createChapterPanel(ctx: SpeechContext, run: ChapterRun) {
  const { el, state, doc } = ctx;
  let refreshTimer: ReturnType<typeof setTimeout> | null = null;

  const titleOf = (chapter: Chapter): string => chapter.title ?? 'はじめ';

  function renderChapters(): void {
    const chapters = findChapters(state.text);
    const appearing = el.chapterPanel.hidden && chapters.length > 0;
    el.chapterPanel.hidden = chapters.length === 0;
    if (chapters.length === 0) return;
    // Decided when the panel appears for a manuscript; after that the user's choice stands.
    if (appearing) el.chapterPanel.open = chapters.length <= openPanelChapters;
    const analysed = ctx.seams.check.analysedText();
    const states = chapters.map((c) => run.chapterStatus(c, chapters, analysed));
    const done = states.filter((s) => s === 'done').length;
    el.chapterCount.textContent = String(chapters.length);
    el.chapterState.textContent = `・書き出した ${done}/${chapters.length}`;
    el.chapterFolder.textContent = state.chapterDir === null ? '書き出し先: まだ選んでいません' : folderLine(state.chapterDir);
    el.readHeadings.checked = state.chapters.read_headings;
    el.chapterSubtitles.checked = chapterSubtitlesOn(ctx.store);
    el.gapHeading.value = String(state.chapters.gaps.heading);
    el.gapEnd.value = String(state.chapters.gaps.end);
    el.chaptersConcat.disabled = !(state.chapterDir !== null && done === chapters.length);

    const body = el.chapterTable.querySelector('tbody') ?? el.chapterTable.appendChild(doc.createElement('tbody'));
    const rows = chapters.map((chapter, i) => {
      const row = doc.createElement('tr');
      row.dataset.index = String(chapter.index);
      row.dataset.status = states[i];
      const cell = (text: string, ...classes: string[]) => {
        const td = doc.createElement('td');
        td.textContent = text;
        td.classList.add(...classes);
        row.append(td);
        return td;
      };
      const number = cell(chapter.index === 0 ? '—' : String(chapter.index), 'chapter-jump');
      number.addEventListener('click', () => jumpToChapter(chapter));
      const title = cell(titleOf(chapter), 'chapter-title', 'chapter-jump');
      if ((chapter.title ?? '').length > titleWarnUnits) {
        title.classList.add('cast-warn');
        title.title = `見出しが長い（${(chapter.title ?? '').length} 字）。本文の段落の頭に # を付けていませんか？ 見出しは「# 第一章」のように別の行にしてください`;
      } else {
        title.title = `${titleOf(chapter)}（クリックすると本文でこの章を出します）`;
      }
      title.addEventListener('click', () => jumpToChapter(chapter));
      const units = chapter.end - chapter.begin;
      const size = cell(`${units.toLocaleString()} 字`);
      if (units > longChapterChars) {
        size.classList.add('cast-warn');
        size.title = '長い章です。見出しで分けることをすすめます（1 回の合成のメモリの目安は 2 万字で約 1GB）';
      }
      cell(chapterStateLabels[states[i] ?? 'todo']);
      const record = state.chapters.done.find((d) => d.file === fileOf(chapter, chapters));
      cell(record ? `${(record.seconds / 60).toFixed(1)} 分` : '');
      const actions = cell('');
      const make = doc.createElement('button');
      make.type = 'button';
      make.className = 'chapter-synth';
      make.textContent = 'この章を合成';
      make.addEventListener('click', () => void ctx.runBusy(chapterTexts.running, () => run.synthChapters([chapter])));
      const listen = doc.createElement('button');
      listen.type = 'button';
      listen.className = 'chapter-listen';
      listen.textContent = '聞く';
      listen.disabled = !record;
      listen.addEventListener('click', () => void ctx.runBusy('章の音声を読み込んでいます…', () => listenChapter(chapter)));
      actions.append(make, listen);
      return row;
    });
    body.replaceChildren(...rows);
    // A chapter can be listened to: the audio output starts its first time now, not on the click.
    if (state.chapters.done.length > 0) ctx.seams.speech.prepareListening();
  }

  function refreshChaptersSoon(): void {
    if (refreshTimer !== null) clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => {
      refreshTimer = null;
      renderChapters();
    }, refreshWaitMs);
  }

  async function listenChapter(chapter: Chapter): Promise<void> {
    if (state.chapterDir === null && !(await run.openChapterFolder())) {
      ctx.showMessage('');
      return;
    }
    const chapters = findChapters(state.text);
    const file = fileOf(chapter, chapters);
    const url = await ctx.bridge.chaptersListen(file);
    ctx.seams.speech.dropAudio();
    await ctx.seams.speech.playChapter(url, file, state.text);
    ctx.showMessage(`${titleOf(chapter)} の音声を読み込みました`);
  }

  /** Scroll position of the editor that brings `offset` to the top, measured on a hidden copy. */
  function editorTopOf(offset: number): number {
    const editor = el.editor;
    const style = ctx.win.getComputedStyle(editor);
    const copy = doc.createElement('textarea');
    const copied = [
      'fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing', 'lineHeight',
      'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft',
      'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'borderStyle',
      'boxSizing', 'whiteSpace', 'wordBreak', 'overflowWrap', 'tabSize', 'textIndent',
    ] as const;
    for (const name of copied) copy.style[name] = style[name];
    Object.assign(copy.style, { position: 'absolute', left: '-10000px', top: '0', width: `${editor.clientWidth}px`, height: '0', overflowY: 'scroll' });
    copy.value = state.text.slice(0, offset + 1);
    doc.body.append(copy);
    const lineHeight = Number.parseFloat(style.lineHeight) || Number.parseFloat(style.fontSize) * 1.8;
    const top = copy.scrollHeight - Number.parseFloat(style.paddingBottom) - lineHeight - Number.parseFloat(style.paddingTop);
    copy.remove();
    return Math.max(0, top);
  }

  function jumpToChapter(chapter: Chapter): void {
    const twice = (action: () => void) => {
      action();
      ctx.win.requestAnimationFrame(action);
    };
    if (!el.view.hidden && state.checked) {
      const end = chapter.index === 0 ? chapter.begin + 1 : Math.min(chapter.end, chapter.headingEnd);
      const range = ctx.seams.view.viewRange(chapter.begin, end);
      if (range) {
        twice(() => {
          el.view.scrollTop += range.getBoundingClientRect().top - el.view.getBoundingClientRect().top - 8;
        });
      }
    } else {
      const top = editorTopOf(chapter.begin);
      el.editor.setSelectionRange(chapter.begin, chapter.begin);
      twice(() => {
        el.editor.scrollTop = top;
      });
    }
    const firstLine = linesBefore(state.text, chapter.begin);
    const item = [...el.lineList.querySelectorAll<HTMLElement>('li[data-i]')].find((li) => {
      const line = state.lines[Number(li.dataset.i)]?.line;
      return line !== undefined && line >= firstLine;
    });
    if (item) el.lineList.scrollTop = item.offsetTop - el.lineList.offsetTop;
    ctx.showMessage(`${titleOf(chapter)} を出しました`);
  }

  function wire(): void {
    el.chaptersSynthAll.addEventListener('click', () => {
      const chapters = findChapters(state.text);
      const analysed = ctx.seams.check.analysedText();
      const toMake = chapters.filter((c) => run.chapterStatus(c, chapters, analysed) !== 'done');
      void ctx.runBusy(chapterTexts.running, () => run.synthChapters(toMake));
    });
    el.chaptersStop.addEventListener('click', () => {
      run.requestStop();
      el.chaptersStop.disabled = true;
      ctx.showMessage(stoppingText);
    });
    el.chaptersReopen.addEventListener('click', () => {
      void ctx.runBusy('書き出し先を選んでいます…', async () => {
        const opened = await run.openChapterFolder();
        ctx.showMessage(opened ? folderLine(state.chapterDir ?? '') : '');
      });
    });
    el.chaptersConcat.addEventListener('click', () => void ctx.runBusy(chapterTexts.joining, () => run.joinChapters()));
    el.readHeadings.addEventListener('change', () => {
      state.chapters.read_headings = el.readHeadings.checked;
      renderChapters();
    });
    el.chapterSubtitles.addEventListener('change', () => ctx.store.set(chapterSubtitlesKey, el.chapterSubtitles.checked ? '1' : '0'));
    el.gapHeading.addEventListener('change', () => {
      state.chapters.gaps.heading = gapValue(el.gapHeading.value, defaultChapterGaps.heading);
      renderChapters();
    });
    el.gapEnd.addEventListener('change', () => {
      state.chapters.gaps.end = gapValue(el.gapEnd.value, defaultChapterGaps.end);
      renderChapters();
    });
    el.chapterPanel.addEventListener('toggle', () => {
      if (el.chapterPanel.open) renderChapters();
    });
    for (const control of [el.speaker, el.speed, el.mode, el.dictionary, el.autoDepth, el.domain]) {
      control.addEventListener('change', refreshChaptersSoon);
    }
  }

  return { renderChapters, refreshChaptersSoon, jumpToChapter, listenChapter, wire };
}
