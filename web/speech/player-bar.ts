// The page's own control over the player's audio element: play and pause, a position bar that
// can be dragged, and the time with the length. The element itself stays undrawn; the bar stands
// right after it in the status bar and shows while the element is shown (the style sheet ties
// the two), so whoever loads or drops the audio needs to know nothing of the bar.
import type { Playback } from './playback';

export const playLabel = '再生';
export const pauseLabel = '一時停止';
export const seekLabel = '再生位置';

/** Seconds as the player shows them: m:ss, or h:mm:ss from an hour on; unknown reads 0:00. */
export function clockText(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const two = (n: number) => String(n).padStart(2, '0');
  const [h, m, s] = [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60];
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/**
 * Builds the bar after the audio element and keeps it in step with the events of `player`: the
 * element itself, or whatever plays in its place.
 */
export function attachPlayerBar(doc: Document, element: HTMLAudioElement, player: Playback = element): HTMLElement {
  const bar = doc.createElement('div');
  bar.className = 'player-bar';
  const toggle = doc.createElement('button');
  toggle.type = 'button';
  toggle.className = 'player-toggle';
  const seek = doc.createElement('input');
  seek.type = 'range';
  seek.className = 'player-seek';
  seek.min = '0';
  seek.step = 'any';
  seek.setAttribute('aria-label', seekLabel);
  const time = doc.createElement('span');
  time.className = 'player-time';
  bar.append(toggle, seek, time);
  element.after(bar);

  let dragging = false;
  const length = () => (Number.isFinite(player.duration) ? player.duration : 0);

  function showState(): void {
    const playing = !player.paused && !player.ended;
    toggle.textContent = playing ? pauseLabel : playLabel;
    toggle.setAttribute('aria-pressed', String(playing));
  }
  function showTime(): void {
    seek.max = String(length());
    if (!dragging) seek.value = String(player.currentTime);
    time.textContent = `${clockText(player.currentTime)} / ${clockText(length())}`;
  }

  toggle.addEventListener('click', () => {
    if (player.paused || player.ended) player.play()?.catch(() => {});
    else player.pause();
  });
  seek.addEventListener('input', () => {
    dragging = true;
    player.currentTime = Number(seek.value);
    showTime();
  });
  seek.addEventListener('change', () => {
    dragging = false;
    showTime();
  });
  for (const event of ['play', 'pause', 'ended', 'emptied']) player.addEventListener(event, showState);
  for (const event of ['loadedmetadata', 'durationchange', 'timeupdate', 'seeked', 'emptied']) player.addEventListener(event, showTime);
  showState();
  showTime();
  return bar;
}
