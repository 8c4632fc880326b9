import { describe, expect, it } from 'vitest';
import { BYTE_ROAD_ANSWER_HEADER, BYTE_ROAD_CALL_HEADER, invoke, invokeBytes } from './ipc';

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
function windowFetching(answer: () => Response) {
  const sent: { url: string; method?: string; call: unknown; body: Uint8Array | null }[] = [];
  const fetch = async (url: string, init: RequestInit) => {
    const header = new Headers(init.headers).get(BYTE_ROAD_CALL_HEADER);
    sent.push({
      url,
      method: init.method,
      call: header === null ? null : JSON.parse(decodeURIComponent(header)),
      body: init.body == null ? null : new Uint8Array(init.body as Uint8Array),
    });
    return answer();
  };
  return { win: { fetch, location: { href: 'sorumika://app/index.html' } } as unknown as Window, sent };
}

describe('invokeBytes', () => {
  const json = (status: number, value: unknown) =>
    new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json; charset=utf-8' } });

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

  it.each([
    ['a value', () => json(200, { ok: 1 }), { resolves: { ok: 1 } }],
    ['raw bytes', () => new Response(new Uint8Array([1, 2, 3]), { headers: { [BYTE_ROAD_ANSWER_HEADER]: 'bytes' } }), { resolves: new Uint8Array([1, 2, 3]) }],
    ['an error text', () => json(422, '保存できませんでした'), { rejects: '保存できませんでした' }],
    ['a RelayError object', () => json(422, { kind: 'network', message: 'x' }), { rejects: { kind: 'network', message: 'x' } }],
    ['a refusal', () => json(403, 'IPC refused'), { rejects: 'IPC refused' }],
  ])('answers %s as the command gave it', async (_name, answer, expected) => {
    const { win } = windowFetching(answer);
    const settled = invokeBytes(win, 'cmd', {}, []);
    if ('resolves' in expected) await expect(settled).resolves.toEqual(expected.resolves);
    else await expect(settled).rejects.toEqual(expected.rejects);
  });

  it('rejects with an Error naming the command when the answer is no JSON text', async () => {
    const { win } = windowFetching(() => new Response('<html>', { status: 500 }));
    await expect(invokeBytes(win, 'file_save_bytes', {}, [])).rejects.toThrow(/file_save_bytes/);
  });
});
