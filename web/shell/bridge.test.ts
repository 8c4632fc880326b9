/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { decodeJsonBody } from '../core/check/decode-json-body';
import { relayFetch } from '../core/check/relay-fetch';
import { toBase64 } from '../core/base/base64';
import { chooseBridge, makeIpcBridge, type Bridge } from './bridge';
import type { RelayResponse } from '../core/base/bridge-types';
import { relayBody } from '../core/base/relay-body';
import { SHIFT_JIS_UNREADABLE } from '../core/base/shift-jis';

// A fake invoke that records each request and answers from a table.
function recording(answers: Record<string, unknown> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const call = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    return answers[cmd] ?? null;
  });
  return { bridge: makeIpcBridge(call), calls };
}

const bytes = new Uint8Array([0, 1, 2, 250, 255]);
const base64 = 'AAEC+v8=';

describe('the bridge table', () => {
  it('has one operation for every command but app_version', () => {
    const { bridge } = recording();
    expect(Object.keys(bridge)).toHaveLength(36);
  });

  it.each<[string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ['aiRequest without a body sends body null', (b) => b.aiRequest('check'), 'ai_request', { req: { kind: 'check', body: null } }],
    ['aiRequest with a body', (b) => b.aiRequest('respond', '{}'), 'ai_request', { req: { kind: 'respond', body: '{}' } }],
    ['billingOpen(null) sends item null', (b) => b.billingOpen(null), 'billing_open', { item: null }],
    ['accountLogin keeps its keys', (b) => b.accountLogin('a@b', '123456', 'Linux'), 'account_login', { email: 'a@b', code: '123456', device: 'Linux' }],
    ['saveText names the file suggestedName', (b) => b.saveText('a.txt', 'あ'), 'file_save_text', { suggestedName: 'a.txt', text: 'あ' }],
    ['saveBytes sends the bytes as bodyBase64', (b) => b.saveBytes('a.wav', bytes), 'file_save_bytes', { suggestedName: 'a.wav', bodyBase64: base64 }],
    ['chaptersWrite sends the bytes as bodyBase64', (b) => b.chaptersWrite('001.wav', bytes), 'chapters_write', { name: '001.wav', bodyBase64: base64 }],
    ['chaptersListen sends the chapter name only', (b) => b.chaptersListen('01_a.wav'), 'chapters_listen', { name: '01_a.wav' }],
    ['saveFiles sends NamedBytes with body_base64', (b) => b.saveFiles('out', [{ name: 'x.wav', bytes }]), 'file_save_many', { folder: 'out', files: [{ name: 'x.wav', body_base64: base64 }] }],
    ['an operation without arguments sends none', (b) => b.settingsGet(), 'settings_get', undefined],
    // Half a surrogate pair goes as U+FFFD, a whole pair as it is: the native side refuses half a pair.
    ['saveText sends no half of a surrogate pair', (b) => b.saveText('a.txt', 'a\ud842b\udfb7𠮷\ud842'), 'file_save_text', { suggestedName: 'a.txt', text: 'a\ufffdb\ufffd𠮷\ufffd' }],
    ['analyzeLocal sends no half of a surrogate pair', (b) => b.analyzeLocal('\udfb7𠮷'), 'analyze_local', { text: '\ufffd𠮷' }],
  ])('%s', async (_name, operation, cmd, args) => {
    const { bridge, calls } = recording();
    await operation(bridge);
    expect(calls).toEqual([[cmd, args]]);
  });

  it('chaptersRead and readPart decode the Base64 answer into bytes', async () => {
    const { bridge, calls } = recording({ chapters_read: base64, file_read_part: base64 });
    expect(await bridge.chaptersRead('001.wav')).toEqual(bytes);
    expect(await bridge.readPart('parts-1', 8)).toEqual(bytes);
    expect(calls.at(-1)).toEqual(['file_read_part', { id: 'parts-1', at: 8 }]);
  });

  it.each([
    ['a manuscript comes as its text', { name: 'a.txt', text: 'あ', legacy_base64: null }, { name: 'a.txt', text: 'あ' }],
    ['a project comes as the parts to read', { name: 'p.json', text: null, legacy_base64: null, parts: { id: 'parts-2', size: 9 } }, { name: 'p.json', parts: { id: 'parts-2', size: 9 } }],
    ['a cancelled dialog is null', null, null],
  ])('openDocument: %s', async (_, answer, expected) => {
    const { bridge } = recording({ file_open_document: answer });
    expect(await bridge.openDocument()).toEqual(expected);
  });

  it('passes a rejection through unchanged', async () => {
    const relayError = { kind: 'network', message: 'http://127.0.0.1:9 could not be reached' };
    const bridge = makeIpcBridge(async () => Promise.reject(relayError));
    await expect(bridge.http({ target: 'voicevox', method: 'GET', path: '/speakers', query: [] })).rejects.toBe(relayError);
  });
});

describe('the bridge table over the byte road', () => {
  // A fake byte road that records each request and answers from a table.
  function byteRoad(answers: Record<string, unknown> = {}) {
    const calls: [string, Record<string, unknown>, Uint8Array[]][] = [];
    const json: string[] = [];
    const bridge = makeIpcBridge(
      async (cmd) => {
        json.push(cmd);
        return null;
      },
      async (cmd, args, parts) => {
        calls.push([cmd, args, parts]);
        return answers[cmd] ?? true;
      },
    );
    return { bridge, calls, json };
  }
  const other = new Uint8Array([9, 8]);

  it.each<[string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown>, Uint8Array[]]>([
    ['saveBytes', (b) => b.saveBytes('a.wav', bytes), 'file_save_bytes', { suggestedName: 'a.wav', bodyBase64: { $bytes: 0 } }, [bytes]],
    ['chaptersWrite', (b) => b.chaptersWrite('001.wav', bytes), 'chapters_write', { name: '001.wav', bodyBase64: { $bytes: 0 } }, [bytes]],
    [
      'saveFiles, one part per file in order',
      (b) => b.saveFiles('out', [{ name: 'x.wav', bytes }, { name: 'y.wav', bytes: other }]),
      'file_save_many',
      { folder: 'out', files: [{ name: 'x.wav', body_base64: { $bytes: 0 } }, { name: 'y.wav', body_base64: { $bytes: 1 } }] },
      [bytes, other],
    ],
    ['chaptersRead, with no parts', (b) => b.chaptersRead('001.wav'), 'chapters_read', { name: '001.wav' }, []],
  ])('%s sends its bytes as they are', async (_name, operation, cmd, args, parts) => {
    const { bridge, calls, json } = byteRoad({ chapters_read: bytes });
    await operation(bridge);
    expect(calls).toEqual([[cmd, args, parts]]);
    expect(calls[0]?.[2][0]).toBe(parts[0]);
    expect(json).toEqual([]);
  });

  it.each([
    ['raw bytes as they came', bytes],
    ['Base64 text decoded', base64],
  ])('chaptersRead gives %s', async (_name, answer) => {
    const { bridge } = byteRoad({ chapters_read: answer });
    expect(await bridge.chaptersRead('001.wav')).toEqual(bytes);
  });

  async function* pieces(): AsyncGenerator<Uint8Array> {
    yield bytes.subarray(0, 2);
    yield bytes.subarray(2);
  }

  it('saveBytes sends pieces still being written by the road for them, untouched', async () => {
    const streamed: [string, Record<string, unknown>, AsyncIterable<Uint8Array>][] = [];
    const bridge = makeIpcBridge(
      async () => null,
      async () => null,
      async (cmd, args, source) => {
        streamed.push([cmd, args, source]);
        return true;
      },
    );
    const source = pieces();
    expect(await bridge.saveBytes('a.sorumika.json', source)).toBe(true);
    expect(streamed).toEqual([['file_save_bytes', { suggestedName: 'a.sorumika.json', bodyBase64: { $bytes: 0 } }, source]]);
    expect(streamed[0]![2]).toBe(source);
  });

  it('saveBytes without a road for pieces gathers them first, over the byte road and over the JSON channel', async () => {
    const road = byteRoad();
    await road.bridge.saveBytes('a.json', pieces());
    expect(road.calls).toEqual([['file_save_bytes', { suggestedName: 'a.json', bodyBase64: { $bytes: 0 } }, [bytes]]]);
    const channel = recording();
    await channel.bridge.saveBytes('a.json', pieces());
    expect(channel.calls).toEqual([['file_save_bytes', { suggestedName: 'a.json', bodyBase64: base64 }]]);
  });

  it('other operations keep the JSON channel', async () => {
    const { bridge, calls, json } = byteRoad();
    await bridge.saveText('a.txt', 'あ');
    expect([calls, json]).toEqual([[], ['file_save_text']]);
  });

  const everyByte = Uint8Array.from({ length: 256 * 3 }, (_, i) => (i * 7 + (i >>> 3)) & 255);
  const relayed: [string, number, string | null, Uint8Array][] = [
    ['an empty body', 204, null, new Uint8Array()],
    ['every byte value', 200, 'application/octet-stream', everyByte],
    ['an error status with its text', 404, 'text/plain; charset=utf-8', new TextEncoder().encode('見つかりません')],
    ['a server error', 500, 'application/json', new TextEncoder().encode('{"error":"x"}')],
    ['a redirect passed back', 302, null, new TextEncoder().encode('moved')],
  ];
  const operations: [string, string, (b: Bridge) => Promise<RelayResponse>, Record<string, unknown>][] = [
    ['http', 'http_request', (b) => b.http({ target: 'voicevox', method: 'POST', path: '/synthesis', query: [['speaker', '1']] }),
      { req: { target: 'voicevox', method: 'POST', path: '/synthesis', query: [['speaker', '1']] } }],
    ['aiRequest', 'ai_request', (b) => b.aiRequest('respond', '{}'), { req: { kind: 'respond', body: '{}' } }],
  ];
  describe.each(operations)('%s', (_op, cmd, operation, args) => {
    it.each(relayed)('rebuilds the same RelayResponse from raw bytes: %s', async (_name, status, contentType, body) => {
      const { bridge, calls, json } = byteRoad({ [cmd]: { status, content_type: contentType, body_base64: body } });
      const answer = await operation(bridge);
      expect([calls, json]).toEqual([[[cmd, args, []]], []]);
      const overJson: RelayResponse = { status, content_type: contentType, body_base64: toBase64(body) };
      expect(answer).toEqual(overJson);
      expect(Object.keys(answer)).toEqual(Object.keys(overJson));
      expect(JSON.stringify(answer)).toBe(JSON.stringify(overJson));
      // The bytes are read as they came, not decoded again.
      expect(relayBody(answer)).toBe(body);
      expect(new Uint8Array(await (await relayFetch({ http: async () => answer }, 'voicevox')('https://v.invalid/synthesis')).arrayBuffer())).toEqual(body);
    });

    it('passes a small answer that came as its JSON text unchanged', async () => {
      const small: RelayResponse = { status: 200, content_type: 'application/json', body_base64: toBase64(new TextEncoder().encode('{"a":1}')) };
      const { bridge } = byteRoad({ [cmd]: small });
      const answer = await operation(bridge);
      expect(answer).toBe(small);
      expect(decodeJsonBody(answer)).toEqual({ a: 1 });
    });
  });

  it.each<[string, (b: Bridge) => Promise<unknown>, string]>([
    ['the engine\'s speaker list', (b) => b.http({ target: 'voicevox', method: 'GET', path: '/speakers', query: [] }), 'http_request'],
    ['an audio query', (b) => b.http({ target: 'voicevox', method: 'POST', path: '/audio_query', query: [['speaker', '1'], ['text', 'あ']] }), 'http_request'],
    ['the service status', (b) => b.http({ target: 'sorumika', method: 'GET', path: '/readyz', query: [] }), 'http_request'],
    ['an OpenAI count', (b) => b.aiRequest('count', '{}'), 'ai_request'],
    ['an OpenAI key check', (b) => b.aiRequest('check'), 'ai_request'],
  ])('%s, a small answer, keeps the JSON channel', async (_name, operation, cmd) => {
    const { bridge, calls, json } = byteRoad();
    await operation(bridge);
    expect([calls, json]).toEqual([[], [cmd]]);
  });

  it('passes a relay error through unchanged', async () => {
    const error = { kind: 'network', message: '/synthesis could not be reached' };
    const bridge = makeIpcBridge(async () => null, async () => Promise.reject(error));
    await expect(bridge.http({ target: 'voicevox', method: 'POST', path: '/synthesis', query: [] })).rejects.toBe(error);
  });
});

describe('openText', () => {
  // "日本語" in Shift_JIS.
  const shiftJis = Buffer.from([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea]).toString('base64');

  it.each([
    ['a cancelled dialog gives null', null, null],
    ['an empty UTF-8 text stays empty, with no decoding', { name: 'a.txt', text: '', legacy_base64: null }, { name: 'a.txt', text: '' }],
    ['a UTF-8 text comes as it is', { name: 'a.txt', text: '原稿', legacy_base64: null }, { name: 'a.txt', text: '原稿' }],
    ['text and legacy bytes both null give the empty text', { name: 'b.txt', text: null, legacy_base64: null }, { name: 'b.txt', text: '' }],
    ['legacy bytes are read as Shift_JIS', { name: 'c.txt', text: null, legacy_base64: shiftJis }, { name: 'c.txt', text: '日本語' }],
  ])('%s', async (_name, answer, expected) => {
    const { bridge } = recording({ file_open_text: answer });
    expect(await bridge.openText()).toEqual(expected);
  });

  it.each([
    ['a byte no Shift_JIS text has', [0xff]],
    ['a lead byte cut off at the end', [0x82, 0xa0, 0x82]],
  ])('refuses %s with the decoder message', async (_name, raw) => {
    const legacy = Buffer.from(raw).toString('base64');
    const { bridge } = recording({ file_open_text: { name: 'd.txt', text: null, legacy_base64: legacy } });
    await expect(bridge.openText()).rejects.toThrow(SHIFT_JIS_UNREADABLE);
  });
});

describe('openText with real manuscripts', () => {
  // The Shift_JIS originals as the native side hands them over, and their UTF-8 copies.
  const corpus = new URL('../../../shared/corpus/', import.meta.url);
  const read = (name: string) => readFileSync(new URL(name, corpus));
  // The copies were made with iconv, whose table reads the minus sign 0x817C as U+2212; the web
  // view's Shift_JIS (the Windows form every browser uses) reads it as U+FF0D.
  const asTheWebReadsIt = (text: string) => text.replaceAll('\u2212', '\uFF0D');

  it.each(['oto', 'haruto_shura', '03rososhinkan_retsuden', 'chukiichiran_kinyurei'])(
    '%s.txt comes out as its UTF-8 copy, line ends untouched',
    async (work) => {
      const legacy = read(`${work}.txt`).toString('base64');
      const { bridge } = recording({ file_open_text: { name: `${work}.txt`, text: null, legacy_base64: legacy } });
      expect(await bridge.openText()).toEqual({ name: `${work}.txt`, text: asTheWebReadsIt(read(`${work}.utf8.txt`).toString('utf8')) });
    },
  );

  it('a UTF-8 text with a byte-order mark keeps the mark', async () => {
    const text = read('wagahaiwa_nekodearu.txt').toString('utf8');
    const { bridge } = recording({ file_open_text: { name: '猫.txt', text, legacy_base64: null } });
    const opened = await bridge.openText();
    expect(opened?.text.startsWith('\uFEFF')).toBe(true);
    expect(opened?.text).toBe(text);
  });

  it('a Shift_JIS text cut inside a character is refused, not patched', async () => {
    const bytes = read('oto.txt');
    const lead = bytes.findIndex((b) => b >= 0x81);
    const legacy = bytes.subarray(0, lead + 1).toString('base64');
    const { bridge } = recording({ file_open_text: { name: 'oto.txt', text: null, legacy_base64: legacy } });
    await expect(bridge.openText()).rejects.toThrow(SHIFT_JIS_UNREADABLE);
  });
});

describe('chooseBridge', () => {
  const testBridge = { settingsGet: vi.fn(async () => 'from the test bridge') } as unknown as Bridge;
  const ipcWindow = (postMessage: (m: string) => Promise<unknown>) =>
    ({ webkit: { messageHandlers: { ipc: { postMessage } } }, __sorumikaTestBridge: testBridge }) as unknown as Window;

  it('takes the IPC bridge when the shell IPC object is there, ignoring a test bridge', async () => {
    const post = vi.fn(async () => '{"api_url":"https://example.invalid"}');
    const bridge = chooseBridge(ipcWindow(post));
    expect(await bridge.settingsGet()).toEqual({ api_url: 'https://example.invalid' });
    expect(post).toHaveBeenCalledWith('{"cmd":"settings_get","args":{}}');
    expect(testBridge.settingsGet).not.toHaveBeenCalled();
  });

  it('takes the test bridge of a window without the IPC object', async () => {
    const bridge = chooseBridge({ __sorumikaTestBridge: testBridge } as unknown as Window);
    expect(bridge).toBe(testBridge);
  });

  it('falls back to the IPC bridge, whose operations reject with the web view error', async () => {
    const bridge = chooseBridge({} as unknown as Window);
    await expect(bridge.settingsGet()).rejects.toBeInstanceOf(TypeError);
  });
});
