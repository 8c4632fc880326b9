// Plays a WAV file that stays outside the page: its samples are fetched piece by piece just ahead
// of the play head and scheduled back to back in Web Audio. Only what is scheduled ahead is held,
// so an hour-long file starts as soon as its first quarter second has come and costs no more
// memory than a minute-long one.
import type { Playback } from './playback';
import { pcm16Channels, pcmLayout, pieceAt, type PcmLayout } from '../core/speech/pcm-pieces';

/** The part of an AudioContext the player uses. */
export type AudioOut = Pick<AudioContext, 'currentTime' | 'state' | 'resume' | 'suspend' | 'createBuffer' | 'createBufferSource' | 'destination'>;

/** Bytes [start, end) of the file, and the file's whole size. */
export type ReadRange = (start: number, end: number) => Promise<{ bytes: Uint8Array; size: number }>;

export interface StreamPlayerDeps {
  /** The audio context, made on first use (one for the page). */
  audio(): AudioOut;
  /** Calls `tick` every `ms` until the returned stop is called. */
  every(ms: number, tick: () => void): () => void;
}

/** How far ahead of the play head pieces are scheduled. */
export const aheadSeconds = 8;
/** The gap left before the first piece of a run, so its start is not already past when scheduled. */
const leadSeconds = 0.05;
/** The header is looked for in this many first bytes. */
const headBytes = 64 * 1024;
const timeUpdateMs = 250;

interface Run {
  out: AudioOut;
  /** Context time at which file position `anchorPos` (seconds) plays; null before the first piece. */
  anchorTime: number | null;
  anchorPos: number;
  nextFrame: number;
  /** File position (seconds) where what is scheduled ends. */
  scheduledTo: number;
  sources: Set<AudioBufferSourceNode>;
  pumping: boolean;
  live: boolean;
}

export class StreamPlayer extends EventTarget implements Playback {
  paused = true;
  ended = false;
  duration = Number.NaN;
  private position = 0;
  private layout: PcmLayout | null = null;
  private read: ReadRange | null = null;
  private run: Run | null = null;
  private stopTicks: (() => void) | null = null;
  private loads = 0;
  private out: AudioOut | null = null;

  constructor(private readonly deps: StreamPlayerDeps) {
    super();
  }

  /** Reads the file's header through `read` and makes it the one to play, from its start. */
  async load(read: ReadRange): Promise<void> {
    this.unload();
    const load = ++this.loads;
    // The audio output takes longer to start than the header to come: it starts meanwhile, so
    // that a press on play finds it running.
    void this.wake().catch(() => {}); // play() meets the same failure and reports it
    const { bytes, size } = await read(0, headBytes);
    const layout = pcmLayout(bytes, size);
    if (layout === null) throw new Error('no data chunk');
    if (load !== this.loads) return;
    this.layout = layout;
    this.read = read;
    this.duration = layout.frames / layout.rate;
    this.emit('durationchange', 'loadedmetadata', 'timeupdate');
  }

  /** Stops and forgets the file. */
  unload(): void {
    this.loads += 1;
    this.stopRun();
    this.stopTicking();
    // Nothing left to play: the output need not run.
    if (this.out?.state === 'running') void this.out.suspend().catch(() => {});
    this.layout = null;
    this.read = null;
    this.duration = Number.NaN;
    this.position = 0;
    this.paused = true;
    this.ended = false;
    this.emit('emptied');
  }

  get currentTime(): number {
    const run = this.run;
    if (run === null || run.anchorTime === null) return this.position;
    const at = run.anchorPos + (run.out.currentTime - run.anchorTime);
    return Math.min(Math.max(at, run.anchorPos), run.scheduledTo);
  }

  set currentTime(seconds: number) {
    if (this.layout === null) return;
    this.position = Math.min(Math.max(0, seconds), this.duration);
    this.ended = false;
    if (!this.paused) this.startRun(this.position);
    this.emit('timeupdate', 'seeked');
  }

  async play(): Promise<void> {
    if (this.layout === null || !this.paused) return;
    if (this.ended || this.position >= this.duration) this.position = 0;
    this.paused = false;
    this.ended = false;
    this.emit('play');
    await this.wake();
    if (this.paused) return; // paused while the context woke
    this.startRun(this.position);
    this.stopTicking();
    this.stopTicks = this.deps.every(timeUpdateMs, () => this.emit('timeupdate'));
  }

  pause(): void {
    if (this.paused) return;
    this.position = this.currentTime;
    this.paused = true;
    this.stopRun();
    this.stopTicking();
    this.emit('timeupdate', 'pause');
  }

  /**
   * Makes the audio context and has it start once and rest again: the web view's first start of
   * its audio output takes most of a second, later ones a few hundredths. Does nothing after the
   * first time.
   */
  prepare(): void {
    if (this.out !== null) return;
    let out: AudioOut;
    try {
      out = this.out = this.deps.audio();
    } catch {
      return; // no Web Audio here: a listen reports it when it plays
    }
    const loads = this.loads;
    void out
      .resume()
      // A load begun meanwhile wants it running.
      .then(() => (this.loads === loads ? out.suspend() : undefined))
      .catch(() => {});
  }

  /** Makes the audio context on first use and has it run. */
  private wake(): Promise<void> {
    const out = (this.out ??= this.deps.audio());
    return out.state === 'running' ? Promise.resolve() : out.resume();
  }

  private startRun(from: number): void {
    this.stopRun();
    const layout = this.layout!;
    const nextFrame = Math.min(layout.frames, Math.floor(from * layout.rate));
    const pos = nextFrame / layout.rate;
    const run: Run = { out: this.out!, anchorTime: null, anchorPos: pos, nextFrame, scheduledTo: pos, sources: new Set(), pumping: false, live: true };
    this.run = run;
    void this.pump(run);
  }

  private stopRun(): void {
    const run = this.run;
    if (run === null) return;
    run.live = false;
    for (const source of run.sources) {
      source.onended = null;
      source.stop();
    }
    run.sources.clear();
    this.run = null;
  }

  /** Fetches and schedules pieces until `aheadSeconds` lie ahead of the play head or the file ends. */
  private async pump(run: Run): Promise<void> {
    if (run.pumping) return;
    run.pumping = true;
    try {
      const layout = this.layout!;
      const read = this.read!;
      while (run.live) {
        const playHead = run.anchorTime === null ? run.anchorPos : run.anchorPos + (run.out.currentTime - run.anchorTime);
        if (run.scheduledTo - playHead >= aheadSeconds) return;
        const piece = pieceAt(layout, run.nextFrame, run.anchorTime === null);
        if (piece === null) {
          if (run.sources.size === 0) this.finish();
          return;
        }
        const { bytes } = await read(piece.start, piece.end);
        if (!run.live) return;
        const channels = pcm16Channels(bytes, layout.channels);
        const frames = channels[0]!.length;
        if (frames === 0) throw new Error('the file ended early');
        const buffer = run.out.createBuffer(layout.channels, frames, layout.rate);
        channels.forEach((samples, c) => buffer.copyToChannel(samples, c));
        const source = run.out.createBufferSource();
        source.buffer = buffer;
        source.connect(run.out.destination);
        const pos = piece.frame / layout.rate;
        let when = run.anchorTime === null ? -1 : run.anchorTime + (pos - run.anchorPos);
        if (when < run.out.currentTime + 0.005) {
          // The first piece, or one that came after the one before had run out: play it from now.
          run.anchorTime = run.out.currentTime + leadSeconds;
          run.anchorPos = pos;
          when = run.anchorTime;
        }
        source.onended = () => {
          run.sources.delete(source);
          if (run.live) void this.pump(run);
        };
        run.sources.add(source);
        source.start(when);
        run.nextFrame = piece.frame + frames;
        run.scheduledTo = run.nextFrame / layout.rate;
      }
    } catch {
      if (!run.live) return;
      this.pause();
      this.emit('error');
    } finally {
      run.pumping = false;
    }
  }

  private finish(): void {
    this.stopRun();
    this.stopTicking();
    this.position = this.duration;
    this.paused = true;
    this.ended = true;
    this.emit('timeupdate', 'pause', 'ended');
  }

  private stopTicking(): void {
    this.stopTicks?.();
    this.stopTicks = null;
  }

  private emit(...types: string[]): void {
    for (const type of types) this.dispatchEvent(new Event(type));
  }
}
