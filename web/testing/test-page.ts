/// <reference types="node" />
// Test equipment for the page's unit tests: the real markup in happy-dom and a scripted bridge.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { vi } from 'vitest';
import type { BridgeTable } from '../core/base/bridge-types';
import { bridgeOperations, FakeNative } from './fake-native';
import { buildContext } from '../app/start-page';
import { createAvailability } from '../shell/availability';

/** Puts the body of web/index.html into the document (its script and style sheet stay out). */
export function loadPageMarkup(doc: Document): void {
  const html = readFileSync(join(import.meta.dirname, '..', 'index.html'), 'utf8');
  const body = /<body>([\s\S]*)<\/body>/.exec(html)?.[1] ?? '';
  doc.body.innerHTML = body;
}

export { relayAnswer, readyAll } from './fake-native';
export { defaultSettings as testSettings, twoSpeakers as speakersAnswer } from './fake-native';

/**
 * The shared stand-in for the native side (fake-native.ts) as a bridge table whose every
 * operation is a spy; `parts` replaces single operations. By default it answers like a healthy
 * native side with a stored token.
 */
export function fakeBridge(parts: Partial<BridgeTable> = {}, native = new FakeNative()): BridgeTable {
  const table = native.bridge();
  return Object.fromEntries(bridgeOperations.map((name) => [name, vi.fn(parts[name] ?? table[name])])) as unknown as BridgeTable;
}

/** Loads the markup and builds the page's context over the given bridge, without booting. */
export function testContext(bridge: BridgeTable = fakeBridge()) {
  loadPageMarkup(document);
  localStorage.clear();
  return buildContext(document, bridge, createAvailability());
}
