// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { trackPresses } from './presses';
import { createToaster } from './toast';
import { createMessageLine } from './message-line';

function setUp() {
  document.body.innerHTML = `
    <button id="plain">押す</button>
    <button id="off" disabled>押せない</button>
    <span id="message"></span>
    <dialog id="box"><button id="inside">中</button></dialog>`;
  const message = document.getElementById('message')!;
  const showMessage = createMessageLine(message, createToaster(document, trackPresses(document)));
  const button = (id: string) => document.getElementById(id) as HTMLButtonElement;
  const toastIn = (host: Element) => [...host.children].find((c) => c.classList.contains('toast')) as HTMLElement | undefined;
  return { showMessage, message, button, toastIn };
}

function placeAt(element: Element, left: number, top: number) {
  vi.spyOn(element, 'getBoundingClientRect').mockReturnValue(DOMRect.fromRect({ x: left, y: top, width: 80, height: 24 }));
}

describe('toasts and the message line', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows a toast 6 px below the pressed button and hides it 2.8 s after the latest toast', () => {
    const { showMessage, button, toastIn } = setUp();
    placeAt(button('plain'), 100, 200);
    button('plain').click();
    showMessage('保存しました');
    const toast = toastIn(document.body)!;
    expect(toast.textContent).toBe('保存しました');
    expect(toast.getAttribute('role')).toBe('status');
    expect([toast.style.left, toast.style.top]).toEqual(['100px', '230px']);
    expect(toast.classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(2000);
    showMessage('もう一度');
    vi.advanceTimersByTime(2000);
    expect(toast.classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(800);
    expect(toast.classList.contains('show')).toBe(false);
    expect(document.querySelectorAll('.toast')).toHaveLength(1);
  });

  it('goes above a button near the bottom of the window and keeps 8 px from the left edge', () => {
    const { showMessage, button, toastIn } = setUp();
    placeAt(button('plain'), 2, window.innerHeight - 30);
    button('plain').click();
    showMessage('下の方');
    const toast = toastIn(document.body)!;
    expect([toast.style.left, toast.style.top]).toEqual(['8px', `${window.innerHeight - 70}px`]);
  });

  it('shows a toast inside the open dialog that holds the pressed button, measured from the dialog', () => {
    const { showMessage, button, toastIn } = setUp();
    const dialog = document.getElementById('box') as HTMLDialogElement;
    dialog.showModal();
    Object.defineProperty(dialog, 'clientWidth', { value: 700 });
    Object.defineProperty(dialog, 'clientHeight', { value: 500 });
    placeAt(dialog, 50, 40);
    placeAt(button('inside'), 150, 100);
    button('inside').click();
    showMessage('設定を保存しました');
    const toast = toastIn(dialog)!;
    expect(toast.textContent).toBe('設定を保存しました');
    expect([toast.style.left, toast.style.top]).toEqual(['100px', '90px']);
    expect(toastIn(document.body)).toBeUndefined();
  });

  it('keeps a toast inside its dialog when the pressed button sits at the dialog\'s right or bottom edge', () => {
    const { showMessage, button, toastIn } = setUp();
    const dialog = document.getElementById('box') as HTMLDialogElement;
    dialog.showModal();
    const size = (element: Element, width: number, height: number, box: 'client' | 'offset') => {
      Object.defineProperty(element, `${box}Width`, { configurable: true, value: width });
      Object.defineProperty(element, `${box}Height`, { configurable: true, value: height });
    };
    size(dialog, 700, 300, 'client');
    placeAt(dialog, 50, 40);
    placeAt(button('inside'), 650, 300);
    button('inside').click();
    showMessage('設定を保存しました。長い知らせです');
    const toast = toastIn(dialog)!;
    size(toast, 300, 30, 'offset');
    showMessage('設定を保存しました。長い知らせです');
    // 700 − 300 − 8 from the left; 300 − 30 − 8 from the top: the toast's box ends inside the dialog.
    expect([toast.style.left, toast.style.top]).toEqual(['392px', '262px']);
  });

  it.each([
    ['before any press', () => {}],
    ['11 s after the last press', (s: ReturnType<typeof setUp>) => {
      s.button('plain').click();
      vi.advanceTimersByTime(11000);
    }],
    ['after a click on a disabled button only', (s: ReturnType<typeof setUp>) => {
      s.button('off').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    }],
  ])('shows no toast %s, but still the message', (_, act) => {
    const s = setUp();
    act(s);
    s.showMessage('知らせ');
    expect(s.message.textContent).toBe('知らせ');
    expect(s.toastIn(document.body)).toBeUndefined();
  });

  describe('a toast of work that has ended goes', () => {
    const progressToast = (s: ReturnType<typeof setUp>) => {
      s.button('plain').click();
      s.showMessage('開いています…');
      const toast = s.toastIn(document.body)!;
      expect(toast.classList.contains('show')).toBe(true);
      return toast;
    };

    it('when the message line is emptied (a cancelled dialog ends the work without a message)', () => {
      const s = setUp();
      const toast = progressToast(s);
      s.showMessage('');
      expect(toast.classList.contains('show')).toBe(false);
    });

    it('when a press in a dialog (a confirmation) puts the next toast there, and that dialog has closed by then', () => {
      const s = setUp();
      const toast = progressToast(s);
      const dialog = document.getElementById('box') as HTMLDialogElement;
      dialog.showModal();
      s.button('inside').click();
      s.showMessage('送っています…');
      const inDialog = s.toastIn(dialog)!;
      expect([toast.classList.contains('show'), inDialog.classList.contains('show')]).toEqual([false, true]);
      dialog.close();
      s.showMessage('校閲しました');
      expect(inDialog.classList.contains('show')).toBe(false);
      expect(s.message.textContent).toBe('校閲しました');
    });
  });

  it('gives the message line its flash and marks AI token reports as cost messages', () => {
    const { showMessage, message } = setUp();
    showMessage('確かめました（上位の AI 入力 1,200・出力 300）');
    expect(message.classList.contains('fresh')).toBe(true);
    expect(message.classList.contains('has-cost')).toBe(true);
    showMessage('OpenAI 入力 5・出力 1');
    expect(message.classList.contains('has-cost')).toBe(true);
    showMessage('OpenAI 入力 たくさん・出力');
    expect(message.classList.contains('has-cost')).toBe(false);
    showMessage('');
    expect(message.textContent).toBe('');
    expect(message.classList.contains('fresh')).toBe(false);
  });

  it('marks a pressed button so that its press animation runs', () => {
    const { button } = setUp();
    button('plain').click();
    expect(button('plain').classList.contains('pressed')).toBe(true);
  });
});
