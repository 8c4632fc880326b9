// Local mode: the toolbar's dictionary is the local analyzer (no service, no AI).
import type { FrameElements } from './elements';
import type { Control } from './availability';

export const localDictionary = 'kindai_bungo';

export const proofreadLocalTitle =
  'このパソコンの辞書では使えません（読みを今の言葉の読みに直してしまうおそれがあるため）';
export const proofreadTitle =
  '確かめた読みを、段落ごとに AI に校閲させます（費用がかかります。送る前に見積もります）';

type LocalModeElements = Pick<FrameElements, 'dictionary' | 'mode' | 'autoDepth' | 'domain' | 'proofread'>;

export function isLocalIn(el: Pick<FrameElements, 'dictionary'>): boolean {
  return el.dictionary.value === localDictionary;
}

export function createLocalMode(
  el: LocalModeElements,
  setEnabled: (control: Control, enabled: boolean) => void,
  setTitle: (control: Control, title: string) => void = (control, title) => {
    control.title = title;
  },
) {
  return function applyLocalMode() {
    const local = isLocalIn(el);
    for (const control of [el.mode, el.autoDepth, el.domain]) {
      setEnabled(control, !local);
      const label = control.closest('label');
      if (label) label.hidden = local;
    }
    setEnabled(el.proofread, !local);
    setTitle(el.proofread, local ? proofreadLocalTitle : proofreadTitle);
  };
}
