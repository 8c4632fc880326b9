// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Misread } from '../core/base/bridge-types';
import type { AppContext } from '../app/seams';
import { FakeNative } from '../testing/fake-native';
import type { PageSection } from '../shell/section';
import { startPage } from '../app/start-page';
import { fakeBridge, loadPageMarkup, relayAnswer } from '../testing/test-page';
import type { AnalysisToken, CheckResult } from '../core/check/check-types';
import { learnNoticedKey, learnSendKey, learnSentKey } from '../core/dict/learn-item';
import { misreadsSection } from './misreads-section';
import { misreadsToCsv, misreadsToJson, recordMisreadsKey } from '../core/dict/misreads-log';

beforeEach(() => {
  loadPageMarkup(document);
  localStorage.clear();
});

const misread = (i: number): Misread => ({
  at: `2026-12-17T10:00:${String(i % 60).padStart(2, '0')}.000Z`,
  sentence: `今日${i}は晴れ`,
  begin: 0,
  end: 2,
  surface: '今日',
  wrong: i % 2 === 0 ? 'こんにち' : '',
  right: 'きょう',
  how: i % 2 === 0 ? 'fix' : 'range',
  mode: 'standard',
  depth: 1,
  dictionary: 'modern',
  source: 'zel',
});

const text = '昨日は大雨で川があふれた';
const words = ['昨日', 'は', '大雨', 'で', '川', 'が', 'あふれた'];
function checkedOf(): CheckResult {
  const tokens: AnalysisToken[] = [];
  let at = 0;
  for (const [index, surface] of words.entries()) {
    tokens.push({ index, begin: at, end: at + surface.length, surface, reading: 'よみ', reading_raw: 'ヨミ', pos: ['名詞', '普通名詞', '*', '*'], dictionary_form: surface, is_oov: false });
    at += surface.length;
  }
  const decision = { begin: 3, end: 5, site_id: 's1', entry_id: 'e1', surface: '大雨', reading: 'だいう', source: 'zel', confidence: 0.9, probabilities: null, tokenizer_reading: 'おおあめ', changed_from_tokenizer: true, latency_ms: null };
  return {
    chunks: [{ offset: 0, response: { decisions: [decision], sites: [], outputs: { tokens }, meta: { degraded: false, warnings: [], mode: 'standard' } } }],
    decisions: [decision],
    sites: [],
    tokens,
    degraded: false,
    warnings: [],
  };
}

/** Starts the page with this section and a stand-in settings seam; the text is checked. */
async function start(native = new FakeNative(), parts: Parameters<typeof fakeBridge>[0] = {}) {
  const bridge = fakeBridge(parts, native);
  const seen: { ctx?: AppContext } = {};
  const probe: PageSection<AppContext> = {
    claims: [],
    install(ctx) {
      seen.ctx = ctx;
      ctx.seams.settings = { showSettings: vi.fn(async () => {}) };
      ctx.seams.check = { ...ctx.seams.check, analysedText: () => ctx.state.text };
    },
  };
  await startPage(document, bridge, [probe, misreadsSection]);
  const ctx = seen.ctx as AppContext;
  ctx.state.text = text;
  ctx.state.checked = checkedOf();
  return { ctx, bridge, native, el: ctx.el };
}

const itemTexts = (list: HTMLElement) => [...list.querySelectorAll('li')].map((li) => li.textContent);

describe('the log on the settings page', () => {
  it('shows the count and the 20 newest records at start', async () => {
    const native = new FakeNative();
    native.misreads = { records: Array.from({ length: 25 }, (_, i) => misread(i)), broken: false };
    const { el } = await start(native);
    expect(el.misreadsCount.textContent).toBe('25 件（新しい 20 件を出しています）');
    const items = itemTexts(el.misreadsList);
    expect(items).toHaveLength(20);
    expect(items.slice(0, 2)).toEqual(['今日: こんにち → きょう（候補・ほかの読み）「今日0は晴れ」', '今日: （読み無し） → きょう（範囲の欄）「今日1は晴れ」']);
  });

  it('says so when the log is empty', async () => {
    const { el } = await start();
    expect([el.misreadsCount.textContent, itemTexts(el.misreadsList)]).toEqual(['まだ記録はありません', []]);
  });

  it.each<[string | null, boolean]>([
    [null, true],
    ['1', true],
    ['0', false],
  ])('ticks the switch for a stored %s', async (stored, checked) => {
    if (stored !== null) localStorage.setItem(recordMisreadsKey, stored);
    const { el } = await start();
    expect(el.misreadsOn.checked).toBe(checked);
  });

  it.each<[boolean, string, string]>([
    [false, '0', '誤読の記録に残しません'],
    [true, '1', '直したときに誤読の記録に残します'],
  ])('the switch set to %s stores %s and says so', async (on, stored, message) => {
    const { el } = await start();
    el.misreadsOn.checked = on;
    el.misreadsOn.dispatchEvent(new Event('change'));
    expect([localStorage.getItem(recordMisreadsKey), el.settingsMessage.textContent]).toEqual([stored, message]);
  });

  it('records a correction through the seam with the toolbar at that moment, and redraws', async () => {
    const { ctx, el, native } = await start();
    el.mode.value = 'max';
    el.autoDepth.value = '2';
    const before = ctx.seams.records.currentReading(3, 5);
    expect(before).toEqual({ reading: 'だいう', source: 'zel' });
    await ctx.seams.records.recordCorrection(3, 5, before, 'おおあめ', 'fix');
    const record = { sentence: text, begin: 3, end: 5, surface: '大雨', wrong: 'だいう', right: 'おおあめ', how: 'fix', mode: 'max', depth: 2, dictionary: 'modern', source: 'zel' };
    expect(native.misreads.records).toEqual([{ at: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/), ...record }]);
    expect(ctx.state.misreads).toEqual(native.misreads.records);
    expect(itemTexts(el.misreadsList)).toEqual([`大雨: だいう → おおあめ（候補・ほかの読み）「${text}」`]);
    await ctx.seams.records.dropCorrection(3, 5, 'おおあめ');
    expect([native.misreads.records, el.misreadsCount.textContent]).toEqual([[], 'まだ記録はありません']);
  });

  it('records nothing with the switch off or with the sample open', async () => {
    const { ctx, native } = await start();
    localStorage.setItem(recordMisreadsKey, '0');
    await ctx.seams.records.recordCorrection(3, 5, { reading: 'だいう', source: 'zel' }, 'おおあめ', 'fix');
    localStorage.setItem(recordMisreadsKey, '1');
    ctx.state.openedSample = { project: { text } } as never;
    await ctx.seams.records.recordCorrection(3, 5, { reading: 'だいう', source: 'zel' }, 'おおあめ', 'fix');
    expect(native.callsOf('misreadsSet')).toEqual([]);
  });
});

describe('exports and clearing', () => {
  const saving = (answer: boolean | 'fails') =>
    vi.fn(async (_name: string, _text: string) => {
      if (answer === 'fails') throw 'could not write: Permission denied';
      return answer;
    });

  it.each<[string, 'misreadsCsv' | 'misreadsJson', string, (r: Misread[]) => string]>([
    ['CSV', 'misreadsCsv', '誤読の記録.csv', misreadsToCsv],
    ['JSON', 'misreadsJson', '誤読の記録.json', misreadsToJson],
  ])('exports the log as %s under its name and says so', async (_, button, name, format) => {
    const native = new FakeNative();
    native.misreads = { records: [misread(0), misread(1)], broken: false };
    const saveText = saving(true);
    const { el } = await start(native, { saveText });
    el[button].click();
    await vi.waitFor(() => expect(el.settingsMessage.textContent).toBe(`誤読の記録を書き出しました（${name}。原稿の文が入っています）`));
    expect(saveText.mock.calls).toEqual([[name, format([misread(0), misread(1)])]]);
  });

  it.each<[string, boolean | 'fails']>([
    ['a cancelled dialog', false],
    ['a failed write', 'fails'],
  ])('shows nothing after %s', async (_, answer) => {
    const saveText = saving(answer);
    const { el } = await start(new FakeNative(), { saveText });
    el.misreadsCsv.click();
    await vi.waitFor(() => expect(saveText).toHaveBeenCalled());
    // Once the dialog's answer is settled, what the section does with it runs before the next task.
    await Promise.allSettled(saveText.mock.results.map((result) => result.value));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(el.settingsMessage.textContent).toBe('');
  });

  it('arms the clear button with one click and clears with the next, however much later', async () => {
    const native = new FakeNative();
    native.misreads = { records: [misread(0)], broken: false };
    const { el, ctx } = await start(native);
    el.misreadsClear.click();
    expect([el.misreadsClear.textContent, native.callsOf('misreadsSet').length]).toEqual(['本当に全部消す', 0]);
    vi.useFakeTimers();
    try {
      await vi.advanceTimersByTimeAsync(60 * 60_000);
    } finally {
      vi.useRealTimers();
    }
    el.misreadsClear.click();
    expect(el.misreadsClear.textContent).toBe('全部消す');
    await vi.waitFor(() => expect(el.settingsMessage.textContent).toBe('誤読の記録を全部消しました'));
    expect([native.misreads.records, ctx.state.misreads, el.misreadsCount.textContent]).toEqual([[], [], 'まだ記録はありません']);
  });

  it('shows the error of a clear that fails and keeps the log', async () => {
    const native = new FakeNative();
    native.misreads = { records: [misread(0)], broken: false };
    native.failing.misreadsSet = 'could not write misreadings.json: Read-only file system';
    const { el, ctx } = await start(native);
    el.misreadsClear.click();
    el.misreadsClear.click();
    await vi.waitFor(() => expect(el.settingsMessage.textContent).toBe('could not write misreadings.json: Read-only file system'));
    expect(ctx.state.misreads).toEqual([misread(0)]);
  });
});

describe('reports and the sent list', () => {
  it('draws the stored sent list and the switch at start', async () => {
    localStorage.setItem(learnSendKey, '0');
    localStorage.setItem(learnSentKey, JSON.stringify([{ surface: '大雨', before: '', after: 'おおあめ', source: '', left: ['は'], right: ['で'], how: 'fix', mode: '', dict_version: '', tokenizer: '', at: 'T' }]));
    const { el } = await start();
    expect([el.learnOn.checked, el.learnSentCount.textContent, itemTexts(el.learnSentList)]).toEqual([
      false,
      '1 件（新しい 20 件を出しています）',
      ['大雨: （読み無し） → おおあめ（前後: は・□・で）'],
    ]);
  });

  it('shows the notice at the first correction, sends nothing until it is closed, then sends after 3 s and draws the sent list', async () => {
    const native = new FakeNative();
    native.routes['/v1/learn'] = relayAnswer(202, { accepted: 1 });
    const { ctx, el } = await start(native);
    expect([el.learnSentCount.textContent, el.learnNotice.hidden]).toEqual(['まだ送っていません', true]);
    const learnSent = () => native.callsOf('http').map((call) => call.args[0] as { path: string; body: string }).filter((r) => r.path === '/v1/learn');
    vi.useFakeTimers();
    try {
      await ctx.seams.records.recordCorrection(3, 5, { reading: 'だいう', source: 'zel' }, 'おおあめ', 'fix');
      expect(el.learnNotice.hidden).toBe(false);
      expect(el.learnNoticeText.textContent).toContain('（例: 大雨 だいう → おおあめ、前後: 昨日・は・□・で・川）');
      expect(localStorage.getItem(learnNoticedKey)).toBe('1');
      await vi.advanceTimersByTimeAsync(10_000);
      expect(learnSent()).toEqual([]);
      el.learnNoticeClose.click();
      expect(el.learnNotice.hidden).toBe(true);
      await vi.advanceTimersByTimeAsync(3000);
    } finally {
      vi.useRealTimers();
    }
    await vi.waitFor(() => expect(el.learnSentCount.textContent).toBe('1 件（新しい 20 件を出しています）'));
    expect(learnSent().map((r) => JSON.parse(r.body))).toEqual([
      { items: [{ surface: '大雨', before: 'だいう', after: 'おおあめ', source: 'zel', left: ['昨日', 'は'], right: ['で', '川'], how: 'fix', mode: 'standard', dict_version: '', tokenizer: '' }] },
    ]);
  });

  it('the notice\'s settings button hides it and opens the basic page, where the switch is', async () => {
    const { ctx, el } = await start();
    await ctx.seams.records.recordCorrection(3, 5, { reading: 'だいう', source: 'zel' }, 'おおあめ', 'fix');
    expect(el.learnNotice.hidden).toBe(false);
    el.learnNoticeSettings.click();
    expect([el.learnNotice.hidden, vi.mocked(ctx.seams.settings.showSettings).mock.calls]).toEqual([true, [['basic']]]);
    expect(el.learnOn.closest('[data-page]')?.getAttribute('data-page')).toBe('basic');
  });

  it('switching reporting off stores "0", says so and drops what waits', async () => {
    const native = new FakeNative();
    native.routes['/v1/learn'] = relayAnswer(202, { accepted: 1 });
    const { ctx, el } = await start(native);
    vi.useFakeTimers();
    try {
      await ctx.seams.records.recordCorrection(3, 5, { reading: 'だいう', source: 'zel' }, 'おおあめ', 'fix');
      el.learnOn.checked = false;
      el.learnOn.dispatchEvent(new Event('change'));
      el.learnOn.checked = true;
      el.learnOn.dispatchEvent(new Event('change'));
      await vi.advanceTimersByTimeAsync(5000);
    } finally {
      vi.useRealTimers();
    }
    expect(native.callsOf('http').filter((c) => (c.args[0] as { path: string }).path === '/v1/learn')).toEqual([]);
    expect([localStorage.getItem(learnSendKey), el.settingsMessage.textContent]).toEqual(['1', '直した読みを、辞書の改善のため SoruMika に送ります']);
    el.learnOn.checked = false;
    el.learnOn.dispatchEvent(new Event('change'));
    expect([localStorage.getItem(learnSendKey), el.settingsMessage.textContent]).toEqual(['0', '直した読みを送りません（このパソコンの中の辞書・誤読の記録はそのままです）']);
  });
});
