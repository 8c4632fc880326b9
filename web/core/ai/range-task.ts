// The range question: one span the user selected, marked with 【】 in its paragraph, answered
// with one hiragana reading or nothing.
import { isReading } from '../check/kana';
import { splitsPair } from '../dict/characters';
import { domainLine, readerRole } from './decide-task';
import { responsesBody, type ResponsesBody } from './openai-models';

export const rangeInstructions = [
  readerRole,
  '段落の中の【】で囲んだ部分を、文脈に合ういちばん自然な読みで、ひらがなで 1 つ答えてください。',
  '送り仮名・助詞も含めて、【】の中の文字だけを読んでください。決められないときは空の文字列を答えてください。',
].join('\n');

/** The asked span: `begin` and `end` lie within the paragraph. */
export interface RangeQuestion {
  paragraph: string;
  begin: number;
  end: number;
  domain?: string;
}

export function rangeInput(question: RangeQuestion): string {
  const { paragraph, begin, end } = question;
  const marked = `${paragraph.slice(0, begin)}【${paragraph.slice(begin, end)}】${paragraph.slice(end)}`;
  return `${domainLine(question.domain)}段落:\n${marked}`;
}

export const rangeSchema = {
  type: 'object',
  properties: { reading: { type: 'string' } },
  required: ['reading'],
  additionalProperties: false,
} as const;

export function rangeBody(model: string, question: RangeQuestion): ResponsesBody {
  return responsesBody(model, { task: 'range', instructions: rangeInstructions, input: rangeInput(question), schema: rangeSchema });
}

/** The answered reading, trimmed, when it is 1 to 32 hiragana or ー; else null. */
export function rangeReading(value: unknown): string | null {
  const reading = value !== null && typeof value === 'object' ? (value as { reading?: unknown }).reading : undefined;
  if (typeof reading !== 'string') return null;
  const trimmed = reading.trim();
  return isReading(trimmed) ? trimmed : null;
}

/** The line or lines holding a selection, cut to a window around it when they are too long. */
export interface RangeContext {
  text: string;
  begin: number;
  end: number;
}

export function rangeContext(text: string, begin: number, end: number, limit = 2000): RangeContext {
  // At offset 0 no line feed lies before the selection (lastIndexOf would look at offset 0 itself).
  let from = begin === 0 ? 0 : text.lastIndexOf('\n', begin - 1) + 1;
  const feed = text.indexOf('\n', end);
  let to = feed < 0 ? text.length : feed;
  if (to - from > limit) {
    const lineStart = from;
    const lineEnd = to;
    from = Math.max(lineStart, begin - Math.floor((limit - (end - begin)) / 2));
    to = Math.min(lineEnd, from + limit);
    // Never send half a surrogate pair: each edge steps back off a split pair.
    if (splitsPair(text, from) && from - 1 >= lineStart) {
      from--;
      if (to - from > limit) to--;
    }
    if (splitsPair(text, to)) to--;
  }
  return { text: text.slice(from, to), begin: begin - from, end: end - from };
}
