import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { openAiCost, parseResponse, type AiUsage } from './openai-answer';

// The public API's recorded answer shapes, kept beside the repository.
const shared = (name: string): Record<string, unknown> =>
  JSON.parse(readFileSync(new URL(`../../../../shared/peers/openai/${name}`, import.meta.url), 'utf8'));

const usage = (input: number, cached: number, output: number, write = 0): AiUsage => ({
  input_tokens: input,
  cached_tokens: cached,
  cache_write_tokens: write,
  output_tokens: output,
});

const withMessage = (content: unknown[], extra: Record<string, unknown> = {}) => ({
  status: 'completed',
  model: 'gpt-6-luna-2026-09-29',
  output: [{ type: 'reasoning', summary: [] }, { type: 'message', content }],
  usage: { input_tokens: 10, input_tokens_details: { cached_tokens: 4, cache_write_tokens: 2 }, output_tokens: 3 },
  ...extra,
});

describe('parseResponse', () => {
  it('reads the recorded completed answer: value, dated model and usage', () => {
    expect(parseResponse(shared('responses-completed.json'))).toEqual({
      ok: true,
      value: { reading: 'きょう' },
      model: 'gpt-6.1-sol-2026-09-29',
      usage: usage(72, 0, 25, 0),
    });
  });

  it.each([
    ['the recorded incomplete answer', shared('responses-incomplete.json'), 'incomplete', usage(72, 0, 1024)],
    ['the recorded refusal', shared('responses-refusal.json'), 'refusal', usage(72, 0, 15)],
    ['a status other than completed', withMessage([{ type: 'output_text', text: '{}' }], { status: 'failed' }), 'incomplete', usage(10, 4, 3, 2)],
    ['no status', { output: [] }, 'incomplete', null],
    ['a refusal after the text', withMessage([{ type: 'output_text', text: '{}' }, { type: 'refusal', refusal: 'no' }]), 'refusal', usage(10, 4, 3, 2)],
    ['a refusal in a second message', { ...withMessage([{ type: 'output_text', text: '{}' }]), output: [{ type: 'message', content: [{ type: 'output_text', text: '{}' }] }, { type: 'message', content: [{ type: 'refusal' }] }] }, 'refusal', usage(10, 4, 3, 2)],
    ['text that is not JSON', withMessage([{ type: 'output_text', text: 'きょう' }]), 'shape', usage(10, 4, 3, 2)],
    ['text that is cut', withMessage([{ type: 'output_text', text: '{"reading":"き' }]), 'shape', usage(10, 4, 3, 2)],
    ['text not a string', withMessage([{ type: 'output_text', text: { reading: 'x' } }]), 'shape', usage(10, 4, 3, 2)],
    ['no message, reasoning only', { ...withMessage([]), output: [{ type: 'reasoning' }] }, 'shape', usage(10, 4, 3, 2)],
    ['output not a list', { ...withMessage([]), output: { type: 'message' } }, 'shape', usage(10, 4, 3, 2)],
    ['content not a list', { ...withMessage([]), output: [{ type: 'message', content: 'x' }] }, 'shape', usage(10, 4, 3, 2)],
  ])('%s fails with its kind and keeps the usage', (_, body, kind, kept) => {
    expect(parseResponse(body)).toEqual({ ok: false, kind, usage: kept });
  });

  it.each([null, 5, 'x', [], [{ status: 'completed' }]])('%j is read as an empty answer', (body) => {
    expect(parseResponse(body)).toEqual({ ok: false, kind: 'incomplete', usage: null });
  });

  it('takes the first output text, skipping non-objects and non-message items', () => {
    const body = {
      ...withMessage([]),
      output: [
        { type: 'output_text', text: '"not in a message"' },
        { type: 'message', content: [null, 'x', { type: 'output_text', text: '{"n":1}' }] },
        { type: 'message', content: [{ type: 'output_text', text: '{"n":2}' }] },
      ],
    };
    expect(parseResponse(body)).toMatchObject({ ok: true, value: { n: 1 } });
  });

  it.each([
    ['negative, non-finite and non-numbers become 0', { input_tokens: -1, input_tokens_details: { cached_tokens: 'x', cache_write_tokens: Infinity }, output_tokens: NaN }, usage(0, 0, 0, 0)],
    ['details missing', { input_tokens: 5, output_tokens: 2 }, usage(5, 0, 2, 0)],
    ['cache writes are carried', { input_tokens: 1000, input_tokens_details: { cached_tokens: 400, cache_write_tokens: 100 }, output_tokens: 7 }, usage(1000, 400, 7, 100)],
  ])('usage: %s', (_, raw, expected) => {
    expect(parseResponse(withMessage([{ type: 'output_text', text: '{}' }], { usage: raw }))).toMatchObject({ ok: true, usage: expected });
  });

  it('a success without usage counts zeros; a model that is not a string reads as empty', () => {
    const body = withMessage([{ type: 'output_text', text: '[1]' }], { usage: 'n/a', model: 5 });
    expect(parseResponse(body)).toEqual({ ok: true, value: [1], model: '', usage: usage(0, 0, 0, 0) });
  });
});

describe('openAiCost', () => {
  it.each([
    ['all input cached when cached exceeds input', 'gpt-6-luna', usage(1000, 2000, 100), (1000 * 0.01 + 100 * 0.5) / 1e6],
    ['a dated name is priced as its model', 'gpt-6-luna-2026-09-29', usage(1000, 0, 0), (1000 * 0.1) / 1e6],
    ['sol', 'gpt-6.1-sol', usage(1_000_000, 0, 1_000_000), 12],
    ['astra with cache reads', 'gpt-6-astra', usage(1000, 400, 10), (600 * 10 + 400 * 1 + 10 * 50) / 1e6],
    // Cache writes are input tokens that were not read from the cache: input price.
    ['cache writes cost the input price', 'gpt-6.1-sol', usage(1000, 400, 0, 100), (600 * 2 + 400 * 0.1) / 1e6],
  ])('%s', (_, model, used, dollars) => {
    expect(openAiCost(model, used)).toBeCloseTo(dollars, 15);
  });

  it('writing to the cache never makes an answer cheaper', () => {
    const plain = openAiCost('gpt-6-astra', usage(2000, 0, 5, 0))!;
    expect(openAiCost('gpt-6-astra', usage(2000, 0, 5, 1280))).toBe(plain);
  });

  it.each(['gpt-6', 'gpt-6-lunar', 'GPT-6-LUNA', 'claude-sonnet', ''])('%j has no price', (model) => {
    expect(openAiCost(model, usage(1, 0, 1))).toBeNull();
  });
});
