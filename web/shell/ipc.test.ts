import { describe, expect, it } from 'vitest';
import { invoke } from './ipc';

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
