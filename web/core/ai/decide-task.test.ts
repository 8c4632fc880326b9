import { describe, expect, it } from 'vitest';
import type { LlmRequest } from '../check/check-types';
import { decideAnswers, decideBody, decideInput, decideSchema, markedParagraph } from './decide-task';

const site = (id: string, begin: number, end: number, surface: string, readings: string[], copies: string[] = []) => ({
  site_id: id,
  begin,
  end,
  surface,
  candidates: readings.map((reading, k) => ({ key: `k${k}`, reading, description: `説明${k}` })),
  copies,
});

const request: LlmRequest = {
  paragraph: '今日は明日の話',
  sites: [site('s1', 0, 2, '今日', ['きょう', 'こんにち']), site('s2', 3, 5, '明日', ['あした', 'あす'], ['s7', 's9'])],
};

describe('the decide question', () => {
  it('marks each site in the paragraph, later sites first so earlier offsets hold', () => {
    expect(markedParagraph(request)).toBe('【s1:今日】は【s2:明日】の話');
    expect(markedParagraph({ paragraph: '今日は晴れ', sites: [site('s1', 0, 2, '今日', ['きょう'])] })).toBe('【s1:今日】は晴れ');
  });

  it('lists candidates by key and description, never their readings, with the domain line first', () => {
    const input = decideInput({ ...request, domain: '料理' });
    expect(input).toBe(
      [
        'この原稿の分野: 料理',
        '',
        '段落:',
        '【s1:今日】は【s2:明日】の話',
        '',
        '候補:',
        '- s1（今日）',
        '  - k0: 説明0',
        '  - k1: 説明1',
        '  - unknown: 決められない',
        '- s2（明日）',
        '  - k0: 説明0',
        '  - k1: 説明1',
        '  - unknown: 決められない',
      ].join('\n'),
    );
    expect(input).not.toContain('こんにち');
  });

  it('asks for one enum key per site under a strict schema', () => {
    expect(decideSchema(request)).toEqual({
      type: 'object',
      properties: {
        answers: {
          type: 'object',
          properties: { s1: { type: 'string', enum: ['k0', 'k1', 'unknown'] }, s2: { type: 'string', enum: ['k0', 'k1', 'unknown'] } },
          required: ['s1', 's2'],
          additionalProperties: false,
        },
      },
      required: ['answers'],
      additionalProperties: false,
    });
    const body = decideBody('gpt-6-luna', request);
    expect(Object.keys(body)).toEqual(['model', 'instructions', 'input', 'text', 'store', 'max_output_tokens', 'reasoning']);
    expect(body.text.format.name).toBe('readings');
    expect(body.max_output_tokens).toBe(4096);
    expect(body.reasoning.effort).toBe('none');
  });

  it.each([
    ['a key for the second site and unknown for the first', { answers: { s1: 'unknown', s2: 'k1' } }, [['s2', 'あす'], ['s7', 'あす'], ['s9', 'あす']]],
    ['both answered', { answers: { s1: 'k1', s2: 'k0' } }, [['s1', 'こんにち'], ['s2', 'あした'], ['s7', 'あした'], ['s9', 'あした']]],
    ['answers as a text', { answers: 'k0' }, []],
    ['no answers', {}, []],
    ['a list of answers', { answers: ['k0'] }, []],
    ['a key no candidate has', { answers: { s1: 'k5', s2: 7 } }, []],
    ['not an object', null, []],
  ])('%s', (_, value, expected) => {
    expect(decideAnswers(request, value).map((a) => [a.site_id, a.reading])).toEqual(expected);
  });
});
