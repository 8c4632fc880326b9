// Fills the check's second-reader seam with the voice engine of the page and the page's cache.
import type { PageContext } from '../shell/context';
import type { PageSection } from '../app/sections';
import { secondReading } from '../core/speech/second-reader';

export const secondReaderSection: PageSection = {
  claims: [],
  install(ctx: PageContext) {
    ctx.seams.speech.secondReading = (text, tokens, taken, speaker) =>
      secondReading(text, tokens, taken, { engine: ctx.voicevoxClient, speaker, heard: ctx.state.heard });
  },
};
