// Installs per-chapter synthesis and the chapter panel, and fills the speech seam's
// `refreshChaptersSoon`, through which every edit redraws the panel.
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import { kanaText, localDictFixes } from '../core/check/local-result';
import { createChapterPanel } from './chapter-panel';
import { createChapterRun } from './chapter-run';

export const chapterSection: PageSection<SpeechContext> = {
  claims: [],
  install(ctx: SpeechContext) {
    const { el, state } = ctx;
    let panel: ReturnType<typeof createChapterPanel> | null = null;
    const run = createChapterRun({
      state,
      bridge: ctx.bridge,
      seams: ctx.seams,
      engine: ctx.voicevoxClient,
      service: ctx.serviceClient,
      store: ctx.store,
      toolbar: () => ({
        speaker: el.speaker.value,
        speed: el.speed.value,
        mode: el.mode.value,
        dictionary: el.dictionary.value,
        depth: el.autoDepth.value,
        domain: el.domain.value,
      }),
      isLocal: ctx.isLocal,
      localKana: (analysed, tokens) =>
        kanaText(analysed, tokens, localDictFixes(analysed, state.dicts, state.enabled, state.fixes, tokens).all),
      choiceDialog: ctx.choiceDialog,
      showProgress: (text) => (el.progress.textContent = text),
      showMessage: ctx.showMessage,
      showAlerts: ctx.showAlerts,
      setStopVisible: (visible) => {
        el.chaptersStop.hidden = !visible;
        el.chaptersStop.disabled = !visible;
      },
      render: () => panel?.renderChapters(),
    });
    panel = createChapterPanel(ctx, run);
    panel.wire();
    ctx.seams.speech.refreshChaptersSoon = panel.refreshChaptersSoon;
  },
};
