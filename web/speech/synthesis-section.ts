// Installs the synthesis button, the player, the lines list and the audio buttons, and fills the
// speech seam's `dropAudio`, through which every change of the manuscript drops the audio, and
// `showAudio` and `playChapter`, through which the chapter parts put their WAV into the same player.
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import type { NormalizeOptions } from '../core/check/check-types';
import { kanaText, localDictFixes } from '../core/check/local-result';
import { createPlayer } from './player';
import { runSynthesis, synthesizingText } from './synth-flow';

export const synthesisSection: PageSection<SpeechContext> = {
  claims: ['synth', 'followPlayback'],
  install(ctx: SpeechContext) {
    const { el, seams } = ctx;
    const player = createPlayer(ctx);
    player.wire();
    seams.speech.dropAudio = player.dropAudio;
    seams.speech.showAudio = player.keepResult;
    seams.speech.playChapter = player.playChapter;
    seams.speech.prepareListening = player.prepareListening;
    el.synth.addEventListener('click', () => {
      void ctx.runBusy(synthesizingText, () =>
        runSynthesis({
          state: ctx.state,
          seams,
          engine: ctx.voicevoxClient,
          service: ctx.serviceClient,
          speakerValue: () => el.speaker.value,
          speedValue: () => el.speed.value,
          mode: () => el.mode.value as NormalizeOptions['mode'],
          isLocal: ctx.isLocal,
          activeSample: ctx.activeSample,
          localKana: (speech, tokens) =>
            kanaText(speech, tokens, localDictFixes(speech, ctx.state.dicts, ctx.state.enabled, ctx.state.fixes, tokens).all),
          dropAudio: player.dropAudio,
          showProgress: (text) => (el.progress.textContent = text),
          showAlerts: ctx.showAlerts,
          keepResult: player.keepResult,
          showMessage: ctx.showMessage,
        }),
      );
    });
  },
};
