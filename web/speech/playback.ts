// What the player bar and the lines list drive: the part of a media element they use, so that a
// file streamed into Web Audio and the audio element of a synthesized result look alike to them.

export interface Playback {
  play(): Promise<void>;
  pause(): void;
  readonly paused: boolean;
  readonly ended: boolean;
  currentTime: number;
  readonly duration: number;
  addEventListener(type: string, listener: () => void): void;
}

/** The events the bar and the lines list follow. */
export const playbackEvents = ['play', 'pause', 'ended', 'emptied', 'loadedmetadata', 'durationchange', 'timeupdate', 'seeked', 'error'] as const;

/**
 * One Playback in front of several: calls go to the one in use, and only its events come out, so
 * whoever follows playback need not know which one plays.
 */
export class PlaybackSwitch extends EventTarget implements Playback {
  private current: Playback;

  constructor(all: readonly [Playback, ...Playback[]]) {
    super();
    this.current = all[0];
    for (const media of all) {
      for (const type of playbackEvents) {
        media.addEventListener(type, () => {
          if (media === this.current) this.dispatchEvent(new Event(type));
        });
      }
    }
  }

  /** Puts `media` in use; those who follow are told its length and time, which may differ. */
  use(media: Playback): void {
    if (media === this.current) return;
    this.current = media;
    for (const type of ['durationchange', 'timeupdate']) this.dispatchEvent(new Event(type));
  }
  inUse(): Playback {
    return this.current;
  }
  play(): Promise<void> {
    return this.current.play();
  }
  pause(): void {
    this.current.pause();
  }
  get paused(): boolean {
    return this.current.paused;
  }
  get ended(): boolean {
    return this.current.ended;
  }
  get duration(): number {
    return this.current.duration;
  }
  get currentTime(): number {
    return this.current.currentTime;
  }
  set currentTime(seconds: number) {
    this.current.currentTime = seconds;
  }
}
