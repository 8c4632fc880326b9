import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { start as startEngine, type StandInEngine } from '../../tests/peers/voicevox.mjs';
import { start as startService, type StandInService } from '../../tests/peers/service.mjs';
import { relayFetch } from '../core/check/relay-fetch';
import { ServiceClient } from '../core/check/service-client';
import type { AnalysisToken, CheckResult, NormalizeResponse, ReadingFix } from '../core/check/check-types';
import type { SampleProject } from '../core/check/sample-project';

import { newAppState, type AppState } from '../app/state';
import { defaultSeams, notReadyText } from '../app/seams';
import type { BridgeTable } from '../core/base/bridge-types';
import type { AppElements } from '../app/elements';
import { silence } from '../core/speech/wav';
import type { CheckSynthResult } from './check-and-synthesize';
import type { SynthEngine } from '../core/speech/synthesize';
import { engineThrough, forwardingBridge, type ForwardingBridge } from '../testing/test-engine';
import {
  changedDuringText,
  emptyManuscriptText,
  noSpeakerText,
  runSynthesis,
  speedScaleOf,
  synthDoneText,
  synthesisKey,
  type SynthFlowDeps,
} from './synth-flow';

let engine: StandInEngine;
let service: StandInService;
let bridge: ForwardingBridge;
const token = 'synth-flow-token-0001';

beforeAll(async () => {
  engine = await startEngine({ audio: 'silence' });
  service = await startService({ tokens: { [token]: 'reader@example.com' } });
});
afterAll(async () => {
  await engine.close();
  await service.close();
});
beforeEach(() => {
  engine.clear();
  service.clear();
  bridge = forwardingBridge({ voicevox: engine.url, sorumika: service.url }, token);
});

const fix = (begin: number, end: number, reading: string): ReadingFix => ({ begin, end, reading });

/** A page as the flow sees it: the state, seams with spies, and what the flow showed. */
function page(text: string, parts: Partial<Omit<SynthFlowDeps, 'seams'>> = {}) {
  const state: AppState = newAppState();
  state.text = text;
  const seams = defaultSeams({} as BridgeTable, { editor: { value: text } } as AppElements);
  seams.account = { ...seams.account, requireLogin: vi.fn(async () => true) };
  seams.costs = { ...seams.costs, confirmEstimate: vi.fn(async () => true), recordServiceCost: vi.fn(async () => '') };
  seams.check = { ...seams.check, requestOptions: (mode) => ({ mode: mode ?? 'standard', auto_depth: 1, user_entries: [] }) };
  const shown = { messages: [] as string[], progress: [] as string[], alerts: [] as (readonly string[])[], kept: [] as CheckSynthResult[], keys: [] as string[], drops: 0 };
  const deps: SynthFlowDeps = {
    state,
    seams,
    engine: engineThrough(bridge),
    service: new ServiceClient({ baseUrl: 'https://api.invalid', fetch: relayFetch(bridge, 'sorumika') }),
    speakerValue: () => '3',
    speedValue: () => '1',
    mode: () => 'standard',
    isLocal: () => false,
    activeSample: () => null,
    localKana: () => {
      throw new Error('not the local road');
    },
    dropAudio: () => void shown.drops++,
    showProgress: (t) => void shown.progress.push(t),
    showAlerts: (w) => void shown.alerts.push(w),
    keepResult: (result, _text, madeWith) => {
      shown.kept.push(result);
      shown.keys.push(madeWith);
    },
    showMessage: (t) => void shown.messages.push(t),
    ...parts,
  };
  return { state, seams, deps, shown };
}

const engineTexts = () => engine.received().filter((r) => r.path === '/audio_query').map((r) => new Map(r.query).get('text'));
const normalizeBodies = () => service.received().filter((r) => r.path === '/v1/normalize').map((r) => r.json());

describe('the synthesis button', { timeout: 30000 }, () => {
  it.each([
    ['an empty manuscript', ' \n\u3000', '3', emptyManuscriptText, 0],
    ['no speaker', '雨。', '', noSpeakerText, 0],
  ])('refuses %s before anything is sent or dropped', async (_, text, speaker, message, drops) => {
    const { deps, shown } = page(text, { speakerValue: () => speaker });
    await expect(runSynthesis(deps)).rejects.toThrow(message);
    expect([shown.drops, engine.received().length, service.received().length]).toEqual([drops, 0, 0]);
  });

  it.each([
    ['the login is refused', 'requireLogin'],
    ['the estimate is declined', 'confirmEstimate'],
  ])('drops the audio at once and stops silently when %s', async (_, refused) => {
    const { deps, seams, shown } = page('雨。');
    if (refused === 'requireLogin') seams.account.requireLogin = vi.fn(async () => false);
    else seams.costs.confirmEstimate = vi.fn(async () => false);
    await runSynthesis(deps);
    expect(shown.drops).toBe(1);
    expect([shown.messages, shown.kept, engine.received(), service.received()]).toEqual([[], [], [], []]);
  });

  it('sends the pinned readings merged with the fixes, reads the engine text and books the cost as "synth"', async () => {
    // 今日は寒気が強い。 / 明日も雨。 — 寒気 is pinned as かんき and fixed as さむけ; 今日 pinned only.
    const text = '今日は寒気が強い。\n明日も雨。';
    const { deps, state, seams, shown } = page(text, { mode: () => 'careful' });
    state.pinned = [fix(0, 2, 'きょう'), fix(3, 5, 'かんき')];
    state.fixes = [fix(3, 5, 'さむけ')];
    seams.costs.recordServiceCost = vi.fn(async () => '・費用 1 クレジット');
    await runSynthesis(deps);

    expect(seams.account.requireLogin).toHaveBeenCalledWith('careful');
    const merged = [fix(0, 2, 'きょう'), fix(3, 5, 'さむけ')];
    expect(seams.costs.confirmEstimate).toHaveBeenCalledWith(merged);
    const [body] = normalizeBodies();
    expect(body.text).toBe(text);
    expect(body.options.mode).toBe('careful');
    expect(body.options.outputs).toEqual(['diff', 'voicevox']);
    expect(body.options.overrides).toEqual([
      { surface: '今日', reading: 'きょう', scope: 'span', begin: 0, end: 2 },
      { surface: '寒気', reading: 'さむけ', scope: 'span', begin: 3, end: 5 },
    ]);
    expect(engineTexts()).toHaveLength(2);
    expect(engineTexts()[0]).toMatch(/^きょうはさむけが/);
    const answers = vi.mocked(seams.costs.recordServiceCost).mock.calls[0]!;
    expect(answers[1]).toBe('synth');
    expect((answers[0] as NormalizeResponse[]).map((a) => a.outputs.voicevox?.text_for_audio_query)).toEqual([engineTexts().join('\n')]);
    expect(shown.kept).toHaveLength(1);
    expect(shown.kept[0]!.lines.map((l) => l.line)).toEqual([0, 1]);
    expect(shown.progress).toEqual(['合成 1/2', '合成 2/2']);
    expect(shown.alerts).toEqual([[]]);
    expect(shown.messages).toEqual(['合成しました（2 単位・費用 1 クレジット）']);
  });

  it('reports the units taken from the cache on the second synthesis of the same text', async () => {
    const { deps, shown } = page('吾輩は猫である。\n名前はまだ無い。\n\nどこで生れたかとんと見当がつかぬ。');
    await runSynthesis(deps);
    engine.clear();
    await runSynthesis(deps);
    expect(shown.messages).toEqual(['合成しました（3 単位）', '合成しました（3 単位、うち 3 は前の音声を使った）']);
    expect(engineTexts()).toEqual([]);
    expect(Buffer.from(shown.kept[1]!.wav).equals(Buffer.from(shown.kept[0]!.wav))).toBe(true);
  });

  it.each([
    ['0', 1],
    ['', 1],
    ['abc', 1],
    ['1.5', 1.5],
  ])('a speed input of "%s" synthesizes at speedScale %s', async (typed, scale) => {
    expect(speedScaleOf(typed)).toBe(scale);
    const { deps } = page('雨。', { speedValue: () => typed });
    await runSynthesis(deps);
    const [body] = engine.received().filter((r) => r.path === '/synthesis').map((r) => r.json());
    expect(body.speedScale).toBe(scale);
  });

  it('drops the result of a run during which the text changed, with the cost booked and the units cached', async () => {
    const { deps, state, seams, shown } = page('雨が降る。');
    seams.costs.recordServiceCost = vi.fn(async () => {
      state.text = '雨が降る。晴れ。';
      return '・費用 2 クレジット';
    });
    await runSynthesis(deps);
    expect(shown.messages).toEqual([changedDuringText + '・費用 2 クレジット']);
    expect([shown.kept, shown.alerts]).toEqual([[], []]);
    expect(state.unitAudio.size).toBe(1);
  });

  it('keeps the key of the fixes the audio was made with, not of a fix applied during the run', async () => {
    const before = [fix(0, 1, 'あめ')];
    const { deps, state, shown } = page('雨が降る。', {
      showProgress: () => {
        state.fixes = [...before, fix(2, 3, 'ふ')];
      },
    });
    state.fixes = before;
    await runSynthesis(deps);
    expect(state.fixes).toHaveLength(2);
    expect(shown.keys).toEqual([synthesisKey('雨が降る。', before)]);
    expect(shown.keys[0]).not.toBe(synthesisKey(state.text, state.fixes));
  });

  it('ends the run with the engine error and keeps nothing', async () => {
    engine.fault({ kind: 'status', status: 500, route: 'POST /synthesis' });
    const { deps, shown } = page('雨。');
    await expect(runSynthesis(deps)).rejects.toThrow('VOICEVOX /synthesis returned 500');
    expect(shown.kept).toEqual([]);
  });
});

describe('the sample and local roads', { timeout: 30000 }, () => {
  const sampleText = '今日の日本では\n他の本も読みました。';
  // Only the text and the kana text of the sample are read here.
  const sample = { project: { text: sampleText }, kana: 'こんにちのにほんでは\n他の本も読みました。' } as unknown as SampleProject;
  const decisions = [
    { begin: 0, end: 2, reading: 'こんにち' },
    { begin: 3, end: 5, reading: 'にほん' },
  ] as CheckResult['decisions'];
  const stored = { chunks: [], decisions, sites: [], tokens: [], degraded: false, warnings: [] } as CheckResult;

  it.each<[string, ReadingFix[], string[]]>([
    ['reads the stored kana without fixes', [], ['こんにちのにほんでは', '他の本も読みました。']],
    ['puts the decisions and the fixes into the text once a fix exists', [fix(8, 9, 'ほか')], ['こんにちのにほんでは', 'ほかの本も読みました。']],
  ])('the sample %s, with no login, estimate or service request', async (_, fixes, texts) => {
    const runCheck = vi.fn(async () => stored);
    const { deps, seams, state, shown } = page(sampleText, { activeSample: () => sample });
    seams.check.runCheck = runCheck;
    state.fixes = fixes;
    await runSynthesis(deps);
    expect(runCheck).toHaveBeenCalledTimes(1);
    expect(engineTexts()).toEqual(texts);
    expect(seams.account.requireLogin).not.toHaveBeenCalled();
    expect(seams.costs.confirmEstimate).not.toHaveBeenCalled();
    expect(seams.costs.recordServiceCost).toHaveBeenCalledWith([], 'synth');
    expect(service.received()).toEqual([]);
    expect(shown.kept[0]!.degraded).toBe(false);
  });

  it('the local road reads the kana of the check result it has, with the script options', async () => {
    const tokens = [{ begin: 0, end: 1, surface: '雨', reading: 'あめ' }] as AnalysisToken[];
    const localKana = vi.fn((speech: string, given: readonly AnalysisToken[]) => speech.replace('雨', given[0]!.reading));
    const { deps, state, seams, shown } = page('雨。\n\n風。', { isLocal: () => true, localKana });
    state.checked = { ...stored, tokens };
    seams.speech.scriptSynthOptions = () => ({ opts: { gaps: { same: 0.5, change: 0.5, blank: 1 } }, note: '・声が決まっていない名前が 1 つあります（A。語り手の声で読みました）' });
    await runSynthesis(deps);
    expect(localKana).toHaveBeenCalledWith('雨。\n\n風。', tokens);
    expect(engineTexts()).toEqual(['あめ。', '風。']);
    const [first, second] = shown.kept[0]!.lines;
    expect(second!.start - first!.start - first!.seconds).toBeCloseTo(1.5, 3);
    expect(shown.messages).toEqual(['合成しました（2 単位・声が決まっていない名前が 1 つあります（A。語り手の声で読みました））']);
    expect(service.received()).toEqual([]);
  });

  it('the local road without a check result fails with the check\'s own error', async () => {
    const { deps } = page('雨。', { isLocal: () => true });
    await expect(runSynthesis(deps)).rejects.toThrow(notReadyText);
  });
});

describe('the unit cache after a synthesis', { timeout: 30000 }, () => {
  /** An engine that answers at once with a WAV of one sample per unit, its text as the key. */
  const fmt = new Uint8Array(16);
  const numbers = new DataView(fmt.buffer);
  [1, 1].forEach((value, n) => numbers.setUint16(n * 2, value, true)); // PCM, mono
  numbers.setUint32(4, 24000, true);
  numbers.setUint32(8, 48000, true);
  numbers.setUint16(12, 2, true);
  numbers.setUint16(14, 16, true);
  const quickEngine = (): SynthEngine => ({
    audioQuery: async (text) => ({ text }),
    synthesis: async () => silence(0.01, fmt),
  });

  it('holds the 600 units inserted last after 650 were synthesized', async () => {
    const first = Array.from({ length: 400 }, (_, n) => `文${n}。`);
    const second = Array.from({ length: 250 }, (_, n) => `句${n}。`);
    const { deps, state } = page(first.join('\n'), { engine: quickEngine() });
    await runSynthesis(deps);
    expect(state.unitAudio.size).toBe(400);
    state.text = second.join('\n');
    deps.seams.check.analysedText = () => state.text;
    await runSynthesis({ ...deps, engine: quickEngine() });
    const texts = [...state.unitAudio.keys()].map((key) => key.split('\u0000')[2]);
    expect(texts).toEqual([...first.slice(50), ...second]);
  });
});

describe('synthDoneText', () => {
  it.each([
    [{ units: 4, reused: 0, degraded: false }, '', '', '合成しました（4 単位）'],
    [{ units: 4, reused: 2, degraded: true }, '', '', '合成しました（4 単位、うち 2 は前の音声を使った・一部は解析器のままの読み）'],
    [{ units: 1, reused: 1, degraded: false }, '・N', '・C', '合成しました（1 単位、うち 1 は前の音声を使った・N・C）'],
  ])('%j', (result, note, cost, expected) => {
    expect(synthDoneText(result, note, cost)).toBe(expected);
  });
});
