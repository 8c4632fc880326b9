// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, testContext } from '../testing/test-page';
import { chapterSection } from './chapter-section';
import { openPanelChapters } from './chapter-panel';
import { synthesisSection } from './synthesis-section';
import { fileOf } from './chapter-run';
import { findChapters } from '../core/speech/chapters';
import type { BridgeTable } from '../core/base/bridge-types';
import type { CheckResult } from '../core/check/check-types';
import { FakeAudioContext, rampWav, rangedFetch } from '../testing/fake-audio';

function panelPage(text: string, bridge?: Partial<BridgeTable>) {
  const ctx = testContext(fakeBridge(bridge));
  synthesisSection.install(ctx);
  chapterSection.install(ctx);
  ctx.state.text = text;
  ctx.el.editor.value = text;
  const rowsNow = () => [...ctx.el.chapterTable.querySelectorAll('tbody tr')];
  vi.useFakeTimers();
  let before: number;
  try {
    ctx.seams.speech.refreshChaptersSoon();
    vi.advanceTimersByTime(299);
    before = rowsNow().length;
    vi.advanceTimersByTime(1);
  } finally {
    vi.useRealTimers();
  }
  const rows = rowsNow().map((row) => [...row.querySelectorAll('td')].map((cell) => ({ text: cell.textContent, warn: cell.classList.contains('cast-warn') })));
  return { ctx, before, rows };
}

describe('the chapter panel', () => {
  it('is hidden while the text has no heading line', () => {
    const { ctx } = panelPage('ただの文。');
    expect(ctx.el.chapterPanel.hidden).toBe(true);
  });

  it('draws one row a chapter after the wait, with the preamble, the states and the flags', () => {
    const long = 'あ'.repeat(20_001);
    const { ctx, before, rows } = panelPage(`前書き\n# ${'題'.repeat(41)}\n${long}\n# ${'題'.repeat(40)}\n短い`);
    expect(before).toBe(0);
    expect(ctx.el.chapterPanel.hidden).toBe(false);
    expect(ctx.el.chapterCount.textContent).toBe('3');
    expect(ctx.el.chapterState.textContent).toBe('・書き出した 0/3');
    expect(ctx.el.chapterFolder.textContent).toBe('書き出し先: まだ選んでいません');
    expect(rows.map((r) => [r[0]?.text, r[3]?.text])).toEqual([['—', 'まだ'], ['1', 'まだ'], ['2', 'まだ']]);
    expect(rows[0]?.[1]?.text).toBe('はじめ');
    expect(rows.map((r) => [r[1]?.warn, r[2]?.warn])).toEqual([[false, false], [true, true], [false, false]]);
    expect(ctx.el.chaptersConcat.disabled).toBe(true);
  });

  it.each([
    ['a few chapters', openPanelChapters, true],
    ['more chapters than fit beside the text', openPanelChapters + 1, false],
  ])('appears open for %s and closed for more, then keeps what the user chose', (_, count, open) => {
    const text = (n: number) => Array.from({ length: n }, (__, i) => `# 第${i + 1}章\n本文。`).join('\n');
    const { ctx } = panelPage(text(count));
    const redraw = () => {
      vi.useFakeTimers();
      try {
        ctx.seams.speech.refreshChaptersSoon();
        vi.advanceTimersByTime(300);
      } finally {
        vi.useRealTimers();
      }
    };
    expect([ctx.el.chapterPanel.hidden, ctx.el.chapterPanel.open]).toEqual([false, open]);
    // The user turns it the other way; redraws for edits leave it so.
    ctx.el.chapterPanel.open = !open;
    ctx.state.text = text(count + 3);
    redraw();
    expect([ctx.el.chapterCount.textContent, ctx.el.chapterPanel.open]).toEqual([String(count + 3), !open]);
    // A manuscript without chapters hides it; the next one with many decides anew.
    ctx.state.text = '見出しの無い文。';
    redraw();
    ctx.state.text = text(openPanelChapters + 10);
    redraw();
    expect([ctx.el.chapterPanel.hidden, ctx.el.chapterPanel.open]).toEqual([false, false]);
  });

  it('"聞く" puts the written chapter into the player from its address, reading only its header; "WAVを保存" reads it whole only then', async () => {
    const text = '前書き\n# 第一章\n本文です。';
    const wav = rampWav(10 * 8000, 8000);
    const url = 'sorumika://app/media/00112233445566778899aabbccddeeff';
    const chaptersRead = vi.fn(async () => wav);
    const chaptersListen = vi.fn(async () => url);
    const saveBytes = vi.fn(async () => true);
    const first = findChapters(text)[1]!;
    const file = fileOf(first, findChapters(text));
    const { ctx } = panelPage(text, { chaptersRead, chaptersListen, saveBytes });
    const served = rangedFetch(wav);
    const fetched = vi.spyOn(ctx.win, 'fetch').mockImplementation((input, init) => served.fetch(String(input), init));
    const audio = new FakeAudioContext();
    (ctx.win as unknown as { AudioContext: unknown }).AudioContext = function () {
      return audio;
    };
    const createObjectURL = vi.spyOn(URL, 'createObjectURL');
    ctx.state.chapterDir = '/home/user/朗読';
    ctx.state.chapters.done = [{ key: 'k', file, seconds: 90 }];
    ctx.el.readHeadings.dispatchEvent(new Event('change')); // redraws at once
    const [preamble, chapter] = [...ctx.el.chapterTable.querySelectorAll<HTMLButtonElement>('.chapter-listen')];
    expect([preamble!.disabled, chapter!.disabled]).toEqual([true, false]);
    chapter!.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('第一章 の音声を読み込みました'));
    expect(chaptersListen).toHaveBeenCalledWith(file);
    expect(fetched).toHaveBeenCalledWith(url, expect.anything());
    const bar = (selector: string) => ctx.doc.querySelector<HTMLElement>(`.player-bar ${selector}`)!;
    expect([ctx.el.player.hidden, bar('.player-time').textContent]).toEqual([false, '0:00 / 0:10']);
    // No byte of the chapter but its header came into the page.
    expect(served.asked).toEqual([[0, 64 * 1024]]);
    expect(chaptersRead).not.toHaveBeenCalled();
    expect(createObjectURL).not.toHaveBeenCalled();
    expect([ctx.state.wav, ctx.el.player.hasAttribute('src')]).toEqual([null, false]);
    expect([ctx.el.saveWav.disabled, ctx.el.clearAudio.disabled, ctx.el.saveSrt.disabled, ctx.el.saveLines.disabled]).toEqual([false, false, true, true]);

    // The bar plays it through Web Audio.
    bar('.player-toggle').click();
    await vi.waitFor(() => expect(audio.sources.length).toBeGreaterThan(0));
    expect(bar('.player-toggle').textContent).toBe('一時停止');

    ctx.el.saveWav.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('WAV を保存しました'));
    expect(chaptersRead).toHaveBeenCalledExactlyOnceWith(file);
    expect(saveBytes).toHaveBeenCalledWith(expect.stringMatching(/\.wav$/), wav);

    // Dropped, nothing is left to save or play.
    ctx.el.clearAudio.click();
    expect(audio.live()).toEqual([]);
    expect([ctx.state.listened, ctx.el.player.hidden, ctx.el.saveWav.disabled, bar('.player-time').textContent]).toEqual([null, true, true, '0:00 / 0:00']);
    createObjectURL.mockRestore();
  });

  it('"聞く" with a file the folder refuses shows the refusal and leaves the player as it was', async () => {
    const text = '前書き\n# 第一章\n本文です。';
    const file = fileOf(findChapters(text)[1]!, findChapters(text));
    const chaptersListen = vi.fn(async () => {
      throw '章の音声がありません';
    });
    const { ctx } = panelPage(text, { chaptersListen });
    ctx.state.chapterDir = '/home/user/朗読';
    ctx.state.chapters.done = [{ key: 'k', file, seconds: 90 }];
    ctx.el.readHeadings.dispatchEvent(new Event('change'));
    ctx.el.chapterTable.querySelectorAll<HTMLButtonElement>('.chapter-listen')[1]!.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toContain('章の音声がありません'));
    expect([ctx.el.player.hasAttribute('src'), ctx.state.listened, ctx.el.saveWav.disabled]).toEqual([false, null, true]);
  });

  describe('a click on a chapter\'s number or title', () => {
    const text = '前書き\n# 第一章\n本文です。\n## 第二節\n続き。';

    it('without a check result puts the editor\'s caret at the heading and says so', () => {
      const { ctx } = panelPage(text);
      const cells = ctx.el.chapterTable.querySelectorAll<HTMLElement>('tbody tr:nth-child(3) .chapter-jump');
      expect(cells).toHaveLength(2);
      for (const cell of cells) {
        ctx.el.editor.setSelectionRange(0, 0);
        cell.click();
        expect(ctx.el.editor.selectionStart).toBe(text.indexOf('## 第二節'));
        expect(ctx.el.message.textContent).toBe('第二節 を出しました');
      }
    });

    it('with the reading view shown scrolls the view to the heading\'s words, and the preamble to its first character', () => {
      const { ctx } = panelPage(text);
      ctx.state.checked = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] } as CheckResult;
      ctx.el.view.hidden = false;
      const viewRange = vi.fn(() => null);
      ctx.seams.view.viewRange = viewRange;
      const rows = ctx.el.chapterTable.querySelectorAll('tbody tr');
      rows[1]!.querySelector<HTMLElement>('.chapter-title')!.click();
      rows[0]!.querySelector<HTMLElement>('.chapter-jump')!.click();
      const heading = text.indexOf('# 第一章');
      expect(viewRange.mock.calls).toEqual([
        [heading, heading + '# 第一章'.length],
        [0, 1],
      ]);
      expect(ctx.el.message.textContent).toBe('はじめ を出しました');
    });
  });
});
