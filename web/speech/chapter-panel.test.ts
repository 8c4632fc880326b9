// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { testContext } from '../testing/test-page';
import { chapterSection } from './chapter-section';
import { openPanelChapters } from './chapter-panel';

function panelPage(text: string) {
  const ctx = testContext();
  chapterSection.install(ctx);
  ctx.state.text = text;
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
});
