import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { start as startEngine, type StandInEngine } from '../../tests/peers/voicevox.mjs';
import { start as startService, type StandInService } from '../../tests/peers/service.mjs';
import { relayFetch } from '../core/check/relay-fetch';
import { ServiceClient } from '../core/check/service-client';
import type { CheckResult, NormalizeResponse } from '../core/check/check-types';
import { checkAndSynthesize, type NormalizeTextFn, type SpeechNormalizeOptions } from './check-and-synthesize';
import { engineThrough, forwardingBridge, plainSplit, type ForwardingBridge } from '../testing/test-engine';

let engine: StandInEngine;
let service: StandInService;
let bridge: ForwardingBridge;
const token = 'speech-test-token-0001';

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

type Options = SpeechNormalizeOptions & { mode?: string; auto_depth?: number };

/** A one-chunk normalize run: the text with the fixes as span overrides, as the service gets it. */
const oneChunkRun: NormalizeTextFn<Options> = async (text, { client, options, fixes = [] }) => {
  const overrides = fixes.map((f) => ({ surface: text.slice(f.begin, f.end), reading: f.reading, scope: 'span', begin: f.begin, end: f.end }));
  const response = await client.normalize<NormalizeResponse>(text, { ...options, overrides });
  return {
    chunks: [{ offset: 0, response }],
    decisions: [],
    sites: [],
    tokens: [],
    degraded: response.meta.degraded,
    warnings: response.meta.warnings.map((w) => `chunk 0: ${w}`),
  };
};

/** A run whose chunk answers are given: only their voicevox outputs matter here. */
const answeredRun = (texts: Array<string | null>): NormalizeTextFn<Options> => async () => ({
  chunks: texts.map((text, n) => ({
    offset: n * 10,
    response: { outputs: text === null ? { diff: [] } : { voicevox: { text_for_audio_query: text } }, meta: {} } as unknown as NormalizeResponse,
  })),
  decisions: [],
  sites: [],
  tokens: [],
  degraded: true,
  warnings: ['chunk 1: zel timeout'],
});

const client = () => new ServiceClient({ baseUrl: 'https://api.invalid', fetch: relayFetch(bridge, 'sorumika') });
const engineTexts = () => engine.received().filter((r) => r.path === '/audio_query').map((r) => new Map(r.query).get('text'));

describe('checkAndSynthesize', { timeout: 30000 }, () => {
  it.each<[string, string[] | undefined, string[]]>([
    ['none asked: diff and voicevox', undefined, ['diff', 'voicevox']],
    ['voicevox added after the others', ['diff', 'tokens'], ['diff', 'tokens', 'voicevox']],
    ['no duplicates, first occurrences kept', ['voicevox', 'diff', 'voicevox', 'diff'], ['voicevox', 'diff']],
  ])('asks the service for the outputs: %s', async (_, outputs, sent) => {
    const options: Options = { mode: 'standard', auto_depth: 1 };
    if (outputs) options.outputs = outputs;
    await checkAndSynthesize('今日は雨。', { sorumika: client(), options, engine: engineThrough(bridge) }, {
      normalizeText: oneChunkRun,
      splitForSpeech: plainSplit,
    });
    const [request] = service.received();
    expect(request!.path).toBe('/v1/normalize');
    expect(request!.json().options).toEqual({ mode: 'standard', auto_depth: 1, outputs: sent, overrides: [] });
  });

  it("synthesizes the service's text for the engine, with the fixes put in and its line breaks kept", async () => {
    const text = '今日は雨。\n\n吾輩は猫である。';
    const result = await checkAndSynthesize(
      text,
      {
        sorumika: client(),
        options: { mode: 'fast', outputs: ['diff', 'tokens'] },
        fixes: [{ begin: 10, end: 11, reading: 'ねこちゃん' }],
        engine: engineThrough(bridge),
        speaker: 3,
      },
      { normalizeText: oneChunkRun, splitForSpeech: plainSplit },
    );
    expect(service.received()[0]!.json().options.overrides).toEqual([{ surface: '猫', reading: 'ねこちゃん', scope: 'span', begin: 10, end: 11 }]);
    expect(engineTexts()).toEqual(['きょうはあめ。', 'わがはいはねこちゃんである。']);
    expect(result.lines.map((l) => l.line)).toEqual([0, 2]);
    expect(result).toMatchObject({ units: 2, reused: 0, degraded: false, warnings: [] });
    expect(result.chunks).toHaveLength(1);
    expect(bridge.log.map((r) => `${r.target} ${r.path}`)).toEqual([
      'sorumika /v1/normalize',
      'voicevox /audio_query',
      'voicevox /synthesis',
      'voicevox /audio_query',
      'voicevox /synthesis',
    ]);
  });

  it('joins the chunk texts with nothing between; a chunk without the voicevox output gives none', async () => {
    const result = await checkAndSynthesize(
      'x',
      { sorumika: client(), options: {}, engine: engineThrough(bridge) },
      { normalizeText: answeredRun(['あめ。\nそ', null, 'ら。']), splitForSpeech: plainSplit },
    );
    expect(engineTexts()).toEqual(['あめ。', 'そら。']);
    expect(result).toMatchObject({ degraded: true, warnings: ['chunk 1: zel timeout'] });
    expect(result.chunks.map((c: CheckResult['chunks'][number]) => c.offset)).toEqual([0, 10, 20]);
  });

  it('fails as blank when no chunk has the voicevox output, before any engine request', async () => {
    const run = checkAndSynthesize(
      'x',
      { sorumika: client(), options: {}, engine: engineThrough(bridge) },
      { normalizeText: answeredRun([null, null]), splitForSpeech: plainSplit },
    );
    await expect(run).rejects.toThrow(new Error('nothing to synthesize (the text is blank)'));
    expect(engine.received()).toEqual([]);
  });
});
