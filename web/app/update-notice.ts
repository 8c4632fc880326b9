// The notice of a newer release.
import type { AppContext } from './seams';

type NoticeParts = Pick<AppContext, 'bridge' | 'el'>;

export function wireUpdateNotice({ bridge, el }: NoticeParts): void {
  el.updateNoticeOpen.addEventListener('click', () => {
    bridge.openPage('download').catch(() => {});
  });
  el.updateNoticeClose.addEventListener('click', () => {
    el.updateNotice.hidden = true;
  });
}

/** Asks for a newer release and shows the notice; a failed check shows nothing. */
export async function offerUpdate({ bridge, el }: NoticeParts): Promise<void> {
  const release = await bridge.latestRelease().catch(() => null);
  if (!release) return;
  el.updateNoticeText.textContent = `新しい版 ${release.version}（${release.date}）があります。${release.notes}`.trim();
  el.updateNotice.hidden = false;
}
