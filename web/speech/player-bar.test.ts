// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { attachPlayerBar, clockText, pauseLabel, playLabel } from './player-bar';

describe('clockText', () => {
  it.each([
    [0, '0:00'],
    [5.9, '0:05'],
    [65, '1:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [4 * 3600 + 7 * 60 + 3, '4:07:03'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
    [-3, '0:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(clockText(seconds)).toBe(text);
  });
});

describe('the player bar', () => {
  let audio: HTMLAudioElement;
  let state: { paused: boolean; ended: boolean; duration: number; currentTime: number };
  const part = <T extends Element>(selector: string) => document.querySelector<T>(`.statusbar .player-bar ${selector}`)!;

  beforeEach(() => {
    document.body.innerHTML = '<footer class="statusbar"><audio id="player" hidden></audio><span id="progress"></span></footer>';
    audio = document.getElementById('player') as HTMLAudioElement;
    state = { paused: true, ended: false, duration: Number.NaN, currentTime: 0 };
    for (const key of ['paused', 'ended', 'duration'] as const) Object.defineProperty(audio, key, { get: () => state[key] });
    Object.defineProperty(audio, 'currentTime', { get: () => state.currentTime, set: (t: number) => (state.currentTime = t) });
    audio.play = vi.fn(async () => {
      state.paused = false;
      audio.dispatchEvent(new Event('play'));
    });
    audio.pause = vi.fn(() => {
      state.paused = true;
      audio.dispatchEvent(new Event('pause'));
    });
    attachPlayerBar(document, audio);
  });

  it('stands right after the audio element with play, the position bar and the time', () => {
    expect(audio.nextElementSibling?.className).toBe('player-bar');
    expect([part('.player-toggle').textContent, part<HTMLInputElement>('.player-seek').type, part('.player-time').textContent]).toEqual([
      playLabel,
      'range',
      '0:00 / 0:00',
    ]);
  });

  it('shows the length once known and follows the time, and plays and pauses from its button', () => {
    state.duration = 125.4;
    audio.dispatchEvent(new Event('loadedmetadata'));
    const seek = part<HTMLInputElement>('.player-seek');
    expect([seek.max, part('.player-time').textContent]).toEqual(['125.4', '0:00 / 2:05']);
    part<HTMLButtonElement>('.player-toggle').click();
    expect(audio.play).toHaveBeenCalledTimes(1);
    expect(part('.player-toggle').textContent).toBe(pauseLabel);
    state.currentTime = 61;
    audio.dispatchEvent(new Event('timeupdate'));
    expect([seek.value, part('.player-time').textContent]).toEqual(['61', '1:01 / 2:05']);
    part<HTMLButtonElement>('.player-toggle').click();
    expect(audio.pause).toHaveBeenCalledTimes(1);
    expect(part('.player-toggle').textContent).toBe(playLabel);
  });

  it('moves the audio while the bar is dragged, and time updates do not pull the knob back until it is let go', () => {
    state.duration = 100;
    audio.dispatchEvent(new Event('durationchange'));
    const seek = part<HTMLInputElement>('.player-seek');
    seek.value = '40';
    seek.dispatchEvent(new Event('input'));
    expect(state.currentTime).toBe(40);
    expect(part('.player-time').textContent).toBe('0:40 / 1:40');
    seek.value = '70';
    state.currentTime = 41; // a time update of the playing audio arrives mid-drag
    audio.dispatchEvent(new Event('timeupdate'));
    expect(seek.value).toBe('70');
    seek.dispatchEvent(new Event('input'));
    seek.dispatchEvent(new Event('change'));
    expect(state.currentTime).toBe(70);
    state.currentTime = 71;
    audio.dispatchEvent(new Event('timeupdate'));
    expect(seek.value).toBe('71');
  });

  it('goes back to the start when the audio is emptied', () => {
    state.duration = 30;
    state.currentTime = 12;
    audio.dispatchEvent(new Event('timeupdate'));
    state.duration = Number.NaN;
    state.currentTime = 0;
    state.paused = true;
    audio.dispatchEvent(new Event('emptied'));
    expect([part('.player-toggle').textContent, part('.player-time').textContent]).toEqual([playLabel, '0:00 / 0:00']);
  });
});
