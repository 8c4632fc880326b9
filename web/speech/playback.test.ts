import { describe, expect, it, vi } from 'vitest';
import { PlaybackSwitch, type Playback } from './playback';

/** A Playback whose state the test sets and whose events it fires. */
function media(duration: number) {
  const target = new EventTarget();
  const m = {
    paused: true,
    ended: false,
    currentTime: 0,
    duration,
    play: vi.fn(async () => {}),
    pause: vi.fn(),
    addEventListener: (type: string, listener: () => void) => target.addEventListener(type, listener),
    fire: (type: string) => target.dispatchEvent(new Event(type)),
  };
  return m satisfies Playback;
}

describe('the playback switch', () => {
  it('passes calls to the one in use and lets only its events out; a change of use announces the new length and time', () => {
    const [element, stream] = [media(5), media(3600)];
    const front = new PlaybackSwitch([element, stream]);
    const heard: string[] = [];
    for (const type of ['play', 'timeupdate', 'durationchange', 'ended']) front.addEventListener(type, () => heard.push(type));

    stream.fire('play');
    element.fire('play');
    expect(heard).toEqual(['play']);

    front.use(stream);
    expect(heard.slice(1)).toEqual(['durationchange', 'timeupdate']);
    front.currentTime = 1800;
    void front.play();
    element.fire('ended');
    stream.fire('timeupdate');
    expect([stream.currentTime, element.currentTime, front.duration, stream.play.mock.calls.length, element.play.mock.calls.length]).toEqual([1800, 0, 3600, 1, 0]);
    expect(heard.slice(3)).toEqual(['timeupdate']);

    // Put in use again, the same one announces nothing.
    front.use(stream);
    expect(heard).toHaveLength(4);
  });
});
