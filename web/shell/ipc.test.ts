import { describe, expect, it, vi } from 'vitest';
import { BYTE_ROAD_ANSWER_HEADER, BYTE_ROAD_CALL_HEADER, BYTE_ROAD_CHUNK, BYTE_ROAD_LENGTH_HEADER, BYTE_ROAD_RECORD_HEADER, invoke, invokeBytes, invokeStreamed } from './ipc';

const windowAnswering = (postMessage: (message: string) => Promise<unknown>) =>
  ({ webkit: { messageHandlers: { ipc: { postMessage } } } }) as unknown as Window;

describe('invoke', () => {
  it('sends one JSON text and parses the JSON text of the answer', async () => {
    const sent: string[] = [];
    const win = windowAnswering(async (message) => {
      sent.push(message);
      return '{"dicts":[],"broken":false}';
    });
    expect(await invoke(win, 'userdict_get')).toEqual({ dicts: [], broken: false });
    expect(await invoke(win, 'open_page', { page: 'voicevox' })).toEqual({ dicts: [], broken: false });
    expect(sent).toEqual(['{"cmd":"userdict_get","args":{}}', '{"cmd":"open_page","args":{"page":"voicevox"}}']);
  });

  it.each([
    ['an error text', new Error('"unknown page"'), 'unknown page'],
    ['a RelayError object', new Error('{"kind":"timeout","message":"/v1/normalize timed out"}'), { kind: 'timeout', message: '/v1/normalize timed out' }],
    ['a rejection that is a bare string', '"unknown page"', 'unknown page'],
  ])('rejects with the error value of %s', async (_name, thrown, expected) => {
    const win = windowAnswering(async () => Promise.reject(thrown));
    await expect(invoke(win, 'cmd')).rejects.toEqual(expected);
  });

  it('passes on a web view error that is no JSON text as it came', async () => {
    const failure = new Error('Unable to post the message');
    const win = windowAnswering(async () => Promise.reject(failure));
    await expect(invoke(win, 'cmd')).rejects.toBe(failure);
  });
});

// A window whose fetch records each request and answers with `answer`.
function windowFetching(answer: (call: { chunk?: { at: number } }, body: Uint8Array | null) => Response) {
  const sent: { url: string; method?: string; call: unknown; body: Uint8Array | null }[] = [];
  const fetch = async (url: string, init: RequestInit) => {
    const header = new Headers(init.headers).get(BYTE_ROAD_CALL_HEADER);
    const call = header === null ? null : JSON.parse(decodeURIComponent(header));
    const body = init.body == null ? null : new Uint8Array(init.body as Uint8Array);
    sent.push({ url, method: init.method, call, body });
    return answer(call, body);
  };
  const win = { fetch, location: { href: 'sorumika://app/index.html' }, crypto: globalThis.crypto };
  return { win: win as unknown as Window, sent };
}

describe('invokeBytes', () => {
  const json = (status: number, value: unknown) =>
    new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json; charset=utf-8' } });
  const record = (value: unknown, body: Uint8Array) =>
    new Response(body as BodyInit, {
      headers: { [BYTE_ROAD_ANSWER_HEADER]: 'record', [BYTE_ROAD_RECORD_HEADER]: encodeURIComponent(JSON.stringify(value)) },
    });

  it('posts the call in its header and the parts one after another as the body, to the page origin', async () => {
    const { win, sent } = windowFetching(() => json(200, true));
    const parts = [new Uint8Array([0, 255]), new Uint8Array([]), new Uint8Array([7])];
    const args = { folder: 'f', files: [{ name: 'a', body_base64: { $bytes: 0 } }] };
    expect(await invokeBytes(win, 'file_save_many', args, parts)).toBe(true);
    expect(sent).toEqual([
      { url: 'sorumika://app/ipc', method: 'POST', call: { cmd: 'file_save_many', args, parts: [2, 0, 1] }, body: new Uint8Array([0, 255, 7]) },
    ]);
  });

  it('sends no body when there are no parts', async () => {
    const { win, sent } = windowFetching(() => json(200, null));
    await invokeBytes(win, 'chapters_read', { name: '01_a.wav' }, []);
    expect(sent[0]?.body).toBeNull();
  });

  /** A raw answer whose body arrives in the pieces given. */
  const rawInPieces = (pieces: number[][], length: string | null) => {
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(new Uint8Array(piece));
        controller.close();
      },
    });
    const headers: Record<string, string> = { [BYTE_ROAD_ANSWER_HEADER]: 'bytes' };
    if (length !== null) headers[BYTE_ROAD_LENGTH_HEADER] = length;
    return new Response(body, { headers });
  };

  it.each([
    ['a value', () => json(200, { ok: 1 }), { resolves: { ok: 1 } }],
    ['raw bytes', () => new Response(new Uint8Array([1, 2, 3]), { headers: { [BYTE_ROAD_ANSWER_HEADER]: 'bytes' } }), { resolves: new Uint8Array([1, 2, 3]) }],
    [
      'a record holding raw bytes',
      () => record({ status: 404, content_type: 'text/plain; q="ä"', body_base64: { $bytes: 0 }, note: '{"$bytes":0}' }, new Uint8Array([0, 255])),
      { resolves: { status: 404, content_type: 'text/plain; q="ä"', body_base64: new Uint8Array([0, 255]), note: '{"$bytes":0}' } },
    ],
    ['a record holding no bytes', () => record({ status: 204, content_type: null, body_base64: { $bytes: 0 } }, new Uint8Array()), { resolves: { status: 204, content_type: null, body_base64: new Uint8Array() } }],
    ['raw bytes of a declared length, in pieces', () => rawInPieces([[1, 2], [], [3, 255]], '4'), { resolves: new Uint8Array([1, 2, 3, 255]) }],
    ['raw bytes in pieces, no length declared', () => rawInPieces([[0], [9, 8]], null), { resolves: new Uint8Array([0, 9, 8]) }],
    ['raw bytes longer than declared', () => rawInPieces([[1, 2], [3]], '2'), { rejects: new Error('IPC answer of cmd is longer than it said') }],
    ['raw bytes shorter than declared', () => rawInPieces([[1, 2]], '3'), { rejects: new Error('IPC answer of cmd is shorter than it said') }],
    ['an error text', () => json(422, '保存できませんでした'), { rejects: '保存できませんでした' }],
    ['a RelayError object', () => json(422, { kind: 'network', message: 'x' }), { rejects: { kind: 'network', message: 'x' } }],
    ['a refusal', () => json(403, 'IPC refused'), { rejects: 'IPC refused' }],
  ])('answers %s as the command gave it', async (_name, answer, expected) => {
    const { win } = windowFetching(answer);
    const settled = invokeBytes(win, 'cmd', {}, []);
    if ('resolves' in expected) await expect(settled).resolves.toEqual(expected.resolves);
    else await expect(settled).rejects.toEqual(expected.rejects);
  });

  it('sends bytes above one chunk in chunks, each where it belongs, and answers what the last one carries', async () => {
    const whole = new Uint8Array(2 * BYTE_ROAD_CHUNK + 5);
    for (let i = 0; i < whole.length; i++) whole[i] = (i * 7 + (i >>> 11)) & 255;
    const first = whole.slice(0, BYTE_ROAD_CHUNK + 3);
    const second = whole.slice(BYTE_ROAD_CHUNK + 3);
    const same = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((v, i) => v === b[i]);
    let received = 0;
    const { win, sent } = windowFetching((_call, body) => {
      received += body?.length ?? 0;
      return received < whole.length ? new Response('null', { status: 202 }) : json(200, 'folder');
    });
    const args = { folder: 'f', files: [{ $bytes: 0 }, { $bytes: 1 }] };
    expect(await invokeBytes(win, 'file_save_many', args, [first, second])).toBe('folder');
    const ids = new Set(sent.map((s) => (s.call as { chunk: { id: string } }).chunk.id));
    expect(ids.size).toBe(1);
    const chunks = sent
      .map((s) => ({ call: s.call as { chunk: { at: number; size: number } }, body: s.body! }))
      .sort((a, b) => a.call.chunk.at - b.call.chunk.at);
    expect(chunks.map((c) => [c.call.chunk.at, c.call.chunk.size, c.body.length])).toEqual([
      [0, BYTE_ROAD_CHUNK, BYTE_ROAD_CHUNK],
      [BYTE_ROAD_CHUNK, BYTE_ROAD_CHUNK, BYTE_ROAD_CHUNK],
      [2 * BYTE_ROAD_CHUNK, BYTE_ROAD_CHUNK, 5],
    ]);
    for (const { call, body } of chunks) {
      expect(call).toMatchObject({ cmd: 'file_save_many', args, parts: [first.length, second.length] });
      expect(same(body, whole.subarray(call.chunk.at, call.chunk.at + body.length))).toBe(true);
    }
  });

  it('stops sending chunks once one is refused, and rejects with its error', async () => {
    const { win, sent } = windowFetching(() => json(422, 'IPC byte request: a chunk does not fit its call'));
    const bytes = new Uint8Array(BYTE_ROAD_CHUNK * 10);
    await expect(invokeBytes(win, 'chapters_write', { bodyBase64: { $bytes: 0 } }, [bytes])).rejects.toBe(
      'IPC byte request: a chunk does not fit its call',
    );
    expect(sent.length).toBeLessThanOrEqual(4);
  });

  it.each([
    ['no record header', {}],
    ['a record header that is no JSON', { [BYTE_ROAD_RECORD_HEADER]: '%7B' }],
    ['a record header that is no percent-encoding', { [BYTE_ROAD_RECORD_HEADER]: '%E0%A4%A' }],
  ])('rejects a record answer with %s', async (_name, headers) => {
    const { win } = windowFetching(() => new Response(new Uint8Array([1]), { headers: { [BYTE_ROAD_ANSWER_HEADER]: 'record', ...headers } }));
    await expect(invokeBytes(win, 'http_request', {}, [])).rejects.toThrow(/http_request/);
  });

  it('rejects with an Error naming the command when the answer is no JSON text', async () => {
    const { win } = windowFetching(() => new Response('<html>', { status: 500 }));
    await expect(invokeBytes(win, 'file_save_bytes', {}, [])).rejects.toThrow(/file_save_bytes/);
  });
});

describe('invokeStreamed', () => {
  const json = (status: number, value: unknown) =>
    new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json; charset=utf-8' } });
  const taken = () => new Response('null', { status: 202 });
  const byteAt = (i: number) => (i * 7 + (i >>> 11)) & 255;
  const args = { suggestedName: 'a.sorumika.json', bodyBase64: { $bytes: 0 } };
  type Chunk = { at: number; size: number; last?: boolean };
  type Sent = { call: { cmd: string; args: unknown; open?: boolean; parts?: number[]; chunk?: Chunk }; body: Uint8Array | null };

  /** `total` bytes in pieces of `piece` bytes, counting the pieces the writer was asked for. */
  function writer(total: number, piece: number, fail?: { after: number }) {
    const pulled = { count: 0, finished: false };
    async function* pieces(): AsyncGenerator<Uint8Array> {
      try {
        for (let at = 0; at < total; at += piece) {
          if (fail && pulled.count === fail.after) throw new Error('the writing broke');
          pulled.count++;
          const bytes = new Uint8Array(Math.min(piece, total - at));
          for (let i = 0; i < bytes.length; i++) bytes[i] = byteAt(at + i);
          yield bytes;
        }
      } finally {
        pulled.finished = true;
      }
    }
    return { pieces: pieces(), pulled };
  }

  /** The bytes that crossed, put where the chunks say (or the one body of a plain call). */
  function crossed(sent: Sent[]): Uint8Array {
    const end = Math.max(0, ...sent.map((s) => (s.call.chunk?.at ?? 0) + (s.body?.length ?? 0)));
    const all = new Uint8Array(end);
    for (const s of sent) if (s.body) all.set(s.body, s.call.chunk?.at ?? 0);
    return all;
  }
  const isWhole = (bytes: Uint8Array, total: number) => bytes.length === total && bytes.every((b, i) => b === byteAt(i));

  // The stand-in native side: 202 until the bytes are complete, then the command's answer.
  function completing(answer: unknown) {
    let received = 0;
    let total: number | undefined;
    return (call: { chunk?: Chunk }, body: Uint8Array | null) => {
      received += body?.length ?? 0;
      if (call.chunk?.last) total = call.chunk.at + (body?.length ?? 0);
      return total !== undefined && received === total ? json(200, answer) : taken();
    };
  }

  it.each([
    ['two chunks and a few bytes', 2 * BYTE_ROAD_CHUNK + 5, 3_000_001],
    ['exactly two chunks', 2 * BYTE_ROAD_CHUNK, 1 << 20],
    ['one chunk and a byte, in one piece', BYTE_ROAD_CHUNK + 1, BYTE_ROAD_CHUNK + 1],
  ])('sends %s as chunks of open length, each full but the last, and answers what completes them', async (_name, total, piece) => {
    const { win, sent } = windowFetching(completing(true) as never);
    expect(await invokeStreamed(win, 'file_save_bytes', args, writer(total, piece).pieces)).toBe(true);
    const calls = (sent as Sent[]).map((s) => s.call);
    expect(new Set(calls.map((c) => c.chunk?.size))).toEqual(new Set([BYTE_ROAD_CHUNK]));
    for (const call of calls) expect(call).toMatchObject({ cmd: 'file_save_bytes', args, open: true });
    expect(calls.every((c) => c.parts === undefined)).toBe(true);
    const chunks = (sent as Sent[]).map((s) => [s.call.chunk!.at, s.body!.length, s.call.chunk!.last ?? false]).sort((a, b) => Number(a[0]) - Number(b[0]));
    const count = Math.ceil(total / BYTE_ROAD_CHUNK);
    expect(chunks).toEqual(
      Array.from({ length: count }, (_, k) => [k * BYTE_ROAD_CHUNK, Math.min(BYTE_ROAD_CHUNK, total - k * BYTE_ROAD_CHUNK), k === count - 1]),
    );
    expect(isWhole(crossed(sent as Sent[]), total)).toBe(true);
  });

  it.each([
    ['nothing', 0],
    ['less than a chunk', 1000],
    ['exactly one chunk', BYTE_ROAD_CHUNK],
  ])('sends %s as one plain call of known size', async (_name, total) => {
    const { win, sent } = windowFetching(() => json(200, true));
    expect(await invokeStreamed(win, 'file_save_bytes', args, writer(total, 300_000).pieces)).toBe(true);
    expect((sent as Sent[]).map((s) => s.call)).toEqual([{ cmd: 'file_save_bytes', args, parts: [total] }]);
    expect(isWhole(crossed(sent as Sent[]), total)).toBe(true);
  });

  it('keeps at most four chunks on the way while the writing goes on', async () => {
    const waiting: (() => void)[] = [];
    let onTheWay = 0;
    let most = 0;
    const answer = completing(true);
    const { win } = windowFetching(((call: { chunk?: Chunk }, body: Uint8Array | null) => {
      most = Math.max(most, ++onTheWay);
      return new Promise<Response>((resolve) =>
        waiting.push(() => {
          onTheWay--;
          resolve(answer(call, body));
        }),
      );
    }) as never);
    const { pieces, pulled } = writer(12 * BYTE_ROAD_CHUNK, BYTE_ROAD_CHUNK / 2);
    const result = invokeStreamed(win, 'file_save_bytes', args, pieces);
    await vi.waitFor(() => expect(waiting.length).toBe(4));
    // The writer waits for room: it has written the four chunks and at most the one it holds.
    expect(pulled.count).toBeLessThanOrEqual(2 * 5 + 1);
    while (!pulled.finished || waiting.length > 0) {
      await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
      waiting.shift()!();
    }
    expect(await result).toBe(true);
    expect(most).toBe(4);
  });

  it('stops writing once the command answers first (a cancelled dialog)', async () => {
    const { win, sent } = windowFetching(() => json(200, false));
    const { pieces, pulled } = writer(40 * BYTE_ROAD_CHUNK, 1 << 20);
    expect(await invokeStreamed(win, 'file_save_bytes', args, pieces)).toBe(false);
    expect(pulled.finished).toBe(true);
    expect(pulled.count).toBeLessThan(8 * 8);
    expect(sent.length).toBeLessThanOrEqual(4);
  });

  it('rejects with the error of a refused chunk and writes no further', async () => {
    const { win } = windowFetching(() => json(422, 'IPC byte request: a chunk does not fit its call'));
    const { pieces, pulled } = writer(40 * BYTE_ROAD_CHUNK, 1 << 20);
    await expect(invokeStreamed(win, 'file_save_bytes', args, pieces)).rejects.toBe('IPC byte request: a chunk does not fit its call');
    expect(pulled.finished).toBe(true);
    expect(pulled.count).toBeLessThan(8 * 8);
  });

  it('takes the call back with an empty last chunk when the writing fails, and rejects with its error', async () => {
    const { win, sent } = windowFetching(((call: { chunk?: Chunk }, body: Uint8Array | null) =>
      call.chunk?.last && body?.length === 0 ? json(422, 'IPC byte request: a chunk does not fit its call') : taken()) as never);
    const { pieces } = writer(10 * BYTE_ROAD_CHUNK, 1 << 20, { after: 20 });
    await expect(invokeStreamed(win, 'file_save_bytes', args, pieces)).rejects.toThrow('the writing broke');
    const chunks = (sent as Sent[]).map((s) => [s.call.chunk!.at, s.body!.length, s.call.chunk!.last ?? false]);
    // Two full chunks went (16 MiB of the 20 written), then the empty one after them.
    expect(chunks).toEqual([
      [0, BYTE_ROAD_CHUNK, false],
      [BYTE_ROAD_CHUNK, BYTE_ROAD_CHUNK, false],
      [2 * BYTE_ROAD_CHUNK, 0, true],
    ]);
  });

  it('sends nothing when the writing fails before a chunk is full', async () => {
    const { win, sent } = windowFetching(() => json(200, true));
    await expect(invokeStreamed(win, 'file_save_bytes', args, writer(BYTE_ROAD_CHUNK, 1 << 20, { after: 3 }).pieces)).rejects.toThrow('the writing broke');
    expect(sent).toEqual([]);
  });
});
