// SRT and WebVTT files: cue times, writing, reading back, joining with shifts, and the subtitle
// file name of a WAV.

export interface SubtitleCue {
  start: number;
  end: number;
  /** May hold one line feed where the cue is broken in two. */
  text: string;
}

export type SubtitleFormat = 'srt' | 'vtt';

const pad = (n: number, width: number): string => String(n).padStart(width, '0');

/** hh:mm:ss,mmm (SRT) or hh:mm:ss.mmm (WebVTT); negative times are 0, hours may grow past 99. */
export function cueTime(seconds: number, format: SubtitleFormat): string {
  const rounded = Math.round(seconds * 1000);
  const ms = rounded > 0 ? rounded : 0;
  const hours = Math.floor(ms / 3_600_000);
  const minutes = Math.floor(ms / 60_000) % 60;
  const secs = Math.floor(ms / 1000) % 60;
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${pad(secs, 2)}${format === 'srt' ? ',' : '.'}${pad(ms % 1000, 3)}`;
}

/**
 * A cue's text as a file may hold it: "-->" marks a time line in both formats, and a player
 * that meets it in a text takes that cue and the ones after it for others; it becomes "→".
 */
export function cueTextOf(text: string): string {
  return text.replaceAll('-->', '→');
}

export function subtitleText(cues: readonly SubtitleCue[], format: SubtitleFormat): string {
  const body = cues
    .map((cue, i) => {
      const number = format === 'srt' ? `${i + 1}\n` : '';
      return `${number}${cueTime(cue.start, format)} --> ${cueTime(cue.end, format)}\n${cueTextOf(cue.text)}\n`;
    })
    .join('\n');
  return format === 'vtt' ? `WEBVTT\n\n${body}` : body;
}

const timePattern = /^(\d+):(\d\d):(\d\d)[,.](\d\d\d)$/;

export function parseCueTime(text: string): number | null {
  const m = timePattern.exec(text.trim());
  if (!m) return null;
  return Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) + Number(m[4]) / 1000;
}

/** The cues of an SRT or WebVTT text; blocks without a readable time line or without text are left out. */
export function parseSubtitles(text: string): SubtitleCue[] {
  const cues: SubtitleCue[] = [];
  for (const block of text.replace(/\r\n/g, '\n').split(/\n{2,}/)) {
    const lines = block.split('\n');
    const at = lines.findIndex((line) => line.includes('-->'));
    if (at < 0) continue;
    const [from = '', to = ''] = lines[at]!.split('-->');
    const start = parseCueTime(from);
    const end = parseCueTime(to);
    const cueText = lines
      .slice(at + 1)
      .join('\n')
      .replace(/\n+$/, '');
    if (start !== null && end !== null && cueText !== '') cues.push({ start, end, text: cueText });
  }
  return cues;
}

/** One list of the cues of several files, each shifted by its file's start. */
export function offsetCues(parts: readonly { start: number; cues: readonly SubtitleCue[] }[]): SubtitleCue[] {
  return parts.flatMap((part) =>
    part.cues.map((cue) => ({ start: cue.start + part.start, end: cue.end + part.start, text: cue.text })),
  );
}

export function swapExtension(name: string, extension: string): string {
  return name.endsWith('.wav') ? `${name.slice(0, -'.wav'.length)}.${extension}` : name;
}
