// The toolbar's voice list: one option per style of every speaker, in the engine's order.
import type { VoicevoxSpeaker } from '../core/speech/voicevox-client';

/** Rebuilds the list, keeps the voice chosen before when it still exists, and on the first fill chooses the first. */
export function fillVoiceList(select: HTMLSelectElement, speakers: readonly VoicevoxSpeaker[]): void {
  const before = select.value;
  const doc = select.ownerDocument;
  const options = speakers.flatMap((speaker) =>
    speaker.styles.map((style) => {
      const option = doc.createElement('option');
      option.value = String(style.id);
      option.textContent = `${speaker.name}（${style.name}）`;
      return option;
    }),
  );
  select.replaceChildren(...options);
  if (before === '') select.selectedIndex = options.length > 0 ? 0 : -1;
  else if (options.some((option) => option.value === before)) select.value = before;
  else select.selectedIndex = -1;
}
