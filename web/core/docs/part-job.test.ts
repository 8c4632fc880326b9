// The part worker's messages for one part: in order, the texts several to a message, the part's
// edge bytes handed over, and a failure said once instead of an end.
import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { answerPartJob, failureError, type PartJobAnswer } from './part-job';
import { NotUtf8 } from './part-text';
import { damagedMessage } from '../base/gunzip';

async function answers(part: Uint8Array, length = part.length, compressed = new Uint8Array(gzipSync(part, { level: 1 }))) {
  const sent: { answer: PartJobAnswer; transfer: ArrayBuffer[] }[] = [];
  await answerPartJob({ job: 7, compressed, length }, (answer, transfer) => sent.push({ answer, transfer }));
  return sent;
}

describe('answerPartJob', () => {
  it('answers a part of several megabytes: its head, its text a million characters or so a message, its tail, its end', async () => {
    // Starts inside a character (two bytes of one) and ends inside another (its first byte).
    let body = '';
    for (let i = 0; body.length < 2_500_000; i++) body += `{"surface": "吾輩${i}", "reading": "ワガハイ"},\n`;
    const whole = new TextEncoder().encode(`あ${body}い`);
    const part = whole.subarray(1, whole.length - 2);
    const sent = await answers(part);
    expect(sent.every(({ answer }) => answer.job === 7)).toBe(true);
    const kinds = sent.map(({ answer }) => Object.keys(answer).find((key) => key !== 'job'));
    expect(kinds[0]).toBe('head');
    expect(kinds.slice(1, -2).every((kind) => kind === 'texts')).toBe(true);
    expect(kinds.slice(-2)).toEqual(['tail', 'done']);
    const texts = sent.flatMap(({ answer }) => ('texts' in answer ? [answer.texts.join('')] : []));
    expect(texts.length).toBeGreaterThan(1);
    expect(texts.slice(0, -1).every((text) => text.length >= 1 << 20)).toBe(true);
    expect(texts.join('')).toBe(body);
    const edges = sent.filter(({ answer }) => 'head' in answer || 'tail' in answer);
    expect(edges.map(({ answer }) => [...('head' in answer ? answer.head : 'tail' in answer ? answer.tail : [])])).toEqual([
      [0x81, 0x82],
      [0xe3],
    ]);
    // The edge bytes are handed over, not copied.
    expect(edges.every(({ answer, transfer }) => transfer.length === 1 && transfer[0] === ('head' in answer ? answer.head : 'tail' in answer ? answer.tail : null)?.buffer)).toBe(true);
  });

  it.each([
    ['bytes that are not UTF-8', Uint8Array.of(0x61, 0xff, 0x62), undefined, NotUtf8, undefined],
    ['a part that inflates to another length', Uint8Array.of(0x61, 0x62), 3, Error, damagedMessage],
  ])('answers %s with one failure and no end', async (_, part, length, kind, message) => {
    const sent = await answers(part, length);
    const last = sent.at(-1)!.answer;
    expect(sent.some(({ answer }) => 'done' in answer)).toBe(false);
    if (!('failed' in last)) throw new Error('no failure answered');
    const error = failureError(last.failed);
    expect(error).toBeInstanceOf(kind);
    if (message) expect(error.message).toBe(message);
  });
});
