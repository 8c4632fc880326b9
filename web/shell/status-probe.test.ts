// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, readyAll, relayAnswer, speakersAnswer, testContext } from '../testing/test-page';
import { upperKeyRejected, zelKeyRejected } from '../core/check/key-warnings';
import type { RelayRequest, RelayResponse } from '../core/base/bridge-types';

type Route = RelayResponse | { reject: unknown };

function routes(table: Record<string, Route>) {
  return vi.fn(async (req: RelayRequest) => {
    const answer = table[req.path];
    if (!answer) throw { kind: 'forbidden', message: 'not allowed' };
    if ('reject' in answer) throw answer.reject;
    return answer;
  });
}

const engineUp = relayAnswer(200, speakersAnswer);
const engineDown: Route = { reject: { kind: 'network', message: '/speakers could not be reached' } };
const voicevoxDown = 'VOICEVOX: つながらない（起動しているか確かめてください）';

describe('probeStatus', () => {
  it.each([
    ['a fully set-up service with a token', readyAll, true, 'API: つながる（Zel あり・上位の AI あり・報告 あり）'],
    ['without a token', readyAll, false, 'API: つながる（Zel あり・上位の AI あり・報告 あり・ログインなし: 速い段階だけ）'],
    [
      'rejected keys and no feedback store',
      { ...readyAll, zel_key: { status: 'rejected' }, claude_key: { status: 'rejected' }, feedback_configured: false },
      true,
      'API: つながる（Zel あり（鍵が使えない）・上位の AI あり（鍵が使えない）・報告 なし）',
    ],
    [
      'tiers that are not configured, keys rejected or not',
      { zel_configured: false, zel_key: { status: 'rejected' }, claude_configured: false },
      true,
      'API: つながる（Zel なし・上位の AI なし・報告 なし）',
    ],
  ])('service part: %s', async (_, readiness, token, part) => {
    const ctx = await testContext(fakeBridge({
      http: routes({ '/readyz': relayAnswer(200, readiness), '/speakers': engineUp }),
      tokenStatus: async () => token,
    }));
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toBe(`${part} / VOICEVOX: つながる（3 声）`);
  });

  it('sends GET /readyz through the relay with no query and no body', async () => {
    const ctx = await testContext();
    await ctx.probeStatus();
    expect(ctx.bridge.http).toHaveBeenCalledWith({ target: 'sorumika', method: 'GET', path: '/readyz', query: [] });
    expect(ctx.bridge.http).toHaveBeenCalledWith({ target: 'voicevox', method: 'GET', path: '/speakers', query: [] });
  });

  it('shows the readiness alerts, clears them on a 503, and keeps them when the body is not JSON', async () => {
    const table: Record<string, Route> = {
      '/readyz': relayAnswer(200, { ...readyAll, zel_key: { status: 'rejected' }, claude_key: { status: 'rejected' } }),
      '/speakers': engineUp,
    };
    const ctx = await testContext(fakeBridge({ http: routes(table) }));
    await ctx.probeStatus();
    expect(ctx.el.alert.hidden).toBe(false);
    expect(ctx.el.alertText.textContent).toBe(`${zelKeyRejected}\n${upperKeyRejected}`);

    table['/readyz'] = relayAnswer(502, '<html>bad gateway</html>', 'text/html');
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toMatch(/^API: (?!502)/);
    expect(ctx.el.alert.hidden).toBe(false);

    table['/readyz'] = relayAnswer(503, { title: 'starting' });
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toBe('API: 503 / VOICEVOX: つながる（3 声）');
    expect(ctx.el.alert.hidden).toBe(true);
    expect(ctx.state.readinessAlerts).toEqual([]);
  });

  it.each([
    ['network', { kind: 'network', message: 'https://api.sorumika.example/readyz could not be reached' }, 'API: つながりません: https://api.sorumika.example/readyz could not be reached'],
    ['timeout', { kind: 'timeout', message: 'the service did not answer in time' }, 'API: the service did not answer in time'],
  ])('a relay %s failure becomes the service part', async (_, failure, part) => {
    const ctx = await testContext(fakeBridge({ http: routes({ '/readyz': { reject: failure }, '/speakers': engineUp }) }));
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toBe(`${part} / VOICEVOX: つながる（3 声）`);
  });

  it('shows a failing token query as the service part, in Japanese', async () => {
    const ctx = await testContext(fakeBridge({ tokenStatus: () => Promise.reject('keyring: no secret service') }));
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toBe('API: キーリングを使えません。デスクトップのキーリング（GNOME キーリングなど）が動いているか、ロックが解除されているか確かめてから、もう一度お試しください（no secret service） / VOICEVOX: つながる（3 声）');
  });

  it('fills the voice list and the speaker list, and keeps both while the engine is down', async () => {
    const table: Record<string, Route> = { '/readyz': relayAnswer(200, readyAll), '/speakers': engineUp };
    const ctx = await testContext(fakeBridge({ http: routes(table) }));
    const renderCast = vi.spyOn(ctx.seams.speech, 'renderCast');
    await ctx.probeStatus();
    expect(ctx.el.speaker.value).toBe('2');
    expect(ctx.state.speakerList.map((s) => s.name)).toEqual(['四国めたん', 'ずんだもん']);
    expect(renderCast).toHaveBeenCalledTimes(1);

    table['/speakers'] = engineDown;
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toBe(`API: つながる（Zel あり・上位の AI あり・報告 あり） / ${voicevoxDown}`);
    expect(ctx.el.speaker.options).toHaveLength(3);
    expect(ctx.state.speakerList).toHaveLength(2);
  });

  it('reports an engine that answers with an error status as not reachable, with no voices before', async () => {
    const ctx = await testContext(fakeBridge({ http: routes({ '/readyz': relayAnswer(200, readyAll), '/speakers': relayAnswer(500, 'x', 'text/plain') }) }));
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toContain(voicevoxDown);
    expect(ctx.el.speaker.options).toHaveLength(0);
  });

  it.each([
    ['usable', () => Promise.resolve(null), 'このパソコンの辞書: 使える（MeCab・辞書あり）'],
    [
      'without a dictionary folder',
      () => Promise.reject('辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください）'),
      'このパソコンの辞書: 使えない（辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください））',
    ],
  ])('in local mode adds the local analyzer: %s', async (_, localCheck, part) => {
    const ctx = await testContext(fakeBridge({ localCheck, tokenStatus: async () => false }));
    ctx.el.dictionary.value = 'kindai_bungo';
    await ctx.probeStatus();
    expect(ctx.el.status.textContent).toBe(
      `API: つながる（Zel あり・上位の AI あり・報告 あり・ログインなし: 速い段階だけ） / VOICEVOX: つながる（3 声） / ${part}`,
    );
  });

  it('asks no local analyzer outside local mode', async () => {
    const ctx = await testContext();
    await ctx.probeStatus();
    expect(ctx.bridge.localCheck).not.toHaveBeenCalled();
  });
});
