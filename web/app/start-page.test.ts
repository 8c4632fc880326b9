// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startPage } from './start-page';
import { fakeBridge, loadPageMarkup, testSettings } from '../testing/test-page';
import type { AppContext } from './seams';
import { featureControls, type PageSection } from '../shell/section';
import { unavailableTitle } from '../shell/availability';
import { proofreadTitle } from '../shell/local-mode';
import type { BridgeTable } from '../core/base/bridge-types';

beforeEach(() => {
  loadPageMarkup(document);
  localStorage.clear();
});

/** A section that fills the seams with spies and hands the context out. */
function spySection(claims: PageSection<AppContext>['claims'] = []) {
  const seen: { ctx?: AppContext } = {};
  const section: PageSection<AppContext> = {
    claims,
    install(ctx) {
      seen.ctx = ctx;
      ctx.seams.welcome = { showWelcome: vi.fn() };
      ctx.seams.settings = { showSettings: vi.fn(async () => {}) };
      ctx.seams.records = { ...ctx.seams.records, renderDictList: vi.fn(), renderDictPicker: vi.fn(), renderMisreads: vi.fn(), renderSentLog: vi.fn() };
      ctx.seams.costs = { ...ctx.seams.costs, renderCosts: vi.fn() };
      ctx.seams.view = { ...ctx.seams.view, renderView: vi.fn(), renderPicked: vi.fn() };
    },
  };
  return { section, seen };
}

async function boot(bridge: BridgeTable, claims: PageSection<AppContext>['claims'] = []) {
  const { section, seen } = spySection(claims);
  await startPage(document, bridge, [section]);
  return seen.ctx as AppContext;
}

describe('startPage', () => {
  it('installs the sections before the boot and keeps unclaimed feature controls disabled', async () => {
    const ctx = await boot(fakeBridge(), ['check', 'openSettings']);
    expect(ctx.el.check.disabled).toBe(false);
    expect(ctx.el.openSettings.disabled).toBe(false);
    expect([ctx.el.open, ctx.el.synth, ctx.el.save, ctx.el.dictionary, ctx.el.scriptOn, ctx.el.tabView].every((c) => c.disabled)).toBe(true);
    await ctx.runBusy('…', async () => {});
    expect(ctx.el.check.disabled).toBe(false);
    expect(ctx.el.synth.disabled).toBe(true);
  });

  it('disables every unclaimed feature control with a tooltip that says it is not ready', async () => {
    const ctx = await boot(fakeBridge(), ['check', 'costSave', 'proofread']);
    const unclaimed = featureControls.filter((key) => !['check', 'costSave', 'proofread'].includes(key));
    expect(unclaimed.filter((key) => !ctx.el[key].disabled || ctx.el[key].title !== unavailableTitle)).toEqual([]);
    expect([ctx.el.check, ctx.el.costSave].map((c) => [c.disabled, c.title])).toEqual([[false, ''], [false, '']]);
    expect(ctx.el.proofread.title).toBe(proofreadTitle);
  });

  it('keeps the tooltip of an unclaimed control when local mode changes', async () => {
    const ctx = await boot(fakeBridge({ settingsGet: async () => ({ ...testSettings, dictionary: 'kindai_bungo' }) }));
    expect([ctx.el.proofread.disabled, ctx.el.proofread.title]).toEqual([true, unavailableTitle]);
  });

  it('hands the loaded lists to the sections that draw them', async () => {
    const dicts = [{ id: 'mine', name: 'マイ辞書', entries: [{ surface: '寒気', fixed: 'さむけ' }] }];
    const ctx = await boot(fakeBridge({
      settingsGet: async () => ({ ...testSettings, script: { cast: [], unnamed: 'previous', gaps: { same: 0, change: 0, blank: 0 } } }),
      userdictGet: async () => ({ dicts, broken: false }),
    }));
    expect(ctx.state.dicts).toEqual(dicts);
    expect(ctx.state.lastCast?.unnamed).toBe('previous');
    expect(ctx.seams.records.renderDictList).toHaveBeenCalled();
    expect(ctx.seams.records.renderDictPicker).toHaveBeenCalled();
    expect(ctx.seams.records.renderMisreads).toHaveBeenCalled();
    expect(ctx.seams.costs.renderCosts).toHaveBeenCalled();
    expect(ctx.seams.view.renderPicked).toHaveBeenCalled();
    expect(ctx.el.tokenState.textContent).toBe('鍵は保存されています');
  });

  it('opens the welcome through its seam on the first start without a token', async () => {
    const ctx = await boot(fakeBridge({ tokenStatus: async () => false }));
    expect(ctx.seams.welcome.showWelcome).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('sorumika.welcomed')).toBe('1');
    expect(ctx.el.mode.value).toBe('fast');
    expect(ctx.el.tokenState.textContent).toBe('鍵はまだありません');
  });

  it('goes on when the secret store fails: the error is shown and the settings open on the basic page', async () => {
    const bridge = fakeBridge({ tokenStatus: () => Promise.reject('keyring: the secret service is not running') });
    const ctx = await boot(bridge);
    const told = 'キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（the secret service is not running）';
    expect(ctx.el.tokenState.textContent).toBe(told);
    expect(ctx.el.message.textContent).toBe(told);
    expect(ctx.seams.settings.showSettings).toHaveBeenCalledWith('basic');
    expect(ctx.seams.welcome.showWelcome).not.toHaveBeenCalled();
    expect(ctx.el.mode.value).not.toBe('fast');
    expect(ctx.el.status.textContent).toBe(`API: ${told} / VOICEVOX: つながる（3 声）`);
    expect(bridge.latestRelease).toHaveBeenCalled();
  });

  it.each(['settingsGet', 'costsGet', 'misreadsGet', 'userdictGet'] as const)(
    'ends the boot when %s fails, before the probe',
    async (name) => {
      const bridge = fakeBridge({ [name]: () => Promise.reject('poisoned lock: another task failed inside') });
      await expect(startPage(document, bridge, [])).rejects.toBe('poisoned lock: another task failed inside');
      expect(bridge.http).not.toHaveBeenCalled();
      expect(bridge.latestRelease).not.toHaveBeenCalled();
    },
  );

  it('fails with "missing #" before any handler when the markup lacks an element', async () => {
    document.getElementById('message')!.remove();
    const bridge = fakeBridge();
    await expect(startPage(document, bridge, [])).rejects.toThrow('missing #message');
    expect(bridge.settingsGet).not.toHaveBeenCalled();
  });

  it('opens the cost page from a message that reports AI token use, and shows the editor tab at start', async () => {
    const ctx = await boot(fakeBridge());
    expect([ctx.el.editor.hidden, ctx.el.view.hidden]).toEqual([false, true]);
    ctx.showTab('view');
    expect([ctx.el.editor.hidden, ctx.el.view.hidden]).toEqual([true, false]);
    expect([ctx.el.tabEdit.classList.contains('active'), ctx.el.tabView.classList.contains('active')]).toEqual([false, true]);
    ctx.showMessage('保存しました');
    ctx.el.message.click();
    expect(ctx.seams.settings.showSettings).not.toHaveBeenCalled();
    ctx.showMessage('確かめました（上位の AI 入力 1,024・出力 80）');
    ctx.el.message.click();
    expect(ctx.seams.settings.showSettings).toHaveBeenCalledWith('cost');
  });

  it('sets the toolbar for the local analyzer when the settings choose it', async () => {
    const ctx = await boot(fakeBridge({ settingsGet: async () => ({ ...testSettings, dictionary: 'kindai_bungo' }) }), ['proofread']);
    expect(ctx.isLocal()).toBe(true);
    expect([ctx.el.mode.disabled, ctx.el.autoDepth.disabled, ctx.el.domain.disabled]).toEqual([true, true, true]);
    expect(ctx.el.mode.closest('label')?.hidden).toBe(true);
    expect(ctx.el.proofread.disabled).toBe(true);
    expect(ctx.el.proofread.title).toBe('このパソコンの辞書では使えません（読みを今の言葉の読みに直してしまうおそれがあるため）');
    ctx.el.dictionary.value = 'modern';
    ctx.applyLocalMode();
    expect(ctx.el.proofread.disabled).toBe(false);
    expect(ctx.el.mode.closest('label')?.hidden).toBe(false);
  });
});
