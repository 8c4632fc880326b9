/// <reference types="node" />
// Test equipment for the page's unit tests: the real markup in happy-dom and a scripted bridge.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { vi } from 'vitest';
import type { BridgeTable, RelayResponse, Settings } from './bridge-types';
import { buildContext } from './start-page';
import { createAvailability } from './availability';

/** Puts the body of web/index.html into the document (its script and style sheet stay out). */
export function loadPageMarkup(doc: Document): void {
  const html = readFileSync(join(import.meta.dirname, '..', 'index.html'), 'utf8');
  const body = /<body>([\s\S]*)<\/body>/.exec(html)?.[1] ?? '';
  doc.body.innerHTML = body;
}

export function relayAnswer(status: number, body: unknown, contentType: string | null = 'application/json'): RelayResponse {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return { status, content_type: contentType, body_base64: Buffer.from(text, 'utf8').toString('base64') };
}

export const testSettings: Settings = {
  api_url: 'https://api.sorumika.example',
  voicevox_url: 'http://127.0.0.1:50021',
  dictionary: 'modern',
  mecab_path: '/usr/bin/mecab',
  unidic_dir: null,
  script: null,
};

export const readyAll = {
  zel_configured: true,
  zel_key: { status: 'ok' },
  claude_configured: true,
  claude_key: { status: 'ok' },
  feedback_configured: true,
};

export const speakersAnswer = [
  { name: '四国めたん', speaker_uuid: 'a', styles: [{ name: 'ノーマル', id: 2 }, { name: 'あまあま', id: 0 }] },
  { name: 'ずんだもん', speaker_uuid: 'b', styles: [{ name: 'ノーマル', id: 3 }] },
];

/**
 * A bridge whose boot and probe operations answer like a healthy native side with a stored
 * token; `parts` replaces single operations. Every operation is a spy.
 */
export function fakeBridge(parts: Partial<BridgeTable> = {}): BridgeTable {
  const unexpected = (name: string) => () => Promise.reject(`${name} is not part of this test`);
  const healthy: Partial<BridgeTable> = {
    settingsGet: async () => testSettings,
    costsGet: async () => ({ records: [], broken: false }),
    costsSet: async (records) => records,
    misreadsGet: async () => ({ records: [], broken: false }),
    userdictGet: async () => ({ dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }], broken: false }),
    userdictSet: async (dicts) => structuredClone(dicts),
    tokenStatus: async () => true,
    localCheck: async () => null,
    latestRelease: async () => null,
    openPage: async () => true,
    http: async (req) => {
      if (req.path === '/readyz') return relayAnswer(200, readyAll);
      if (req.path === '/speakers') return relayAnswer(200, speakersAnswer);
      throw { kind: 'forbidden', message: `${req.method} ${req.path} is not allowed` };
    },
  };
  const names: (keyof BridgeTable)[] = [
    'http', 'tokenSet', 'tokenClear', 'tokenStatus', 'aiKeySet', 'aiKeyClear', 'aiKeyStatus', 'aiRequest',
    'accountRequestCode', 'accountLogin', 'billingOpen', 'openPage', 'latestRelease', 'settingsGet',
    'settingsSet', 'userdictGet', 'userdictSet', 'openText', 'saveText', 'saveBytes', 'chaptersNewFolder',
    'chaptersOpenFolder', 'chaptersWrite', 'chaptersRead', 'chaptersConcat', 'saveFiles', 'misreadsGet',
    'misreadsSet', 'costsGet', 'costsSet', 'analyzeLocal', 'localCheck', 'pickFolder',
  ];
  return Object.fromEntries(
    names.map((name) => [name, vi.fn(parts[name] ?? healthy[name] ?? unexpected(name))]),
  ) as unknown as BridgeTable;
}

/** Loads the markup and builds the page's context over the given bridge, without booting. */
export function testContext(bridge: BridgeTable = fakeBridge()) {
  loadPageMarkup(document);
  localStorage.clear();
  return buildContext(document, bridge, createAvailability());
}
