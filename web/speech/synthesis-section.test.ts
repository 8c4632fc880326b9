// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startPage } from '../app/start-page';
import { fakeBridge, loadPageMarkup } from '../testing/test-page';
import type { SpeechContext } from './context';
import type { PageSection } from '../shell/section';
import { synthesisSection } from './synthesis-section';
import { silence } from '../core/speech/wav';

beforeEach(() => {
  loadPageMarkup(document);
  localStorage.clear();
});

async function boot(): Promise<SpeechContext> {
  const seen: { ctx?: SpeechContext } = {};
  const spy: PageSection<SpeechContext> = { claims: [], install: (ctx) => void (seen.ctx = ctx) };
  await startPage(document, fakeBridge(), [synthesisSection, spy]);
  return seen.ctx!;
}

describe('the synthesis section', () => {
  it('claims the synthesis button and the follow switch, which shows the stored choice', async () => {
    localStorage.setItem('sorumika.followPlayback', '0');
    const ctx = await boot();
    expect([ctx.el.synth.disabled, ctx.el.followPlayback.disabled, ctx.el.followPlayback.checked]).toEqual([false, false, false]);
  });

  it('a change of the manuscript drops the audio through the speech seam', async () => {
    const ctx = await boot();
    ctx.state.wav = silence(0.1, new Uint8Array([1, 0, 1, 0, 0xc0, 0x5d, 0, 0, 0x80, 0xbb, 0, 0, 2, 0, 16, 0]));
    ctx.el.clearAudio.disabled = false;
    ctx.setText('雨。');
    expect([ctx.state.wav, ctx.el.clearAudio.disabled]).toEqual([null, true]);
  });

  it('runs the button under the busy guard and shows its refusal', async () => {
    const ctx = await boot();
    ctx.el.synth.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('原稿が空です'));
    expect(ctx.state.busy).toBe(false);
  });
});
