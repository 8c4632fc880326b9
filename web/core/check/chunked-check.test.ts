import { describe, expect, it, vi } from 'vitest';
import { chunkOverrides, estimateText, fitChunkSize, normalizeText, type CheckRun } from './chunked-check';
import type { CheckResult, EstimateResponse, NormalizeOptions, ReadingFix, SpanOverride } from './check-types';
import { ServiceClient } from './service-client';
import { relayFetch } from './relay-fetch';
import { splitByParagraph } from './split-text';
import { fakeBridge, relayAnswer } from '../../testing/test-page';
import type { RelayRequest, RelayResponse } from '../base/bridge-types';
import { estimateAnswer, normalizeAnswer, type ReadingFaults } from '../../../tests/peers/readings.mjs';

interface SentBody {
  text: string;
  options: NormalizeOptions;
}

/**
 * The page's service client over a fake native side whose relay answers like the reading
 * stand-in. `fault(n, body)` may replace the n-th (from 0) answer of a route; every request
 * body is kept, and overlapping requests are counted.
 */
function standInClient(fault?: (n: number, body: SentBody) => RelayResponse | { reject: unknown } | ReadingFaults | undefined) {
  const sent: SentBody[] = [];
  /** The bodies of the 200 answers, as sent. */
  const answered: unknown[] = [];
  let inFlight = 0;
  let overlapped = 0;
  const http = vi.fn(async (req: RelayRequest): Promise<RelayResponse> => {
    const body = JSON.parse(req.body ?? 'null') as SentBody;
    const n = sent.length;
    sent.push(body);
    inFlight++;
    if (inFlight > 1) overlapped++;
    await new Promise((resolve) => setTimeout(resolve, 1));
    inFlight--;
    const scripted = fault?.(n, body);
    if (scripted && 'reject' in scripted) throw scripted.reject;
    if (scripted && 'status' in scripted) return scripted;
    const faults = scripted as ReadingFaults | undefined;
    if (req.path !== '/v1/normalize' && req.path !== '/v1/estimate') throw { kind: 'forbidden', message: `${req.method} ${req.path} is not allowed` };
    const answer = req.path === '/v1/normalize' ? normalizeAnswer(body, faults) : estimateAnswer(body);
    answered.push(structuredClone(answer));
    return relayAnswer(200, answer);
  });
  const bridge = fakeBridge({ http });
  const client = new ServiceClient({ baseUrl: 'https://sorumika.invalid', fetch: relayFetch(bridge, 'sorumika'), timeoutMs: 60000 });
  return { client, http, sent, answered, overlaps: () => overlapped };
}

const checkOptions: Omit<NormalizeOptions, 'overrides'> = { mode: 'standard', auto_depth: 1, user_entries: [], outputs: ['diff', 'tokens'] };

/**
 * A manuscript of `length` units: numbered lines (so that no two chunks look alike at the same
 * offsets) with homographs, kana, punctuation and an astral kanji.
 */
function manuscript(length: number): string {
  let text = '';
  for (let n = 1; text.length < length; n++) text += `第${n}行、今日は明日の天気を𠮷田さんと話した。「人気の市場」へ行く、と。${'あ'.repeat(n % 7)}\n`;
  return text.slice(0, length);
}

/** Offsets of every occurrence of `word`. */
function occurrences(text: string, word: string): number[] {
  const found: number[] = [];
  for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) found.push(at);
  return found;
}

/** `count` fixes on 今日, spread evenly over the first 20,000-unit chunk. */
function spreadFixes(text: string, count: number): ReadingFix[] {
  const firstChunk = splitByParagraph(text)[0]!.length;
  const inFirst = occurrences(text, '今日').filter((at) => at + 2 <= firstChunk);
  return Array.from({ length: count }, (_, k) => {
    const begin = inFirst[Math.round((k * (inFirst.length - 1)) / (count - 1))]!;
    return { begin, end: begin + 2, reading: 'こんにち', from: 'ruby' as const };
  });
}

/** Every record names the text at its offsets, and the token indexes run on without a gap. */
function expectWholeTextOffsets(text: string, result: CheckResult) {
  const misplaced = [...result.decisions, ...result.sites, ...result.tokens].filter((r) => text.slice(r.begin, r.end) !== r.surface);
  expect(misplaced).toEqual([]);
  expect(result.tokens.filter((token, i) => token.index !== i)).toEqual([]);
}

// The stand-in reads every chunk in full, which takes a while for 45,000 units.
describe('normalizeText', { timeout: 60000 }, () => {
  it('sends 45,000 units as three chunks one after another and merges them with whole-text offsets', async () => {
    const text = manuscript(45000);
    const { client, sent, answered, overlaps } = standInClient();
    const result = await normalizeText(text, { client, options: checkOptions });
    // Each chunk's answer reads as it was received, offsets unshifted.
    expect(result.chunks.map((c) => c.response)).toEqual(answered);
    expect(JSON.parse(JSON.stringify(result.chunks[2]!.response))).toEqual(answered[2]);

    expect(sent.map((b) => b.text)).toEqual(splitByParagraph(text));
    expect(sent).toHaveLength(3);
    expect(overlaps()).toBe(0);
    for (const body of sent) expect(body.options).toEqual({ ...checkOptions, overrides: [] });
    expect(Object.keys(sent[0]!.options)).toEqual([...Object.keys(checkOptions), 'overrides']);

    expect(result.chunks.map((c) => c.offset)).toEqual([0, sent[0]!.text.length, sent[0]!.text.length + sent[1]!.text.length]);
    expectWholeTextOffsets(text, result);
    expect(result.decisions.length).toBe(occurrences(text, '明日').length + occurrences(text, '今日').length + occurrences(text, '人気').length + occurrences(text, '市場').length);
    // The second chunk's decisions are its answer's, moved by the first chunk's length; the answer keeps its own offsets.
    const second = result.chunks[1]!;
    const firstOfSecond = result.decisions.find((d) => d.begin >= second.offset)!;
    expect(firstOfSecond).toEqual({ ...second.response.decisions[0]!, begin: second.response.decisions[0]!.begin + second.offset, end: second.response.decisions[0]!.end + second.offset });
    expect(second.response.outputs.tokens![0]!.index).toBe(0);
    const tokensOfFirst = result.chunks[0]!.response.outputs.tokens!.length;
    expect(result.tokens[tokensOfFirst]!.begin).toBe(second.offset + second.response.outputs.tokens![0]!.begin);
    expect(result.tokens).toHaveLength(result.chunks.reduce((n, c) => n + c.response.outputs.tokens!.length, 0));
    expect(result).toMatchObject({ degraded: false, warnings: [] });
  });

  it.each([
    ['101 fixes in the first 20,000 units halve the size', 101, 10000],
    ['exactly 100 fixes keep the size at 20,000', 100, 20000],
  ])('%s', async (_, count, size) => {
    const text = manuscript(45000);
    const fixes = spreadFixes(text, count);
    const { client, sent } = standInClient();
    const result = await normalizeText(text, { client, options: checkOptions, fixes });

    expect(fitChunkSize(text, fixes)).toBe(size);
    expect(sent.map((b) => b.text)).toEqual(splitByParagraph(text, size));
    for (const body of sent) {
      expect(body.options.overrides!.length).toBeLessThanOrEqual(100);
      for (const o of body.options.overrides!) expect(Object.keys(o)).toEqual(['surface', 'reading', 'scope', 'begin', 'end']);
    }
    expect(sent.reduce((n, b) => n + b.options.overrides!.length, 0)).toBe(count);
    const overridden = result.decisions.filter((d) => d.source === 'override');
    expect(overridden.map((d) => [d.begin, d.end, d.reading])).toEqual(fixes.map((f) => [f.begin, f.end, f.reading]));
    expectWholeTextOffsets(text, result);
  });

  it('sends a fix just before a chunk boundary with offsets relative to its chunk', async () => {
    const text = manuscript(45000);
    const cut = splitByParagraph(text)[0]!.length;
    const fixes = [
      { begin: cut - 2, end: cut, reading: 'かいぎょう' },
      { begin: cut, end: cut + 2, reading: 'きょう' },
    ];
    const { client, sent } = standInClient();
    await normalizeText(text, { client, options: checkOptions, fixes });
    expect(sent[0]!.options.overrides).toEqual([{ surface: text.slice(cut - 2, cut), reading: 'かいぎょう', scope: 'span', begin: cut - 2, end: cut }]);
    expect(sent[1]!.options.overrides).toEqual([{ surface: text.slice(cut, cut + 2), reading: 'きょう', scope: 'span', begin: 0, end: 2 }]);
  });

  it.each([
    ['across a chunk boundary', (cut: number) => ({ begin: cut - 1, end: cut + 1 }), (cut: number) => `[${cut - 1}, ${cut + 1}) crosses a chunk boundary`],
    ['with begin equal to end', () => ({ begin: 5, end: 5 }), () => '[5, 5) is not a range inside the text (length 45000)'],
    ['beyond the text', () => ({ begin: 44999, end: 45001 }), () => '[44999, 45001) is not a range inside the text (length 45000)'],
    ['not at whole units', () => ({ begin: 1.5, end: 3 }), () => '[1.5, 3) is not a range inside the text (length 45000)'],
  ])('fails on a fix %s before sending anything', async (_, span, message) => {
    const text = manuscript(45000);
    const cut = splitByParagraph(text)[0]!.length;
    const { client, http } = standInClient();
    const fixes = [{ ...span(cut), reading: 'あ' }];
    await expect(normalizeText(text, { client, options: checkOptions, fixes })).rejects.toThrow(new RangeError(message(cut)));
    await expect(estimateText(text, { client, options: checkOptions, fixes })).rejects.toThrow(new RangeError(message(cut)));
    expect(http).not.toHaveBeenCalled();
  });

  it.each([
    ['a relay error', { reject: { kind: 'timeout', message: 'the request timed out' } }, { kind: 'timeout', message: 'the request timed out' }],
    ['a service error', relayAnswer(402, { title: 'not enough credits', needed: 30, available: 2 }), { name: 'SoruMikaError', status: 402, problem: { title: 'not enough credits', needed: 30, available: 2 } }],
  ])('a failure of the third chunk (%s) ends the run and leaves the previous result in place', async (_, failure, expected) => {
    const text = manuscript(70000);
    const state: { checked: CheckResult | null } = { checked: null };
    const { client: first } = standInClient();
    state.checked = await normalizeText('今日は雨。', { client: first, options: checkOptions });
    const before = structuredClone(state.checked);

    const { client, sent } = standInClient((n) => (n === 2 ? failure : undefined));
    const run = normalizeText(text, { client, options: checkOptions }).then((result) => {
      state.checked = result;
    });
    await expect(run).rejects.toMatchObject(expected);
    expect(sent).toHaveLength(3);
    expect(splitByParagraph(text).length).toBeGreaterThan(3);
    expect(state.checked).toEqual(before);
  });

  it('sends nothing for an empty text and answers an empty result', async () => {
    const { client, http } = standInClient();
    await expect(normalizeText('', { client, options: checkOptions })).resolves.toEqual({
      chunks: [],
      decisions: [],
      sites: [],
      tokens: [],
      degraded: false,
      warnings: [],
    });
    expect(http).not.toHaveBeenCalled();
  });

  it('prefixes every warning with its chunk index and marks the result degraded when any chunk was', async () => {
    const { client } = standInClient((n) => (n === 1 ? { zelKey: 'rejected' } : undefined));
    const text = manuscript(45000);
    const result = await normalizeText(text, { client, options: checkOptions });
    expect(result.degraded).toBe(true);
    expect(result.warnings).toEqual(['chunk 1: inference auth']);
    expect(result.chunks.map((c) => c.response.meta.degraded)).toEqual([false, true, false]);
    expect(result.decisions.filter((d) => d.source === 'fallback_error').every((d) => d.begin >= result.chunks[1]!.offset && d.begin < result.chunks[2]!.offset)).toBe(true);
  });

  it('prefixes the warnings of a single chunk with index 0', async () => {
    const { client } = standInClient(() => ({ zelKey: 'rejected', claudeKey: 'rejected' }));
    const result = await normalizeText('明日の人気。', { client, options: { ...checkOptions, mode: 'careful' } });
    expect(result.warnings).toEqual(['chunk 0: inference auth', 'chunk 0: escalation auth']);
  });

  it('takes an answer without sites, outputs or meta as an answer with none', async () => {
    const { client } = standInClient(() => relayAnswer(200, { decisions: [] }));
    await expect(normalizeText('今日', { client, options: checkOptions })).resolves.toMatchObject({ decisions: [], sites: [], tokens: [], degraded: false, warnings: [] });
  });
});

describe('chunkOverrides and fitChunkSize', () => {
  /** 101 one-unit fixes `spacing` units apart on one long line without marks. */
  const spaced = (spacing: number, count = 101): ReadingFix[] =>
    Array.from({ length: count }, (_, k) => ({ begin: k * spacing, end: k * spacing + 1, reading: 'あ' }));
  const line = 'あ'.repeat(40000);

  it.each([
    [199, 10000],
    [100, 10000],
    [99, 5000],
    [30, 2500],
    [3, 200],
  ])('101 fixes %i units apart give the size %i', (spacing, size) => {
    expect(fitChunkSize(line, spaced(spacing))).toBe(size);
  });

  it('gives 20,000 when no chunk holds more than 100 fixes', () => {
    expect(fitChunkSize(line, spaced(1, 100))).toBe(20000);
    expect(fitChunkSize(line, [])).toBe(20000);
  });

  it('fails at the size 200 when 101 fixes lie inside 200 units', () => {
    expect(() => fitChunkSize(line, spaced(1))).toThrow(new RangeError('chunk 0 has more than 100 overrides (101)'));
  });

  it('names the chunk that holds too many', () => {
    const fixes = spaced(1).map((f) => ({ ...f, begin: f.begin + 20000, end: f.end + 20000 }));
    expect(() => chunkOverrides(line, fixes, 20000)).toThrow(new RangeError('chunk 1 has more than 100 overrides (101)'));
  });

  it('puts each fix into the chunk that holds it, in the given order, relative to the chunk', () => {
    const text = 'ab\ncd\nef\n';
    const fixes = [
      { begin: 7, end: 8, reading: 'え' },
      { begin: 0, end: 2, reading: 'あぶ' },
      { begin: 3, end: 4, reading: 'し', from: 'ruby' as const },
    ];
    const expected: SpanOverride[][] = [
      [
        { surface: 'ab', reading: 'あぶ', scope: 'span', begin: 0, end: 2 },
        { surface: 'c', reading: 'し', scope: 'span', begin: 3, end: 4 },
      ],
      [{ surface: 'f', reading: 'え', scope: 'span', begin: 1, end: 2 }],
    ];
    expect(chunkOverrides(text, fixes, 6)).toEqual(expected);
  });
});

describe('estimateText', { timeout: 60000 }, () => {
  const base: EstimateResponse = { mode: 'careful', sites: 0, without_ai: 0, cached: 0, zel: null, claude: null, warnings: [] };
  const claude = {
    model: 'm',
    sites_max: 4,
    sites_expected: 1,
    calls_max: 4,
    output_tokens_expected: 40,
    output_tokens_max: 160,
    input_tokens_max: 2400,
    input_tokens_expected: 600,
    cost_expected_usd: 0.5,
    cost_max_usd: 2,
    output_basis: 'records' as const,
  };

  /** A client whose estimate answers are the given ones, in order; two chunks of text. */
  function scripted(answers: EstimateResponse[]) {
    const estimate = vi.fn(async () => structuredClone(answers[estimate.mock.calls.length - 1]!));
    const client = { estimate, normalize: vi.fn() } as unknown as CheckRun['client'];
    const text = 'あ'.repeat(20000 * (answers.length - 1) + 1);
    return { client, text, estimate };
  }

  it.each([
    ['cost_max_usd null on one side makes it null', { claude: { ...claude, cost_max_usd: null } }, { claude }, { claude: { ...claude, sites_max: 8, sites_expected: 2, calls_max: 8, output_tokens_expected: 80, output_tokens_max: 320, input_tokens_max: 4800, input_tokens_expected: 1200, cost_expected_usd: 1, cost_max_usd: null } }],
    ['output_basis stays records only when both say so', { claude }, { claude: { ...claude, output_basis: 'default' as const, model: 'n' } }, { claude: { ...claude, sites_max: 8, sites_expected: 2, calls_max: 8, output_tokens_expected: 80, output_tokens_max: 320, input_tokens_max: 4800, input_tokens_expected: 1200, cost_expected_usd: 1, cost_max_usd: 4, output_basis: 'default' } }],
    ['a null claude takes the other side', { claude: null }, { claude }, { claude }],
    ['two zel nulls stay null', { zel: null }, { zel: null }, { zel: null }],
    ['a null zel and 3 sites with 1 call give 3 and 1', { zel: null }, { zel: { sites: 3, calls: 1 } }, { zel: { sites: 3, calls: 1 } }],
    ['counts are summed and the mode is the first', { sites: 3, without_ai: 1, cached: 2 }, { mode: 'max', sites: 4, without_ai: 0, cached: 1 }, { mode: 'careful', sites: 7, without_ai: 1, cached: 3 }],
    ['warnings are prefixed and joined', { warnings: ['a'] }, { warnings: ['b', 'c'] }, { warnings: ['chunk 0: a', 'chunk 1: b', 'chunk 1: c'] }],
    ['client_llm on one side is summed with nothing', {}, { client_llm: { sites_max: 2, sites_expected: 1, calls_max: 2, requests: [{ paragraph: 'p', sites: [] }] } }, { client_llm: { sites_max: 2, sites_expected: 1, calls_max: 2, requests: [{ paragraph: 'p', sites: [] }] } }],
    ['client_llm requests are joined in chunk order', { client_llm: { sites_max: 1, sites_expected: 1, calls_max: 1, requests: [{ paragraph: 'a', sites: [] }] } }, { client_llm: { sites_max: 2, sites_expected: 0, calls_max: 3, requests: [{ paragraph: 'b', sites: [] }] } }, { client_llm: { sites_max: 3, sites_expected: 1, calls_max: 4, requests: [{ paragraph: 'a', sites: [] }, { paragraph: 'b', sites: [] }] } }],
  ] as [string, Partial<EstimateResponse>, Partial<EstimateResponse>, Partial<EstimateResponse>][])('%s', async (_, first, second, expected) => {
    const { client, text } = scripted([{ ...base, ...first }, { ...base, ...second }]);
    const merged = await estimateText(text, { client, options: { mode: 'careful' } });
    expect(merged).toEqual({ ...base, ...expected });
  });

  it('keeps every field of a single answer and drops unknown ones once a second is merged', async () => {
    const one = { ...base, extra: 1, warnings: ['w'] } as EstimateResponse;
    const single = scripted([one]);
    await expect(estimateText(single.text, { client: single.client, options: { mode: 'careful' } })).resolves.toEqual({ ...one, warnings: ['chunk 0: w'] });
    const two = scripted([one, one]);
    const merged = await estimateText(two.text, { client: two.client, options: { mode: 'careful' } });
    expect(merged).not.toHaveProperty('extra');
    expect(merged).not.toHaveProperty('client_llm');
  });

  it('fails on an empty text with nothing sent', async () => {
    const { client, estimate } = scripted([base]);
    await expect(estimateText('', { client, options: { mode: 'careful' } })).rejects.toThrow(new RangeError('the script is empty'));
    expect(estimate).not.toHaveBeenCalled();
  });

  it('asks the stand-in about the same chunks as the check, without outputs, and sums the sites', async () => {
    const text = manuscript(45000);
    const fixes = spreadFixes(text, 101);
    const { client, sent, overlaps } = standInClient();
    const estimate = await estimateText(text, { client, options: { ...checkOptions, mode: 'careful', llm: 'client' }, fixes });
    expect(sent.map((b) => b.text)).toEqual(splitByParagraph(text, 10000));
    expect(overlaps()).toBe(0);
    for (const body of sent) expect(body.options).not.toHaveProperty('outputs');
    const homographs = ['明日', '今日', '人気', '市場'].reduce((n, w) => n + occurrences(text, w).length, 0);
    expect(estimate.sites).toBe(homographs - fixes.length);
    expect(estimate.zel).toEqual({ sites: estimate.sites, calls: estimate.sites });
    expect(estimate.client_llm!.requests.reduce((n, r) => n + r.sites.length, 0)).toBe(estimate.sites);
  });
});
