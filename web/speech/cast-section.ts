// Script mode on the page: the `script-on` box and the offer after open and paste, the cast
// panel with its gaps and unnamed rule, the remembered cast (settings record and its "台本"
// page), and the voices script mode hands to every synthesis.
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import type { CastEntry, Gaps, ScriptDefaults } from '../core/base/bridge-types';
import {
  castOrder,
  gapValue,
  keepShownOrder,
  queryFields,
  queryValue,
  rememberedCast,
  scriptSynthOptionsOf,
  scriptTurnedOn,
  touchCast,
} from '../core/speech/cast-edit';
import { castNames, looksLikeScript, resolveVoices, scriptLines, speakerColor, voiceLabel, type ResolvedVoice } from '../core/speech/script-format';
import { speedScaleOf } from './synth-flow';
import { keepAsIsText } from '../core/base/common-texts';

export const scriptOnText = '台本の形にしました（名前は読み上げません。もう一度「読みを確かめる」を押してください）';
export const scriptOffText = '台本の形をやめました（名前も本文として読みます）';
export const scriptTakenText = '台本の形にしました（名前は読み上げません）';
export const askScriptText =
  '台本の形のようです（行の頭に話し手の名前があります）。話し手ごとの声で読みますか？\n\n' +
  '読むと、名前（「ずんだもん：」「【四国めたん】」）は読み上げず、読みの判定にも送りません。声は配役の欄で決めます。「そのまま」なら名前も本文として読みます。';
export const unresolvedMark = (n: number) => (n > 0 ? `・声が決まっていない名前 ${n}` : '');
export const fromNameOption = (label: string) => `名前から: ${label}`;
export const noVoiceOption = '決まっていない（語り手の声）';
export const voiceFromName = '声は名前から';
export const forgetLabel = '消す';

const gapInputs = [
  ['same', 'gapSame'],
  ['change', 'gapChange'],
  ['blank', 'gapBlank'],
] as const satisfies readonly (readonly [keyof Gaps, string])[];

export const castSection: PageSection<SpeechContext> = {
  claims: ['scriptOn'],
  install(ctx: SpeechContext) {
    const { el, state, seams, doc } = ctx;
    let redrawPending = false;
    let settingsWrite: Promise<void> = Promise.resolve();

    /** Writes the remembered cast into the settings record; writes run one after another. */
    function writeLastCast(): void {
      settingsWrite = settingsWrite.then(async () => {
        try {
          const settings = await ctx.bridge.settingsGet();
          await ctx.bridge.settingsSet({ ...settings, script: state.lastCast });
        } catch {
          // The remembered cast stays in memory; the file keeps its last written state.
        }
      });
    }

    function saveLastCast(): void {
      state.lastCast = rememberedCast(state.script, state.lastCast);
      writeLastCast();
    }

    function redrawSoon(): void {
      if (redrawPending) return;
      redrawPending = true;
      setTimeout(() => {
        redrawPending = false;
        renderCast({ keepOrder: true });
      });
    }

    function updateCastEntry(name: string, change: (entry: CastEntry) => void): void {
      const touched = touchCast(state.script.cast, name, change, castNames(scriptLines(state.text)));
      if ('refused' in touched) {
        ctx.showMessage(touched.refused);
      } else {
        state.script = { ...state.script, cast: touched.cast };
        saveLastCast();
      }
      redrawSoon();
    }

    function voiceSelect(name: string, entry: CastEntry | undefined, voice: ResolvedVoice | undefined): HTMLSelectElement {
      const select = doc.createElement('select');
      select.className = 'cast-voice';
      const first = doc.createElement('option');
      first.value = '';
      first.textContent = entry?.speaker == null && voice ? fromNameOption(voice.label) : noVoiceOption;
      select.append(first);
      for (const speaker of state.speakerList) {
        for (const style of speaker.styles) {
          const option = doc.createElement('option');
          option.value = String(style.id);
          option.textContent = `${speaker.name}（${style.name}）`;
          select.append(option);
        }
      }
      if (entry?.speaker == null) select.value = '';
      else {
        select.value = String(entry.speaker);
        // A style the engine no longer has keeps its id; nothing is shown as chosen.
        if (select.value !== String(entry.speaker)) select.selectedIndex = -1;
      }
      select.addEventListener('change', () => {
        const chosen = select.value;
        updateCastEntry(name, (e) => {
          e.speaker = chosen === '' ? null : Number(chosen);
        });
      });
      return select;
    }

    function castRow(name: string, index: number, unresolved: boolean, voice: ResolvedVoice | undefined): HTMLTableRowElement {
      const entry = state.script.cast.find((e) => e.name === name);
      const row = doc.createElement('tr');
      row.dataset.name = name;
      if (unresolved) row.classList.add('unresolved');
      const nameCell = doc.createElement('td');
      const swatch = doc.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = speakerColor(index);
      nameCell.append(swatch, doc.createTextNode(name));
      const voiceCell = doc.createElement('td');
      voiceCell.append(voiceSelect(name, entry, voice));
      row.append(nameCell, voiceCell);
      for (const field of queryFields) {
        const input = doc.createElement('input');
        input.type = 'number';
        input.className = `cast-${field.field}`;
        input.min = String(field.min);
        input.max = String(field.max);
        input.step = String(field.step);
        input.placeholder = String(field.neutral);
        const value = entry?.query[field.field];
        input.value = value === undefined ? '' : String(value);
        input.addEventListener('change', () => {
          const typed = input.value;
          updateCastEntry(name, (e) => {
            const stored = queryValue(field, typed);
            if (stored === undefined) delete e.query[field.field];
            else e.query[field.field] = stored;
          });
        });
        const cell = doc.createElement('td');
        cell.append(input);
        row.append(cell);
      }
      return row;
    }

    /** The names in the order the table shows them now. */
    function shownNames(): string[] {
      return [...el.castTable.querySelectorAll<HTMLTableRowElement>('tbody tr')].map((row) => row.dataset.name ?? '');
    }

    /**
     * Draws the panel anew, the names without a voice first. A redraw after the user's own change
     * in the table (`keepOrder`) leaves the rows where they are, so the next choice lands on the
     * name under the pointer; the next full draw sorts again.
     */
    function renderCast({ keepOrder = false } = {}): void {
      const on = state.script.on;
      el.castPanel.hidden = !on;
      el.saveLines.hidden = !on;
      if (!on) return;
      const names = castNames(scriptLines(state.text));
      const { voices, unresolved } = resolveVoices(names, state.script.cast, state.speakerList);
      el.castCount.textContent = String(names.length);
      el.castUnresolved.textContent = unresolvedMark(unresolved.length);
      const body = el.castTable.tBodies[0] ?? el.castTable.createTBody();
      const sorted = castOrder(names, unresolved);
      const order = keepOrder ? keepShownOrder(sorted, shownNames()) : sorted;
      body.replaceChildren(...order.map((r) => castRow(r.name, r.index, r.unresolved, voices.get(r.name))));
      for (const [field, key] of gapInputs) el[key].value = String(state.script.gaps[field]);
      el.scriptUnnamed.value = state.script.unnamed;
    }

    function setScriptMode(on: boolean): void {
      el.scriptOn.checked = on;
      if (state.script.on === on) return;
      state.script = on ? scriptTurnedOn(state.script, state.lastCast) : { ...state.script, on: false };
      seams.view.dropCheckResult();
      seams.speech.dropAudio();
      seams.view.renderView();
      seams.view.renderPicked();
      renderCast();
    }

    async function askScriptMode(text: string): Promise<void> {
      if (state.script.on || !looksLikeScript(scriptLines(text))) return;
      const take = await ctx.confirmDialog(askScriptText, { title: '台本', ok: '読む', cancel: keepAsIsText });
      if (!take || state.script.on) return;
      setScriptMode(true);
      ctx.showMessage(scriptTakenText);
    }

    function renderLastCast(): void {
      const last = state.lastCast;
      const cast = last?.cast ?? [];
      el.castDefaults.replaceChildren(
        ...cast.map((entry) => {
          const item = doc.createElement('li');
          const voice = entry.speaker === null ? voiceFromName : voiceLabel(state.speakerList, entry.speaker);
          const forget = doc.createElement('button');
          forget.type = 'button';
          forget.textContent = forgetLabel;
          forget.addEventListener('click', () => {
            const now = state.lastCast;
            if (!now) return;
            state.lastCast = { ...now, cast: now.cast.filter((e) => e.name !== entry.name) } satisfies ScriptDefaults;
            writeLastCast();
            renderLastCast();
          });
          item.append(doc.createTextNode(`${entry.name} — ${voice} `), forget);
          return item;
        }),
      );
      el.castDefaultsEmpty.hidden = cast.length > 0;
    }

    el.scriptOn.addEventListener('change', () => {
      if (state.busy) {
        el.scriptOn.checked = state.script.on;
        return;
      }
      const on = el.scriptOn.checked;
      setScriptMode(on);
      ctx.showMessage(on ? scriptOnText : scriptOffText);
    });
    for (const [field, key] of gapInputs) {
      const input = el[key];
      input.addEventListener('change', () => {
        state.script = { ...state.script, gaps: { ...state.script.gaps, [field]: gapValue(field, input.value) } };
        saveLastCast();
        redrawSoon();
      });
    }
    el.scriptUnnamed.addEventListener('change', () => {
      state.script = { ...state.script, unnamed: el.scriptUnnamed.value === 'previous' ? 'previous' : 'narrator' };
      saveLastCast();
    });

    Object.assign(seams.speech, {
      renderCast: () => renderCast(),
      renderLastCast,
      askScriptMode,
      scriptSynthOptions: () =>
        scriptSynthOptionsOf({
          script: state.script,
          text: state.text,
          speakers: state.speakerList,
          speaker: Number(el.speaker.value),
          speed: speedScaleOf(el.speed.value),
        }),
    } satisfies Partial<SpeechContext['seams']['speech']>);
  },
};
