// Messages that several folders of the page show, each written once here.

/** What a control or seam says when its feature is not on the page. */
export const notReadyText = 'まだ使えません（この機能は準備中です）';

export const savingText = '保存しています…';

/** A long wait's time left in whole minutes. */
export const minutesLeftPart = (minutes: number) => `・残り約 ${minutes} 分`;

/** A long wait's time left: seconds (by tens) under a minute, else whole minutes, rounded up. */
export function timeLeftPart(ms: number): string {
  if (ms < 60_000) return `・残り約 ${Math.max(10, Math.ceil(ms / 10_000) * 10)} 秒`;
  return minutesLeftPart(Math.ceil(ms / 60_000));
}

/** The two clicks of a clear-everything button: the first arms it, the second clears. */
export const clearAllText = '全部消す';
export const sureClearAllText = '本当に全部消す';

/** The cancel button of a question that offers to change something. */
export const keepAsIsText = 'そのまま';

/** A list that shows only its newest entries. */
export const shownCountText = (count: number, shown: number) => `${count} 件（新しい ${shown} 件を出しています）`;
