// The decide question: choose one of the service's candidate readings for each doubtful word of
// a paragraph. The AI sees the words marked in the paragraph and the candidates' descriptions,
// never their readings, and answers with candidate keys under a strict schema.
import type { LlmRequest } from '../check/check-types';
import { responsesBody, type ResponsesBody } from './openai-models';

/** The first line of every input text: the manuscript's field, when the user gave one. */
export function domainLine(domain?: string): string {
  return domain ? `この原稿の分野: ${domain}\n\n` : '';
}

/** The role both reading prompts open with. */
export const readerRole = 'あなたは日本語の読み上げ原稿の読みを決める校正者です。';

export const decideInstructions = [
  readerRole,
  '段落の中の【番号:語】で示した語について、文脈からいちばん自然な読みを候補から 1 つ選んでください。',
  '候補のどれとも決められないときだけ unknown を選んでください。',
].join('\n');

export const unknownKey = 'unknown';

/** The paragraph with each site written as 【id:surface】, replaced from the last site back. */
export function markedParagraph(request: LlmRequest): string {
  let text = request.paragraph;
  for (const site of [...request.sites].sort((a, b) => b.begin - a.begin)) {
    text = `${text.slice(0, site.begin)}【${site.site_id}:${site.surface}】${text.slice(site.end)}`;
  }
  return text;
}

export function decideInput(request: LlmRequest): string {
  const lines = [`${domainLine(request.domain)}段落:\n${markedParagraph(request)}`, '', '候補:'];
  for (const site of request.sites) {
    lines.push(`- ${site.site_id}（${site.surface}）`);
    for (const candidate of site.candidates) lines.push(`  - ${candidate.key}: ${candidate.description}`);
    lines.push(`  - ${unknownKey}: 決められない`);
  }
  return lines.join('\n');
}

export function decideSchema(request: LlmRequest): unknown {
  const ids = request.sites.map((site) => site.site_id);
  return {
    type: 'object',
    properties: {
      answers: {
        type: 'object',
        properties: Object.fromEntries(
          request.sites.map((site) => [site.site_id, { type: 'string', enum: [...site.candidates.map((c) => c.key), unknownKey] }]),
        ),
        required: ids,
        additionalProperties: false,
      },
    },
    required: ['answers'],
    additionalProperties: false,
  };
}

export function decideBody(model: string, request: LlmRequest): ResponsesBody {
  return responsesBody(model, {
    task: 'decide',
    instructions: decideInstructions,
    input: decideInput(request),
    schema: decideSchema(request),
  });
}

export interface DecidedSite {
  site_id: string;
  key: string;
  reading: string;
}

/** The chosen candidates, each for its site and then for the site's copies; unknown and stray keys are skipped. */
export function decideAnswers(request: LlmRequest, value: unknown): DecidedSite[] {
  const answers = typeof value === 'object' && value !== null ? (value as { answers?: unknown }).answers : undefined;
  if (typeof answers !== 'object' || answers === null || Array.isArray(answers)) return [];
  const out: DecidedSite[] = [];
  for (const site of request.sites) {
    const key = Object.hasOwn(answers, site.site_id) ? (answers as Record<string, unknown>)[site.site_id] : undefined;
    if (typeof key !== 'string' || key === unknownKey) continue;
    const candidate = site.candidates.find((c) => c.key === key);
    if (!candidate) continue;
    for (const id of [site.site_id, ...site.copies]) out.push({ site_id: id, key, reading: candidate.reading });
  }
  return out;
}
