import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnalysisToken, CheckResult } from '../check/check-types';
import type { RelayRequest, RelayResponse } from '../base/bridge-types';
import { learnNoticedKey, learnSendKey, learnSentKey, parseSentLog, type LearnItem } from './learn-item';
import { createLearnReports, type ReportScene } from './learn-reports';

// A text of 200 words "語ああ", "語あい", ... each its own token, so that every correction is a new item.
const kana = (n: number) => String.fromCharCode(0x3042 + n);
const words = Array.from({ length: 200 }, (_, i) => `語${kana(Math.floor(i / 20))}${kana(i % 20)}`);
const text = words.join('');
const tokens: AnalysisToken[] = [];
for (let i = 0, at = 0; i < words.length; at += words[i]!.length, i++) {
  tokens.push({
    index: i,
    begin: at,
    end: at + words[i]!.length,
    surface: words[i]!,
    reading: 'ご',
    reading_raw: 'ゴ',
    pos: ['名詞', '普通名詞', '*', '*'],
    dictionary_form: words[i]!,
    is_oov: false,
  });
}
const checked: Pick<CheckResult, 'chunks' | 'tokens'> = {
  tokens,
  chunks: [{ offset: 0, response: { decisions: [], sites: [], outputs: {}, meta: { degraded: false, warnings: [], mode: 'careful', homograph_dict_version: 'hd1', tokenizer_version: 'tk1' } } }],
};

interface Pending {
  request: RelayRequest;
  answer(status: number): void;
  fail(error: unknown): void;
}

function setup(options: { token?: boolean | 'throws'; scene?: Partial<ReportScene>; noticed?: boolean } = {}) {
  const map = new Map<string, string>();
  // Most cases run after the one-time notice was seen in an earlier run.
  if (options.noticed !== false) map.set(learnNoticedKey, '1');
  const pending: Pending[] = [];
  const bridge = {
    tokenStatus: vi.fn(async () => {
      if (options.token === 'throws') throw 'keychain: no secret service';
      return options.token ?? true;
    }),
    http: vi.fn(
      (request: RelayRequest) =>
        new Promise<RelayResponse>((resolve, reject) => {
          pending.push({
            request,
            answer: (status) => resolve({ status, content_type: 'application/json', body_base64: '' }),
            fail: reject,
          });
        }),
    ),
  };
  const sent = vi.fn();
  const showNotice = vi.fn();
  const reports = createLearnReports({
    bridge,
    store: { get: (k) => map.get(k) ?? null, set: (k, v) => void map.set(k, v) },
    timer: { set: (run, ms) => setTimeout(run, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
    scene: () => ({
      local: false,
      sample: false,
      checked,
      analysedText: () => text,
      toolbarMode: 'fast',
      speakerNames: () => [],
      ...options.scene,
    }),
    now: () => '2026-12-17T11:00:00.000Z',
    sent,
    showNotice,
  });
  /** Corrects word i from "ご" to "ごう". */
  const correct = (i: number) => reports.queueLearn(tokens[i]!.begin, tokens[i]!.end, { reading: 'ご', source: 'zel' }, 'ごう', 'fix');
  const batchSizes = () => pending.map((p) => (JSON.parse(p.request.body!) as { items: LearnItem[] }).items.length);
  return { map, pending, bridge, sent, showNotice, reports, correct, batchSizes };
}

/** Lets the promise chains of the reports run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('batches', () => {
  it('sends 49 corrections as one batch 3 s after the last', async () => {
    const t = setup();
    for (let i = 0; i < 49; i++) {
      t.correct(i);
      await vi.advanceTimersByTimeAsync(1000);
    }
    await vi.advanceTimersByTimeAsync(1999);
    expect(t.bridge.http).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.batchSizes()).toEqual([49]);
    const request = t.pending[0]!.request;
    expect([request.target, request.method, request.path, request.query]).toEqual(['sorumika', 'POST', '/v1/learn', []]);
    expect(Object.keys(JSON.parse(request.body!))).toEqual(['items']);
  });

  it('sends the 50th correction at once', async () => {
    const t = setup();
    for (let i = 0; i < 50; i++) t.correct(i);
    await settle();
    expect(t.batchSizes()).toEqual([50]);
    expect(t.reports.queued()).toEqual([]);
  });

  it('sends 120 as 50, 50 and 20, each after the answer of the one before', async () => {
    const t = setup();
    for (let i = 0; i < 120; i++) {
      t.correct(i);
      await settle();
    }
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.batchSizes()).toEqual([50]);
    t.pending[0]!.answer(202);
    await settle();
    expect(t.batchSizes()).toEqual([50, 50]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.batchSizes()).toEqual([50, 50]);
    t.pending[1]!.answer(500);
    await settle();
    expect(t.batchSizes()).toEqual([50, 50, 20]);
    t.pending[2]!.answer(202);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.batchSizes()).toEqual([50, 50, 20]);
    const sent = t.pending.flatMap((p) => (JSON.parse(p.request.body!) as { items: LearnItem[] }).items.map((item) => item.surface));
    expect(sent).toEqual(words.slice(0, 120));
  });

  it('builds the item from the first chunk meta and the span of the analysed text', async () => {
    const t = setup();
    t.correct(5);
    expect(t.reports.queued()).toEqual([
      { surface: words[5], before: 'ご', after: 'ごう', source: 'zel', left: [words[3], words[4]], right: [words[6], words[7]], how: 'fix', mode: 'careful', dict_version: 'hd1', tokenizer: 'tk1' },
    ]);
  });

  it.each<[string, Partial<ReportScene>]>([
    ['in local mode', { local: true }],
    ['with the sample open', { sample: true }],
    ['without a check result', { checked: null }],
  ])('queues nothing %s', (_, scene) => {
    const t = setup({ scene });
    t.correct(1);
    expect(t.reports.queued()).toEqual([]);
  });

  it('queues nothing while switched off, and drops what waits when a send finds it off', async () => {
    const t = setup();
    t.map.set(learnSendKey, '0');
    t.correct(1);
    expect(t.reports.queued()).toEqual([]);
    t.map.set(learnSendKey, '1');
    t.correct(2);
    t.map.set(learnSendKey, '0');
    await vi.advanceTimersByTimeAsync(3000);
    expect([t.bridge.http.mock.calls.length, t.reports.queued()]).toEqual([0, []]);
  });
});

describe('answers', () => {
  async function sendTwo(t: ReturnType<typeof setup>) {
    t.correct(0);
    t.correct(1);
    await vi.advanceTimersByTimeAsync(3000);
  }

  it('202: keeps the sent log newest first', async () => {
    const t = setup();
    await sendTwo(t);
    t.pending[0]!.answer(202);
    await settle();
    const log = parseSentLog(t.map.get(learnSentKey) ?? null);
    expect(log.map((e) => [e.surface, e.at])).toEqual([[words[1], '2026-12-17T11:00:00.000Z'], [words[0], '2026-12-17T11:00:00.000Z']]);
    expect(t.sent).toHaveBeenCalledTimes(1);
    await sendTwo(t);
    t.pending[1]!.answer(202);
    await settle();
    expect([t.showNotice.mock.calls.length, parseSentLog(t.map.get(learnSentKey) ?? null).length]).toEqual([0, 4]);
  });

  describe('the one-time notice', () => {
    it('shows at the first correction, before anything is sent, and names the settings page of the switch', async () => {
      const t = setup({ noticed: false });
      t.correct(0);
      expect(t.showNotice.mock.calls).toEqual([[expect.stringContaining(`（例: ${words[0]} ご → ごう、前後: □・${words[1]}・${words[2]}）`)]]);
      expect(t.showNotice.mock.calls[0]![0]).toContain('設定の「基本」で止められます');
      expect(t.map.get(learnNoticedKey)).toBe('1');
      // While it is up, no batch goes out, however long and however many corrections.
      for (let i = 1; i < 60; i++) t.correct(i);
      await vi.advanceTimersByTimeAsync(60_000);
      expect([t.bridge.http.mock.calls.length, t.reports.queued().length, t.showNotice.mock.calls.length]).toEqual([0, 60, 1]);
    });

    it('closed, lets what waits go after the usual delay', async () => {
      const t = setup({ noticed: false });
      t.correct(0);
      t.correct(1);
      t.reports.noticeDismissed(true);
      await vi.advanceTimersByTimeAsync(2999);
      expect(t.bridge.http).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(t.batchSizes()).toEqual([2]);
    });

    it('left for the settings, keeps what waits for the next correction, and is gone when reporting is switched off there', async () => {
      const t = setup({ noticed: false });
      t.correct(0);
      t.reports.noticeDismissed(false);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(t.bridge.http).not.toHaveBeenCalled();
      t.map.set(learnSendKey, '0');
      t.reports.dropQueue();
      t.correct(1);
      await vi.advanceTimersByTimeAsync(10_000);
      expect([t.bridge.http.mock.calls.length, t.reports.queued()]).toEqual([0, []]);
    });

    it('is not shown when it was shown in an earlier run', async () => {
      const t = setup();
      await sendTwo(t);
      t.pending[0]!.answer(202);
      await settle();
      expect([t.sent.mock.calls.length, t.showNotice.mock.calls.length]).toEqual([1, 0]);
    });
  });

  it.each([401, 403, 404])('%i stops reporting until the page is loaded again', async (status) => {
    const t = setup();
    await sendTwo(t);
    t.correct(2);
    t.pending[0]!.answer(status);
    await vi.advanceTimersByTimeAsync(10_000);
    t.correct(3);
    await vi.advanceTimersByTimeAsync(10_000);
    expect([t.bridge.http.mock.calls.length, t.reports.queued(), t.reports.stopped(), t.sent.mock.calls.length]).toEqual([1, [], true, 0]);
  });

  it.each([
    ['forbidden', { kind: 'forbidden', message: 'POST /v1/learn is not allowed' }],
    ['no_token', { kind: 'no_token', message: 'no token' }],
  ])('the relay error %s stops reporting', async (_, error) => {
    const t = setup();
    await sendTwo(t);
    t.pending[0]!.fail(error);
    await settle();
    t.correct(3);
    await vi.advanceTimersByTimeAsync(10_000);
    expect([t.bridge.http.mock.calls.length, t.reports.stopped(), t.reports.queued()]).toEqual([1, true, []]);
  });

  it('another status drops the batch and goes on with what is queued', async () => {
    const t = setup();
    await sendTwo(t);
    t.correct(2);
    t.pending[0]!.answer(500);
    await settle();
    expect(t.batchSizes()).toEqual([2, 1]);
    expect([t.reports.stopped(), t.sent.mock.calls.length]).toEqual([false, 0]);
  });

  it('a network failure puts the batch back in front, keeps 100 and waits for the next correction', async () => {
    const t = setup();
    for (let i = 0; i < 50; i++) t.correct(i);
    await settle();
    for (let i = 50; i < 120; i++) t.correct(i);
    t.pending[0]!.fail({ kind: 'network', message: 'connection refused' });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.batchSizes()).toEqual([50]);
    const queued = t.reports.queued().map((item) => item.surface);
    expect(queued).toEqual(words.slice(0, 100));
    t.correct(150);
    await settle();
    expect(t.batchSizes()).toEqual([50, 50]);
  });

  it.each<[string, boolean | 'throws']>([
    ['without a stored token', false],
    ['when the secret store fails', 'throws'],
  ])('drops the batch silently %s and keeps the rest', async (_, token) => {
    const t = setup({ token });
    for (let i = 0; i < 60; i++) t.correct(i);
    await settle();
    expect(t.reports.queued().map((item) => item.surface)).toEqual(words.slice(50, 60));
    await vi.advanceTimersByTimeAsync(3000);
    expect([t.bridge.tokenStatus.mock.calls.length, t.bridge.http.mock.calls.length, t.reports.queued()]).toEqual([2, 0, []]);
  });
});
