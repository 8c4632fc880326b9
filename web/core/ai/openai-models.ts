// The OpenAI models the page may ask, their prices and reasoning effort, and the two request
// bodies every own-key question is sent in. The native relay refuses any other shape, so these
// builders and its allow-list must agree.

export type Effort = 'none' | 'low' | 'medium';

export interface OpenAiModel {
  id: string;
  name: string;
  /** US dollars per 1,000,000 tokens. */
  input: number;
  cached: number;
  output: number;
  effort: Effort;
}

export const openAiModels: readonly OpenAiModel[] = [
  { id: 'gpt-6-luna', name: 'GPT-6 Luna', input: 0.1, cached: 0.01, output: 0.5, effort: 'none' },
  { id: 'gpt-6.1-sol', name: 'GPT-6.1 Sol', input: 2, cached: 0.1, output: 10, effort: 'low' },
  { id: 'gpt-6-astra', name: 'GPT-6 Astra', input: 10, cached: 1, output: 50, effort: 'low' },
];

export const defaultModel = 'gpt-6-luna';

export type AiTask = 'decide' | 'range' | 'proofread';

/** The answer budget of each question. */
export const maxOutputTokens: Readonly<Record<AiTask, number>> = { decide: 4096, range: 1024, proofread: 8192 };

/** The name each question's answer schema goes by. */
export const schemaNames: Readonly<Record<AiTask, string>> = { decide: 'readings', range: 'reading', proofread: 'proofread' };

export function isKnownModel(id: string): boolean {
  return openAiModels.some((m) => m.id === id);
}

/** The effort sent with every answer request; "low" for a model the table does not know. */
export function modelEffort(id: string): Effort {
  return openAiModels.find((m) => m.id === id)?.effort ?? 'low';
}

/** One question as the builders of each task hand it over. */
export interface AiQuestion {
  task: AiTask;
  instructions: string;
  input: string;
  schema: unknown;
}

export interface CountBody {
  model: string;
  instructions: string;
  input: string;
  text: { format: { type: 'json_schema'; name: string; strict: true; schema: unknown } };
}

export interface ResponsesBody extends CountBody {
  store: false;
  max_output_tokens: number;
  reasoning: { effort: Effort };
}

/** The answer request, keys in the order OpenAI's examples use. */
export function responsesBody(model: string, question: AiQuestion): ResponsesBody {
  return {
    model,
    instructions: question.instructions,
    input: question.input,
    text: { format: { type: 'json_schema', name: schemaNames[question.task], strict: true, schema: question.schema } },
    store: false,
    max_output_tokens: maxOutputTokens[question.task],
    reasoning: { effort: modelEffort(model) },
  };
}

/** The input-token count of an answer request: its first four keys and nothing else. */
export function countBody(body: ResponsesBody): CountBody {
  const { model, instructions, input, text } = body;
  return { model, instructions, input, text };
}
