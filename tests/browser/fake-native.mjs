// The page's one stand-in for the native side (web/testing/fake-native.ts, shared with the page's
// unit tests), bundled here for the Chromium suites: it runs in Node, where its state lasts
// across page loads, and answers the calls that the page's test bridge forwards.
import { build } from 'esbuild';
import { join } from 'node:path';

const source = process.env.SORUMIKA_SOURCE ?? process.cwd();

const bundled = await build({
  entryPoints: [join(source, 'web/testing/fake-native.ts')],
  bundle: true,
  write: false,
  format: 'esm',
  platform: 'neutral',
  logLevel: 'warning',
});
const shared = await import(`data:text/javascript;base64,${Buffer.from(bundled.outputFiles[0].text).toString('base64')}`);

export const { FakeNative, bridgeOperations, defaultSettings, readyAll, relayAnswer, twoSpeakers } = shared;
