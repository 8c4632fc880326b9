// Fills the check's second-reader seam with the voice engine of the page and the page's cache.
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import { secondReading } from '../core/speech/second-reader';
import { sliceClock } from '../core/base/slices';

export const secondReaderSection: PageSection<SpeechContext> = {
  claims: [],
  install(ctx: SpeechContext) {
    ctx.seams.speech.secondReading = (text, tokens, taken, speaker, progress) =>
      secondReading(text, tokens, taken, { engine: ctx.voicevoxClient, speaker, heard: ctx.state.heard, clock: sliceClock(), progress });
  },
};
