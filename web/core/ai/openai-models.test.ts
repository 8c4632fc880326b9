import { readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { decideBody } from './decide-task';
import { countBody, isKnownModel, maxOutputTokens, modelEffort, openAiModels, responsesBody, type AiQuestion } from './openai-models';

describe('the model table', () => {
  it.each([
    ['gpt-6-luna', true, 'none'],
    ['gpt-6.1-sol', true, 'low'],
    ['gpt-6-astra', true, 'low'],
    ['gpt-6-luna-2026-09-29', false, 'low'],
    ['gpt-7', false, 'low'],
  ])('%s: known %s, effort %s', (id, known, effort) => {
    expect(isKnownModel(id)).toBe(known);
    expect(modelEffort(id)).toBe(effort);
  });
});

// Three questions of the shapes the tasks send: a decide question with two sites, a range and a
// proofreading paragraph (short stand-ins for the long instruction texts).
const object = (properties: Record<string, unknown>) => ({
  type: 'object',
  properties,
  required: Object.keys(properties),
  additionalProperties: false,
});
const questions: AiQuestion[] = [
  {
    task: 'decide',
    instructions: 'あなたは日本語の読み上げ原稿の読みを決める校正者です。\n候補から 1 つ選んでください。',
    input: '段落:\n【s1:今日】は【s2:明日】の前\n\n候補:\n- s1（今日）\n  - a: 本日\n  - unknown: 決められない',
    schema: object({ answers: object({ s1: { type: 'string', enum: ['a', 'b', 'unknown'] }, s2: { type: 'string', enum: ['a', 'unknown'] } }) }),
  },
  {
    task: 'range',
    instructions: '段落の中の【】で囲んだ部分を、ひらがなで 1 つ答えてください。',
    input: 'この原稿の分野: 料理\n\n段落:\n【今日】は雨',
    schema: object({ reading: { type: 'string' } }),
  },
  {
    task: 'proofread',
    instructions: 'あなたは、日本語の文章を音声で読み上げる台本の、読みの校閲者です。',
    input: '段落:\n［1］今日《きょう》は［2］雨《あめ》',
    schema: object({
      issues: {
        type: 'array',
        items: object({
          from: { type: 'integer' },
          to: { type: 'integer' },
          reading: { type: 'string' },
          kind: { type: 'string', enum: ['区切り', '読み違い', '熟字訓', '数と助数詞', '固有名詞', 'その他'] },
          note: { type: 'string' },
        }),
      },
    }),
  },
];

describe('responsesBody and countBody', () => {
  it('put the keys in order with the task budget and the model effort', () => {
    const range = questions[1]!;
    const body = responsesBody('gpt-6.1-sol', range);
    expect(Object.keys(body)).toEqual(['model', 'instructions', 'input', 'text', 'store', 'max_output_tokens', 'reasoning']);
    expect(Object.keys(body.text.format)).toEqual(['type', 'name', 'strict', 'schema']);
    expect(body).toMatchObject({
      text: { format: { type: 'json_schema', name: 'reading', strict: true, schema: range.schema } },
      store: false,
      max_output_tokens: 1024,
      reasoning: { effort: 'low' },
    });
    expect(countBody(body)).toEqual({ model: 'gpt-6.1-sol', instructions: range.instructions, input: range.input, text: body.text });
    expect(Object.keys(countBody(body))).toEqual(['model', 'instructions', 'input', 'text']);
  });

  it.each([
    ['decide', 4096, 'readings'],
    ['range', 1024, 'reading'],
    ['proofread', 8192, 'proofread'],
  ] as const)('%s asks for at most %d tokens under the schema name %s', (task, max, name) => {
    const body = responsesBody('gpt-6-luna', questions.find((q) => q.task === task)!);
    expect([body.max_output_tokens, maxOutputTokens[task], body.text.format.name]).toEqual([max, max, name]);
  });

  // The native relay's own tests run its body check over this file, so the page and the relay
  // agree on every body the page builds. Set UPDATE_FIXTURES=1 to rewrite it after a change here.
  it('match the fixture the relay checks', () => {
    const rows = openAiModels.flatMap((model) =>
      questions.flatMap((question) => {
        const body = responsesBody(model.id, question);
        return [
          { name: `${question.task} ${model.id}`, kind: 'respond', body: JSON.stringify(body) },
          { name: `${question.task} ${model.id} count`, kind: 'count', body: JSON.stringify(countBody(body)) },
        ];
      }),
    );
    // The decide question as the own-key pass builds it: a domain, quotes and a copy.
    const decide = {
      paragraph: '「今日」は、明日の"話"',
      domain: '料理',
      sites: [
        { site_id: 's1', begin: 1, end: 3, surface: '今日', candidates: [{ key: 'a', reading: 'きょう', description: '「今日」' }], copies: ['s3'] },
        { site_id: 's2', begin: 6, end: 8, surface: '明日', candidates: [{ key: 'a', reading: 'あした', description: '' }, { key: 'b', reading: 'あす', description: '改まった' }], copies: [] },
      ],
    };
    for (const model of openAiModels) {
      const body = decideBody(model.id, decide);
      rows.push({ name: `decideBody ${model.id}`, kind: 'respond', body: JSON.stringify(body) });
      rows.push({ name: `decideBody ${model.id} count`, kind: 'count', body: JSON.stringify(countBody(body)) });
    }
    const file = new URL('../../../tests/fixtures/openai-bodies.json', import.meta.url);
    const text = JSON.stringify(rows, null, 2) + '\n';
    if (process.env.UPDATE_FIXTURES === '1') writeFileSync(file, text);
    expect(readFileSync(file, 'utf8')).toBe(text);
  });
});
