// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { testContext } from '../testing/test-page';
import { chapterSection } from './chapter-section';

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
});
