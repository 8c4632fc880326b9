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
import { PlaybackSwitch } from './playback';
import { StreamPlayer } from './stream-player';
import { rangedReader } from './ranged-fetch';

export const playingHighlight = 'sorumika-playing';
export const noLineAudioText = 'その行には音声がありません';
export const audioDroppedText = '音声を消しました';
export const wavSavedText = 'WAV を保存しました';
export const streamBrokenText = '章の音声の続きを読めませんでした';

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
  let context: AudioContext | null = null;
  // A chapter plays streamed from its folder; a synthesized result, already in the page, plays
  // in the audio element. The bar and the lines list follow whichever is in use.
  const stream = new StreamPlayer({
    audio: () => (context ??= new (parts.win as Window & typeof globalThis).AudioContext()),
    every: (ms, tick) => {
      const timer = parts.win.setInterval(tick, ms);
      return () => parts.win.clearInterval(timer);
    },
  });
  const playback = new PlaybackSwitch([player, stream]);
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
    playback.play()?.catch(() => {});
  }

  function playFrom(i: number): void {
    playback.currentTime = state.lines[i]!.start;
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
    stream.unload();
    playback.use(player);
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

  /** Shows the player with the audio put into it, its lines and what can be saved of it. */
  function takeAudio(lines: SynthResult['lines'], lineWavs: SynthResult['lineWavs'], text: string, madeWith: string): void {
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
    player.src = url;
    playback.use(player);
    takeAudio(result.lines, result.lineWavs, text, madeWith);
  }

  /**
   * Puts chapter file `file` into the player from `url`, the address on the page's own origin the
   * native side gave for it: only its header is read now, and playing fetches the samples just
   * ahead of the play head, so even an hour starts at once. Its bytes come into the page whole
   * only when the user saves them.
   */
  async function playChapter(url: string, file: string, text: string): Promise<void> {
    await stream.load(rangedReader((input, init) => parts.win.fetch(input, init), url));
    state.wav = null;
    state.listened = file;
    playback.use(stream);
    takeAudio([], [], text, synthesisKey(text, state.fixes));
  }

  function wire(): void {
    attachPlayerBar(parts.doc, player, playback);
    el.lineList.addEventListener('click', (event) => {
      const item = (event.target as Element | null)?.closest<HTMLElement>('li[data-i]');
      if (!item) return;
      const i = Number(item.dataset.i);
      if (!playback.paused && i === playingIndex) playback.pause();
      else playFrom(i);
    });
    el.gotoLine.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      const i = gotoIndex(state.lines, el.gotoLine.value);
      if (i < 0) parts.showMessage(noLineAudioText);
      else playFrom(i);
    });
    playback.addEventListener('play', () => {
      if (!following() || state.checked === null || viewShown()) return;
      seams.view.renderView();
      parts.showTab('view');
      const timing = state.lines[playingIndex] ?? state.lines[lineAtTime(state.lines, playback.currentTime)];
      if (timing) highlightLine(timing.line);
    });
    playback.addEventListener('timeupdate', () => {
      const i = lineAtTime(state.lines, playback.currentTime);
      if (i >= 0 && i !== playingIndex) markPlaying(i);
    });
    stream.addEventListener('error', () => parts.showMessage(streamBrokenText));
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

  return { dropAudio, keepResult, playChapter, prepareListening: () => stream.prepare(), renderLines, markPlaying, wire };
}
