// The audio of the last synthesis: the player in the status bar, the lines list, following the
// playing line in the reading view, and the buttons that save or drop the audio.
import type { SpeechContext } from './context';
import type { FrameElements } from '../shell/elements';
import type { SpeechElements } from './elements';
import type { SynthResult } from '../core/speech/synthesize';
import { switchOn, switchValue } from '../core/base/preferences';
import { centringScroll, followPlaybackKey, gotoIndex, lineAtTime, lineSpan } from '../core/speech/line-follow';
import { lineItems, scriptSpeakers } from './lines-list';
import { synthesisKey } from './synth-flow';
import { savingText } from '../core/base/common-texts';
import { attachPlayerBar } from './player-bar';

export const playingHighlight = 'sorumika-playing';
export const noLineAudioText = 'その行には音声がありません';
export const audioDroppedText = '音声を消しました';
export const wavSavedText = 'WAV を保存しました';

type PlayerElements = Pick<
  FrameElements & SpeechElements,
  'player' | 'saveWav' | 'saveLines' | 'saveSrt' | 'clearAudio' | 'progress' | 'lines' | 'lineList' | 'gotoLine' | 'view' | 'followPlayback'
>;

export type PlayerParts = Pick<SpeechContext, 'doc' | 'win' | 'state' | 'seams' | 'store' | 'bridge' | 'setEnabled' | 'showTab' | 'showMessage' | 'runBusy'> & {
  el: PlayerElements;
};

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): void;
}

/** The web view's named highlights, when it has them. */
function namedHighlights(win: Window): { registry: HighlightRegistry; make(range: Range): unknown } | null {
  const registry = (win as unknown as { CSS?: { highlights?: HighlightRegistry } }).CSS?.highlights;
  const Highlight = (win as unknown as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (!registry || !Highlight) return null;
  return { registry, make: (range) => new Highlight(range) };
}

export function createPlayer(parts: PlayerParts) {
  const { el, state, seams } = parts;
  const player = el.player;
  const highlights = namedHighlights(parts.win);
  let playingIndex = -1;

  const following = () => switchOn(parts.store.get(followPlaybackKey), true);
  const viewShown = () => !el.view.hidden;

  function unhighlight(): void {
    highlights?.registry.delete(playingHighlight);
  }

  /** Marks manuscript line `line` in the reading view and brings it into the middle of the view. */
  function highlightLine(line: number): void {
    if (!following() || state.checked === null || !viewShown()) return;
    const span = lineSpan(state.text, line);
    const range = seams.view.viewRange(span.begin, span.end);
    if (!range) return;
    if (highlights) highlights.registry.set(playingHighlight, highlights.make(range));
    const box = range.getBoundingClientRect();
    const view = el.view.getBoundingClientRect();
    const by = centringScroll(box, view);
    if (by !== null) el.view.scrollTop += by;
  }

  function markPlaying(i: number): void {
    playingIndex = i;
    for (const item of el.lineList.querySelectorAll<HTMLElement>('li[data-i]')) {
      const on = item.dataset.i === String(i);
      item.classList.toggle('playing', on);
      if (on) item.scrollIntoView({ block: 'nearest', inline: 'start' });
    }
    const timing = state.lines[i];
    if (timing) highlightLine(timing.line);
  }

  function play(): void {
    player.play()?.catch(() => {});
  }

  function playFrom(i: number): void {
    player.currentTime = state.lines[i]!.start;
    markPlaying(i);
    play();
  }

  function renderLines(text: string): void {
    el.lineList.replaceChildren(...lineItems(parts.doc, text, state.lines, scriptSpeakers(text, state.script)));
    el.lines.hidden = state.lines.length === 0;
  }

  function dropAudio(): void {
    state.synthesizedKey = null;
    player.pause();
    player.removeAttribute('src');
    player.load();
    player.hidden = true;
    if (state.audioUrl !== null) URL.revokeObjectURL(state.audioUrl);
    state.audioUrl = null;
    state.wav = null;
    state.listened = null;
    for (const button of [el.saveWav, el.saveLines, el.saveSrt, el.clearAudio]) parts.setEnabled(button, false);
    state.lineWavs = [];
    state.lines = [];
    el.progress.textContent = '';
    unhighlight();
    playingIndex = -1;
    el.lineList.replaceChildren();
    el.lines.hidden = true;
  }

  /** Puts audio from `src` into the player, with its lines and what can be saved of it. */
  function takeAudio(src: string, lines: SynthResult['lines'], lineWavs: SynthResult['lineWavs'], text: string, madeWith: string): void {
    player.src = src;
    player.hidden = false;
    state.lines = lines;
    playingIndex = -1;
    renderLines(text);
    parts.setEnabled(el.saveWav, true);
    state.lineWavs = lineWavs ?? [];
    parts.setEnabled(el.saveLines, state.lineWavs.length > 0);
    // Subtitles need the lines; a chapter's WAV played from its folder comes without them.
    parts.setEnabled(el.saveSrt, lines.length > 0);
    state.synthesizedKey = madeWith;
    parts.setEnabled(el.clearAudio, true);
  }

  /** `madeWith`: the synthesis key of what the audio was made from (by default, what the page holds now). */
  function keepResult(result: Pick<SynthResult, 'wav' | 'lines' | 'lineWavs'>, text: string, madeWith = synthesisKey(text, state.fixes)): void {
    state.wav = result.wav;
    state.listened = null;
    const url = URL.createObjectURL(new Blob([result.wav as Uint8Array<ArrayBuffer>], { type: 'audio/wav' }));
    state.audioUrl = url;
    takeAudio(url, result.lines, result.lineWavs, text, madeWith);
  }

  /**
   * Plays chapter file `file` from `url`, the address on the page's own origin the native side
   * gave for it: the audio element reads the file in pieces, so even an hour starts at once.
   * Its bytes come into the page only when the user saves them.
   */
  function playChapter(url: string, file: string, text: string): void {
    state.wav = null;
    state.listened = file;
    takeAudio(url, [], [], text, synthesisKey(text, state.fixes));
  }

  function wire(): void {
    attachPlayerBar(parts.doc, player);
    el.lineList.addEventListener('click', (event) => {
      const item = (event.target as Element | null)?.closest<HTMLElement>('li[data-i]');
      if (!item) return;
      const i = Number(item.dataset.i);
      if (!player.paused && i === playingIndex) player.pause();
      else playFrom(i);
    });
    el.gotoLine.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      const i = gotoIndex(state.lines, el.gotoLine.value);
      if (i < 0) parts.showMessage(noLineAudioText);
      else playFrom(i);
    });
    player.addEventListener('play', () => {
      if (!following() || state.checked === null || viewShown()) return;
      seams.view.renderView();
      parts.showTab('view');
      const timing = state.lines[playingIndex] ?? state.lines[lineAtTime(state.lines, player.currentTime)];
      if (timing) highlightLine(timing.line);
    });
    player.addEventListener('timeupdate', () => {
      const i = lineAtTime(state.lines, player.currentTime);
      if (i >= 0 && i !== playingIndex) markPlaying(i);
    });
    el.followPlayback.checked = following();
    el.followPlayback.addEventListener('change', () => {
      parts.store.set(followPlaybackKey, switchValue(el.followPlayback.checked));
      if (!el.followPlayback.checked) unhighlight();
    });
    el.clearAudio.addEventListener('click', () => {
      if (state.busy) return;
      dropAudio();
      parts.showMessage(audioDroppedText);
    });
    el.saveWav.addEventListener('click', () => {
      const { wav, listened } = state;
      if (wav === null && listened === null) return;
      void parts.runBusy(savingText, async () => {
        // A chapter played from its folder is read only now, when it is saved.
        const bytes = wav ?? (await parts.bridge.chaptersRead(listened!));
        const saved = await parts.bridge.saveBytes(`${seams.docs.baseName()}.wav`, bytes);
        parts.showMessage(saved ? wavSavedText : '');
      });
    });
  }

  return { dropAudio, keepResult, playChapter, renderLines, markPlaying, wire };
}
