// The confirm dialog, asked as a yes/no question or as a three-way choice.
import type { FrameElements } from './elements';

export interface ConfirmOptions {
  title?: string;
  ok?: string;
  cancel?: string;
  /**
   * Runs inside the press of the ok button. The web view allows some calls (a clipboard write)
   * only while the user's press is being handled, not after the dialog has closed.
   */
  onOk?: () => void;
}

export interface ChoiceOptions {
  title: string;
  ok: string;
  alt: string;
  cancel: string;
}

export type Choice = 'ok' | 'alt' | 'cancel';

type ConfirmElements = Pick<FrameElements, 'confirm' | 'confirmTitle' | 'confirmText' | 'confirmOk' | 'confirmCancel' | 'confirmAlt'>;

export interface Dialogs {
  confirmDialog(text: string, options?: ConfirmOptions): Promise<boolean>;
  confirmSend(text: string): Promise<boolean>;
  choiceDialog(text: string, options: ChoiceOptions): Promise<Choice>;
}

export function createDialogs(el: ConfirmElements): Dialogs {
  /** Opens the dialog modally and resolves to its return value when it closes. */
  function ask(text: string, texts: Required<Omit<ConfirmOptions, 'onOk'>>): Promise<string> {
    el.confirmTitle.textContent = texts.title;
    el.confirmOk.textContent = texts.ok;
    el.confirmCancel.textContent = texts.cancel;
    el.confirmText.textContent = text;
    return new Promise((resolve) => {
      el.confirm.addEventListener('close', () => resolve(el.confirm.returnValue), { once: true });
      el.confirm.returnValue = '';
      el.confirm.showModal();
    });
  }

  const confirmDialog = async (text: string, options: ConfirmOptions = {}) => {
    const { onOk } = options;
    const pressed = () => onOk?.();
    el.confirmOk.addEventListener('click', pressed);
    try {
      const answer = await ask(text, {
        title: options.title ?? 'AI に送る前の確かめ',
        ok: options.ok ?? '送る',
        cancel: options.cancel ?? 'やめる',
      });
      return answer === 'ok';
    } finally {
      el.confirmOk.removeEventListener('click', pressed);
    }
  };

  return {
    confirmDialog,
    confirmSend: (text) => confirmDialog(text),
    async choiceDialog(text, options) {
      el.confirmAlt.textContent = options.alt;
      el.confirmAlt.hidden = false;
      const answer = await ask(text, options);
      el.confirmAlt.hidden = true;
      return answer === 'ok' || answer === 'alt' ? answer : 'cancel';
    },
  };
}
