// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { createBusyGuard } from './busy';
import { createAvailability } from './availability';

function guardParts() {
  const buttons = ['check', 'synth', 'open'].map((id) => {
    const button = document.createElement('button');
    button.id = id;
    return button;
  });
  const availability = createAvailability();
  const messages: string[] = [];
  const state = { busy: false };
  const runBusy = createBusyGuard({ state, guarded: buttons, setEnabled: availability.setEnabled, showMessage: (t) => messages.push(t) });
  return { buttons, availability, messages, state, runBusy };
}

describe('runBusy', () => {
  it('disables check, synthesis and open while the action runs, then enables them again', async () => {
    const { buttons, messages, state, runBusy } = guardParts();
    let release!: () => void;
    const running = runBusy('合成しています…', () => new Promise<void>((resolve) => (release = resolve)));
    expect(state.busy).toBe(true);
    expect(buttons.map((b) => b.disabled)).toEqual([true, true, true]);
    expect(messages).toEqual(['合成しています…']);
    release();
    await running;
    expect(state.busy).toBe(false);
    expect(buttons.map((b) => b.disabled)).toEqual([false, false, false]);
  });

  it('ignores a second guarded action while one runs, without a message', async () => {
    const { messages, runBusy } = guardParts();
    let release!: () => void;
    const first = runBusy('一つ目', () => new Promise<void>((resolve) => (release = resolve)));
    const second = vi.fn(async () => {});
    await runBusy('二つ目', second);
    expect(second).not.toHaveBeenCalled();
    expect(messages).toEqual(['一つ目']);
    release();
    await first;
  });

  it('shows a failure through errorMessage, never fails, and releases the guard', async () => {
    const { buttons, messages, state, runBusy } = guardParts();
    await expect(runBusy('確かめています…', async () => {
      throw { kind: 'network', message: 'api could not be reached' };
    })).resolves.toBeUndefined();
    expect(messages.at(-1)).toBe('つながりません: api could not be reached');
    expect(state.busy).toBe(false);
    expect(buttons.every((b) => !b.disabled)).toBe(true);
  });

  it('keeps the last message the action showed', async () => {
    const { messages, runBusy } = guardParts();
    await runBusy('保存しています…', async () => messages.push('保存しました'));
    expect(messages.at(-1)).toBe('保存しました');
  });

  it('leaves a control whose feature is not installed disabled', async () => {
    const { buttons, availability, runBusy } = guardParts();
    availability.markUnavailable(buttons[1]!);
    await runBusy('…', async () => {});
    expect(buttons.map((b) => b.disabled)).toEqual([false, true, false]);
  });
});
