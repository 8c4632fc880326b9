// The "行から再生" list: one item per synthesized line, numbered by its manuscript line, with
// the speaker's colour in script mode and chapter headings marked.
import type { LineTiming } from '../core/speech/line-timing';
import { findChapters } from '../core/speech/chapters';
import type { ScriptSettings } from '../core/speech/script-settings';
import { castNames, lineSpeakers, scriptLines, speakerColor } from '../core/speech/script-format';

/** Each line's speaker and the distinct names in order (script mode). */
export interface LineSpeakers {
  speakers: (string | null)[];
  names: string[];
}

/** The speakers of the text's lines in script mode; null when it is off. */
export function scriptSpeakers(text: string, script: Pick<ScriptSettings, 'on' | 'unnamed'>): LineSpeakers | null {
  if (!script.on) return null;
  const lines = scriptLines(text);
  return { speakers: lineSpeakers(lines, script.unnamed), names: castNames(lines) };
}

export const lineItemTitle = (n: number) => `${n} 行目から再生`;

/** The indexes of the lines on which a titled chapter begins. */
export function headingLines(text: string): Set<number> {
  const found = new Set<number>();
  let line = 0;
  let at = 0;
  for (const chapter of findChapters(text)) {
    if (chapter.title === null) continue;
    for (let feed = text.indexOf('\n', at); feed >= 0 && feed < chapter.begin; feed = text.indexOf('\n', feed + 1)) line++;
    at = chapter.begin;
    found.add(line);
  }
  return found;
}

/** The list's items for the given manuscript text. */
export function lineItems(doc: Document, text: string, lines: readonly LineTiming[], script: LineSpeakers | null): HTMLLIElement[] {
  const rows = text.split('\n');
  const headings = headingLines(text);
  return lines.map((timing, i) => {
    const item = doc.createElement('li');
    const number = timing.line + 1;
    item.value = number;
    item.textContent = (rows[timing.line] ?? '').trim();
    item.title = lineItemTitle(number);
    item.dataset.i = String(i);
    if (script) {
      const who = script.speakers[timing.line] ?? null;
      item.dataset.who = who ?? '';
      const place = who === null ? -1 : script.names.indexOf(who);
      item.style.borderLeftWidth = '4px';
      item.style.borderLeftStyle = 'solid';
      item.style.borderLeftColor = place < 0 ? 'transparent' : speakerColor(place);
    }
    if (headings.has(timing.line)) item.classList.add('chapter-head');
    return item;
  });
}
