// The editor and reading-view tabs.
import type { FrameElements } from './elements';

export type TabName = 'edit' | 'view';

export function createTabs(el: Pick<FrameElements, 'editor' | 'view' | 'tabEdit' | 'tabView'>) {
  return function showTab(name: TabName) {
    el.editor.hidden = name !== 'edit';
    el.view.hidden = name !== 'view';
    el.tabEdit.classList.toggle('active', name === 'edit');
    el.tabView.classList.toggle('active', name === 'view');
  };
}
