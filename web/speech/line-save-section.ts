// The saves after a synthesis besides the WAV: one WAV per spoken line with "script.csv" and
// "credits.txt" in a new folder, the voices-used dialog, and the subtitle file with its dialog.
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import type { NamedFile } from '../core/base/bridge-types';
import { creditsText, creditsTexts, lineWavName, scriptRows, scriptToCsv, subtitleChoiceKey, subtitleFile, usedVoices, type SubtitleChoice } from '../core/speech/line-files';
import { scriptLines } from '../core/speech/script-format';
import { changedSinceText, noAudioText, rubyNeedsCheckText, subtitleAnswer, subtitleRules, subtitleSavedText } from '../core/speech/subtitle-save';
import { synthesisKey } from './synth-flow';
import type { LineVoice } from '../core/speech/voice-types';
import { savingText } from '../core/base/common-texts';

export const noLineWavsText = '台詞ごとの音声がありません（台本の形で「合成する」を押してください）';
export const linesSavedText = (folder: string, n: number) => `台詞ごとに保存しました（${folder} に ${n} 個の WAV・script.csv・credits.txt）`;
export const creditsCopiedText = 'クレジットの見本を写しました';
export const copyRefusedText = '写せませんでした（見本を選んで写してください）';

const utf8 = (text: string) => new TextEncoder().encode(text);

export const lineSaveSection: PageSection<SpeechContext> = {
  claims: [],
  install(ctx: SpeechContext) {
    const { el, state, seams, doc } = ctx;
    const dialog = el.subtitleDialog;
    const namesBox = dialog.querySelector<HTMLElement>('#subtitle-names-box');
    const scopeBox = dialog.querySelector<HTMLElement>('#subtitle-scope-box');
    const rubyTag = dialog.querySelector<HTMLInputElement>('#subtitle-ruby-tag');
    const namesInput = dialog.querySelector<HTMLInputElement>('#subtitle-names');

    /** The voices the kept audio was read with, per manuscript line. */
    function used() {
      const voices: (LineVoice | null)[] = [];
      for (const lineWav of state.lineWavs) if (lineWav.voice) voices[lineWav.line] = lineWav.voice;
      return usedVoices(voices, state.lines, state.speakerList);
    }

    async function copyText(text: string): Promise<boolean> {
      try {
        const clipboard = ctx.win.navigator.clipboard;
        if (clipboard) {
          await clipboard.writeText(text);
          return true;
        }
      } catch {
        // fall back to the selection copy below
      }
      const area = doc.createElement('textarea');
      area.value = text;
      doc.body.append(area);
      area.select();
      try {
        return doc.execCommand('copy');
      } catch {
        return false;
      } finally {
        area.remove();
      }
    }

    async function creditsDialog(prefix: string): Promise<void> {
      const credits = creditsText(used());
      const sample = (credits.split('\n')[1] ?? '').slice(creditsTexts.sample.length);
      // The web view refuses a clipboard write once the dialog has closed: copy in the press.
      const pressed: { copied?: Promise<boolean> } = {};
      const copy = await ctx.confirmDialog(prefix + credits, {
        title: '使った声',
        ok: 'クレジットを写す',
        cancel: '閉じる',
        onOk: () => (pressed.copied = copyText(sample)),
      });
      if (!copy) return;
      ctx.showMessage((await (pressed.copied ?? copyText(sample))) ? creditsCopiedText : copyRefusedText);
    }

    el.saveLines.addEventListener('click', () => {
      let folder: string | null = null;
      void ctx
        .runBusy(savingText, async () => {
          const rows = scriptRows(state.text, scriptLines(state.text), state.lines, state.script.unnamed);
          const wavs = state.lineWavs;
          if (wavs.length === 0 || rows.length !== wavs.length) throw new Error(noLineWavsText);
          const files: NamedFile[] = wavs.map((lineWav, i) => ({ name: lineWavName(i + 1, rows.length, rows[i]!.who), bytes: lineWav.wav }));
          files.push({ name: 'script.csv', bytes: utf8(scriptToCsv(rows)) });
          files.push({ name: 'credits.txt', bytes: utf8(creditsText(used())) });
          folder = await ctx.bridge.saveFiles(`${seams.docs.baseName()}_台詞`, files);
          ctx.showMessage(folder === null ? '' : linesSavedText(folder, rows.length));
        })
        .then(async () => {
          if (folder !== null) await creditsDialog(`「${folder}」に保存しました。\n\n`);
        });
    });

    function checkedValue(name: string): string | undefined {
      return [...dialog.querySelectorAll<HTMLInputElement>(`input[name="${name}"]`)].find((input) => input.checked)?.value;
    }

    function applyRules(): void {
      const rules = subtitleRules(checkedValue('subtitle-format') ?? 'srt', checkedValue('subtitle-ruby') ?? 'none');
      if (rubyTag) rubyTag.disabled = rules.rubyDisabled;
      if (rules.ruby !== checkedValue('subtitle-ruby')) {
        const paren = dialog.querySelector<HTMLInputElement>('input[name="subtitle-ruby"][value="paren"]');
        if (paren) paren.checked = true;
      }
      if (scopeBox) scopeBox.hidden = rules.scopeHidden;
    }
    dialog.addEventListener('change', applyRules);

    function askSubtitleChoice(): Promise<SubtitleChoice | null> {
      if (namesBox) namesBox.hidden = !state.script.on;
      applyRules();
      return new Promise((resolve) => {
        dialog.addEventListener(
          'close',
          () => {
            if (dialog.returnValue !== 'ok') return resolve(null);
            const checked = {
              format: checkedValue('subtitle-format'),
              ruby: checkedValue('subtitle-ruby'),
              scope: checkedValue('subtitle-scope'),
              names: namesInput?.checked ?? false,
            };
            resolve(subtitleAnswer(checked, state.script.on));
          },
          { once: true },
        );
        dialog.returnValue = '';
        dialog.showModal();
      });
    }

    el.saveSrt.addEventListener('click', () => {
      if (state.busy) return;
      if (state.lines.length === 0) return ctx.showMessage(noAudioText);
      if (state.synthesizedKey !== synthesisKey(state.text, state.fixes)) return ctx.showMessage(changedSinceText);
      void askSubtitleChoice().then(async (choice) => {
        if (!choice) return;
        await ctx.runBusy(savingText, async () => {
          if (choice.ruby !== 'none' && state.checked === null) throw new Error(rubyNeedsCheckText);
          ctx.store.set(subtitleChoiceKey, JSON.stringify(choice));
          const text = subtitleFile(state.lines, choice, {
            text: state.text,
            script: state.script.on ? { lines: scriptLines(state.text), unnamed: state.script.unnamed } : null,
            checked: state.checked,
            fixes: state.fixes,
          });
          const saved = await ctx.bridge.saveText(`${seams.docs.baseName()}.${choice.format}`, text);
          ctx.showMessage(saved ? subtitleSavedText(choice) : '');
        });
      });
    });
  },
};
