// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startPage } from '../app/start-page';
import { fakeBridge, loadPageMarkup } from '../testing/test-page';
import { FakeNative } from '../testing/fake-native';
import type { BridgeTable, NamedFile } from '../core/base/bridge-types';
import type { AppContext } from '../app/seams';
import type { PageSection } from '../shell/section';
import { castSection, scriptOffText, scriptOnText, scriptTakenText } from './cast-section';
import { copyRefusedText, creditsCopiedText, lineSaveSection, noLineWavsText } from './line-save-section';
import { synthesisSection } from './synthesis-section';
import { scriptSection } from './script-section';
import { changedSinceText } from '../core/speech/subtitle-save';
import { silence } from '../core/speech/wav';

const fmt = new Uint8Array([1, 0, 1, 0, 0xc0, 0x5d, 0, 0, 0x80, 0xbb, 0, 0, 2, 0, 16, 0]);
const speakers = [
  { name: 'ずんだもん', styles: [{ name: 'ノーマル', id: 3 }, { name: 'あまあま', id: 1 }] },
  { name: '春日部つむぎ', styles: [{ name: 'ノーマル', id: 8 }] },
];
const script = 'ずんだもん：やあ\n太郎：おう\n花子：はい\n地の文';

beforeEach(() => {
  loadPageMarkup(document);
  localStorage.clear();
});

async function boot(parts: Partial<BridgeTable> = {}, native = new FakeNative()): Promise<{ ctx: AppContext; bridge: BridgeTable }> {
  const seen: { ctx?: AppContext } = {};
  const spy: PageSection<AppContext> = { claims: [], install: (ctx) => void (seen.ctx = ctx) };
  const bridge = fakeBridge(parts, native);
  await startPage(document, bridge, [scriptSection, castSection, synthesisSection, lineSaveSection, spy]);
  const ctx = seen.ctx!;
  ctx.state.speakerList = speakers;
  return { ctx, bridge };
}

const rows = (ctx: AppContext) =>
  [...ctx.el.castTable.querySelectorAll<HTMLTableRowElement>('tbody tr')].map((row) => [row.dataset.name, row.classList.contains('unresolved')]);

function turnOn(ctx: AppContext, text = script): void {
  ctx.el.editor.value = text;
  ctx.setText(text);
  ctx.el.scriptOn.checked = true;
  ctx.el.scriptOn.dispatchEvent(new Event('change'));
}

describe('the script-on box', () => {
  it('turns script mode on and off with its messages and shows the cast panel', async () => {
    const { ctx } = await boot();
    expect(ctx.el.scriptOn.disabled).toBe(false);
    turnOn(ctx);
    expect([ctx.state.script.on, ctx.el.castPanel.hidden, ctx.el.saveLines.hidden, ctx.el.message.textContent]).toEqual([true, false, false, scriptOnText]);
    ctx.el.scriptOn.checked = false;
    ctx.el.scriptOn.dispatchEvent(new Event('change'));
    expect([ctx.state.script.on, ctx.el.castPanel.hidden, ctx.el.saveLines.hidden, ctx.el.message.textContent]).toEqual([false, true, true, scriptOffText]);
  });

  it('is undone while an action runs', async () => {
    const { ctx } = await boot();
    ctx.state.busy = true;
    turnOn(ctx);
    expect([ctx.state.script.on, ctx.el.scriptOn.checked]).toEqual([false, false]);
  });

  it('copies the remembered cast into an empty cast, and drops the check result and the audio', async () => {
    const { ctx } = await boot();
    ctx.state.lastCast = { cast: [{ name: '太郎', speaker: 8, query: {} }], unnamed: 'previous', gaps: { same: 1, change: 2, blank: 3 } };
    ctx.state.checked = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };
    ctx.state.wav = silence(0.1, fmt);
    turnOn(ctx);
    expect(ctx.state.script).toEqual({ on: true, ...ctx.state.lastCast });
    expect([ctx.state.checked, ctx.state.wav]).toEqual([null, null]);
    expect([ctx.el.gapSame.value, ctx.el.gapChange.value, ctx.el.gapBlank.value, ctx.el.scriptUnnamed.value]).toEqual(['1', '2', '3', 'previous']);
  });
});

describe('askScriptMode', () => {
  it.each<[string, string, boolean]>([
    ['takes script mode on "読む"', 'ok', true],
    ['leaves it on "そのまま"', 'cancel', false],
  ])('%s', async (_name, button, on) => {
    const { ctx } = await boot();
    ctx.setText(script);
    const asked = ctx.seams.speech.askScriptMode(script);
    await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(true));
    expect([ctx.el.confirmTitle.textContent, ctx.el.confirmOk.textContent, ctx.el.confirmCancel.textContent]).toEqual(['台本', '読む', 'そのまま']);
    (button === 'ok' ? ctx.el.confirmOk : ctx.el.confirmCancel).click();
    await asked;
    expect(ctx.state.script.on).toBe(on);
    if (on) expect(ctx.el.message.textContent).toBe(scriptTakenText);
  });

  it('does not ask about a text that is no script', async () => {
    const { ctx } = await boot();
    await ctx.seams.speech.askScriptMode('太郎：やあ\n地の文\n地の文');
    expect(ctx.el.confirm.open).toBe(false);
  });
});

describe('the cast panel', () => {
  it('lists the names without a voice first and offers the engine voices', async () => {
    const { ctx } = await boot();
    turnOn(ctx);
    expect(rows(ctx)).toEqual([['太郎', true], ['花子', true], ['ずんだもん', false]]);
    expect([ctx.el.castCount.textContent, ctx.el.castUnresolved.textContent]).toEqual(['3', '・声が決まっていない名前 2']);
    const selects = [...ctx.el.castTable.querySelectorAll<HTMLSelectElement>('select.cast-voice')];
    expect([...selects[2]!.options].map((o) => o.textContent)).toEqual([
      '名前から: ずんだもん（ノーマル）',
      'ずんだもん（ノーマル）',
      'ずんだもん（あまあま）',
      '春日部つむぎ（ノーマル）',
    ]);
    expect(selects[0]!.options[0]!.textContent).toBe('決まっていない（語り手の声）');
    const pitch = ctx.el.castTable.querySelector<HTMLInputElement>('tr[data-name="花子"] input.cast-pitchScale')!;
    expect([pitch.min, pitch.max, pitch.step, pitch.placeholder]).toEqual(['-0.15', '0.15', '0.01', '0']);
  });

  it('a chosen voice and a voice setting are stored, remembered and written to the settings', async () => {
    const native = new FakeNative();
    const { ctx } = await boot({}, native);
    turnOn(ctx);
    const select = ctx.el.castTable.querySelector<HTMLSelectElement>('tr[data-name="太郎"] select')!;
    select.value = '8';
    select.dispatchEvent(new Event('change'));
    const pitch = ctx.el.castTable.querySelector<HTMLInputElement>('tr[data-name="太郎"] input.cast-pitchScale')!;
    pitch.value = '0.3';
    pitch.dispatchEvent(new Event('change'));
    expect(ctx.state.script.cast).toEqual([{ name: '太郎', speaker: 8, query: { pitchScale: 0.15 } }]);
    await vi.waitFor(() => expect(native.settings.script?.cast).toEqual([{ name: '太郎', speaker: 8, query: { pitchScale: 0.15 } }]));
    // The rows stay where they were while the user chooses; only the mark of the chosen name goes.
    await vi.waitFor(() => expect(rows(ctx)).toEqual([['太郎', false], ['花子', true], ['ずんだもん', false]]));
    const redrawn = ctx.el.castTable.querySelector<HTMLSelectElement>('tr[data-name="太郎"] select')!;
    expect(redrawn.value).toBe('8');
  });

  it('keeps its rows in place through several choices, and sorts again when drawn anew', async () => {
    const { ctx } = await boot();
    turnOn(ctx, 'ずんだもん：やあ\n太郎：おう\n花子：はい\n次郎：ええ');
    expect(rows(ctx)).toEqual([['太郎', true], ['花子', true], ['次郎', true], ['ずんだもん', false]]);
    // Each choice goes to the second row, as a user working down the table would pick.
    for (const voice of ['8', '1']) {
      const select = ctx.el.castTable.querySelectorAll<HTMLSelectElement>('tbody tr select.cast-voice')[voice === '8' ? 1 : 2]!;
      select.value = voice;
      select.dispatchEvent(new Event('change'));
      await vi.waitFor(() => expect(ctx.el.castTable.querySelectorAll('tbody tr.unresolved').length).toBe(voice === '8' ? 2 : 1));
    }
    expect(rows(ctx)).toEqual([['太郎', true], ['花子', false], ['次郎', false], ['ずんだもん', false]]);
    expect(ctx.state.script.cast.map((e) => [e.name, e.speaker])).toEqual([['花子', 8], ['次郎', 1]]);
    ctx.seams.speech.renderCast();
    expect(rows(ctx)).toEqual([['太郎', true], ['ずんだもん', false], ['花子', false], ['次郎', false]]);
  });

  it('gap inputs and the unnamed rule are stored and remembered', async () => {
    const { ctx } = await boot();
    turnOn(ctx);
    ctx.el.gapSame.value = '7';
    ctx.el.gapSame.dispatchEvent(new Event('change'));
    ctx.el.gapBlank.value = '';
    ctx.el.gapBlank.dispatchEvent(new Event('change'));
    ctx.el.scriptUnnamed.value = 'previous';
    ctx.el.scriptUnnamed.dispatchEvent(new Event('change'));
    expect([ctx.state.script.gaps, ctx.state.script.unnamed]).toEqual([{ same: 5, change: 0.4, blank: 0 }, 'previous']);
    expect([ctx.state.lastCast?.gaps, ctx.state.lastCast?.unnamed]).toEqual([{ same: 5, change: 0.4, blank: 0 }, 'previous']);
  });

  it('the settings page lists the remembered cast and forgets an entry', async () => {
    const native = new FakeNative();
    const { ctx } = await boot({}, native);
    ctx.state.lastCast = {
      cast: [{ name: '太郎', speaker: 8, query: {} }, { name: '花子', speaker: null, query: {} }],
      unnamed: 'narrator',
      gaps: { same: 0.15, change: 0.4, blank: 0.8 },
    };
    ctx.seams.speech.renderLastCast();
    const items = () => [...ctx.el.castDefaults.querySelectorAll('li')].map((li) => li.textContent);
    expect(items()).toEqual(['太郎 — 春日部つむぎ（ノーマル） 消す', '花子 — 声は名前から 消す']);
    expect(ctx.el.castDefaultsEmpty.hidden).toBe(true);
    ctx.el.castDefaults.querySelector('button')!.click();
    expect(items()).toEqual(['花子 — 声は名前から 消す']);
    await vi.waitFor(() => expect(native.settings.script?.cast.map((e) => e.name)).toEqual(['花子']));
    ctx.el.castDefaults.querySelector('button')!.click();
    expect(ctx.el.castDefaultsEmpty.hidden).toBe(false);
  });
});

describe('the saves after a synthesis', () => {
  function keepAudio(ctx: AppContext, voices: boolean): void {
    const wav = silence(0.5, fmt);
    const lineWavs = [0, 1, 2, 3].map((line) => ({
      line,
      wav,
      ...(voices ? { voice: { speaker: line === 0 ? 3 : 8, query: {}, who: null } } : {}),
    }));
    ctx.seams.speech.showAudio(
      { wav, lines: [0, 1, 2, 3].map((line) => ({ line, start: line, seconds: 0.5 })), lineWavs },
      ctx.state.text,
    );
  }

  it('writes one WAV a line, script.csv and credits.txt naming the voices the audio was made with', async () => {
    const saved: { folder?: string; files?: NamedFile[] } = {};
    const { ctx } = await boot({
      saveFiles: async (folder, files) => {
        Object.assign(saved, { folder, files });
        return '/tmp/原稿_台詞';
      },
    });
    turnOn(ctx);
    keepAudio(ctx, true);
    // A voice chosen after the synthesis was never heard: the credits keep the voices used.
    ctx.state.script.cast = [{ name: 'ずんだもん', speaker: 1, query: {} }];
    ctx.el.saveLines.click();
    await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(true));
    expect(saved.folder).toBe('原稿_台詞');
    expect(saved.files!.map((f) => f.name)).toEqual(['001_ずんだもん.wav', '002_太郎.wav', '003_花子.wav', '004_語り手.wav', 'script.csv', 'credits.txt']);
    const credits = new TextDecoder().decode(saved.files![5]!.bytes);
    expect(credits.split('\n').slice(0, 2)).toEqual(['使った声: ずんだもん（ノーマル）・春日部つむぎ（ノーマル）', 'クレジットの見本: VOICEVOX:ずんだもん、VOICEVOX:春日部つむぎ']);
    expect(new TextDecoder().decode(saved.files![4]!.bytes).split('\n')[1]).toBe('001_ずんだもん.wav,ずんだもん,やあ,0.50');
    expect(ctx.el.confirmText.textContent).toBe(`「/tmp/原稿_台詞」に保存しました。\n\n${credits}`);
    ctx.el.confirmCancel.click();
  });

  describe('the credits dialog after the per-line save', () => {
    const sample = 'VOICEVOX:ずんだもん、VOICEVOX:春日部つむぎ';
    async function savedAndAsked() {
      const { ctx } = await boot({ saveFiles: async () => '/tmp/原稿_台詞' });
      turnOn(ctx);
      keepAudio(ctx, true);
      ctx.el.saveLines.click();
      await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(true));
      expect([ctx.el.confirmTitle.textContent, ctx.el.confirmOk.textContent, ctx.el.confirmCancel.textContent]).toEqual(['使った声', 'クレジットを写す', '閉じる']);
      return ctx;
    }
    const clipboardOf = (ctx: AppContext, writeText: (text: string) => Promise<void>) =>
      Object.defineProperty(ctx.win.navigator, 'clipboard', { value: { writeText }, configurable: true });

    it('copies the credit sample line in the press and says so', async () => {
      const ctx = await savedAndAsked();
      const written: string[] = [];
      clipboardOf(ctx, async (text) => void written.push(text));
      ctx.el.confirmOk.click();
      await vi.waitFor(() => expect(ctx.el.message.textContent).toBe(creditsCopiedText));
      expect(written).toEqual([sample]);
    });

    it('says when neither the clipboard nor the selection copy would take it', async () => {
      const ctx = await savedAndAsked();
      clipboardOf(ctx, async () => {
        throw new Error('not allowed');
      });
      Object.assign(ctx.doc, { execCommand: () => false });
      ctx.el.confirmOk.click();
      await vi.waitFor(() => expect(ctx.el.message.textContent).toBe(copyRefusedText));
    });

    it('closed, copies nothing and leaves the save message', async () => {
      const ctx = await savedAndAsked();
      const writeText = vi.fn(async () => {});
      clipboardOf(ctx, writeText);
      const saved = ctx.el.message.textContent;
      ctx.el.confirmCancel.click();
      await vi.waitFor(() => expect(ctx.el.confirm.open).toBe(false));
      expect(writeText).not.toHaveBeenCalled();
      expect(ctx.el.message.textContent).toBe(saved);
    });
  });

  it('refuses the per-line save without line WAVs', async () => {
    const { ctx } = await boot();
    turnOn(ctx);
    const wav = silence(0.5, fmt);
    ctx.seams.speech.showAudio({ wav, lines: [{ line: 0, start: 0, seconds: 0.5 }], lineWavs: [{ line: 0, wav }] }, ctx.state.text);
    ctx.state.lineWavs = [];
    ctx.el.saveLines.disabled = false;
    ctx.el.saveLines.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe(noLineWavsText));
  });

  it('refuses the subtitle save after a fix, and saves the chosen format with the remembered choice', async () => {
    const texts: [string, string][] = [];
    const { ctx } = await boot({
      saveText: async (name, text) => {
        texts.push([name, text]);
        return true;
      },
    });
    turnOn(ctx);
    keepAudio(ctx, true);
    ctx.state.fixes = [{ begin: 6, end: 7, reading: 'やあ' }];
    ctx.el.saveSrt.click();
    expect(ctx.el.message.textContent).toBe(changedSinceText);
    ctx.state.fixes = [];
    ctx.el.saveSrt.click();
    const dialog = ctx.el.subtitleDialog;
    await vi.waitFor(() => expect(dialog.open).toBe(true));
    dialog.querySelector<HTMLInputElement>('input[name="subtitle-format"][value="vtt"]')!.click();
    dialog.querySelector<HTMLInputElement>('#subtitle-ok')!.click();
    await vi.waitFor(() => expect(texts).toHaveLength(1));
    expect(texts[0]![0]).toBe('原稿.vtt');
    expect(texts[0]![1]).toContain('ずんだもん：やあ');
    expect(JSON.parse(localStorage.getItem('sorumika.subtitleChoice')!)).toEqual({ format: 'vtt', ruby: 'none', scope: 'decided', names: true });
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('字幕（WebVTT・ルビなし・話し手の名前付き）を保存しました'));
  });

  it('the subtitle dialog turns "ruby" into "paren" when SRT is chosen, and hides the scope without ruby', async () => {
    const { ctx } = await boot();
    turnOn(ctx);
    keepAudio(ctx, false);
    ctx.el.saveSrt.click();
    const dialog = ctx.el.subtitleDialog;
    await vi.waitFor(() => expect(dialog.open).toBe(true));
    const pick = (name: string, value: string) => {
      dialog.querySelector<HTMLInputElement>(`input[name="${name}"][value="${value}"]`)!.click();
      dialog.dispatchEvent(new Event('change'));
    };
    const scope = dialog.querySelector<HTMLElement>('#subtitle-scope-box')!;
    const tag = dialog.querySelector<HTMLInputElement>('#subtitle-ruby-tag')!;
    expect([tag.disabled, scope.hidden]).toEqual([true, true]);
    pick('subtitle-format', 'vtt');
    pick('subtitle-ruby', 'ruby');
    expect([tag.disabled, scope.hidden]).toEqual([false, false]);
    pick('subtitle-format', 'srt');
    expect([tag.disabled, [...dialog.querySelectorAll<HTMLInputElement>('input[name="subtitle-ruby"]')].find((i) => i.checked)!.value]).toEqual([true, 'paren']);
    dialog.querySelector<HTMLButtonElement>('#subtitle-ok')!.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('ルビを入れるには、先に「読みを確かめる」を押してください'));
  });
});
