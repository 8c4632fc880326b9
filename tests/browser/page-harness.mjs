// Test equipment for the page in Chromium: builds dist/, serves it on 127.0.0.1 and opens it
// with a scripted stand-in for the native side behind window.__sorumikaTestBridge.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { chromium } from 'playwright-core';
import { bridgeOperations } from './fake-native.mjs';

const source = process.env.SORUMIKA_SOURCE ?? process.cwd();

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

/** The content-security policy of the real window, so that the page is held to it here too. */
const policy = "default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self'; script-src 'self'; connect-src 'self'";

export async function startHarness() {
  const scratch = mkdtempSync(join(tmpdir(), 'sorumika-page-'));
  const dist = join(scratch, 'dist'); // the build script writes only into a folder named dist
  execFileSync(process.execPath, [join(source, 'web/build.mjs'), dist], { stdio: 'inherit' });
  const server = createServer((req, res) => {
    const name = new URL(req.url, 'http://127.0.0.1').pathname.replace(/^\/$/, '/index.html');
    const type = contentTypes[extname(name)];
    if (!type || name.includes('..')) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(dist, name));
      res.writeHead(200, { 'content-type': type, 'content-security-policy': policy }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });

  return {
    /**
     * Opens the page in a fresh browser context. `native` answers the bridge calls in Node and
     * keeps its state across reloads; `storage` seeds local storage before the first load.
     */
    async open(native, { storage = {}, colorScheme = 'light', viewport = { width: 1200, height: 800 } } = {}) {
      const context = await browser.newContext({ colorScheme, viewport, locale: 'ja-JP' });
      const page = await context.newPage();
      // Uncaught errors and unhandled rejections of the page; a test that saw one fails on close.
      const errors = [];
      const consoleErrors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (message) => {
        if (message.type() === 'error') consoleErrors.push(message.text());
      });
      await page.exposeFunction('__nativeCall', async (name, args) => native.call(name, args));
      await page.addInitScript(installTestBridge, { storage, operations: bridgeOperations });
      await page.goto(url);
      const close = async () => {
        await context.close();
        if (errors.length > 0) throw new Error(`the page left errors: ${errors.join(' | ')}`);
      };
      return { page, errors, consoleErrors, close };
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

/** Runs in the page before its script: the test bridge forwards every operation to Node. */
function installTestBridge({ storage, operations }) {
  if (!sessionStorage.getItem('seeded')) {
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    sessionStorage.setItem('seeded', '1');
  }
  window.__bootDone = false;
  // How many answers of each operation the page has been handed: once the count has grown, the
  // page's own steps after that answer have run by the time another script of the test runs.
  window.__answered = {};
  window.__sorumikaTestBridge = Object.fromEntries(
    operations.map((name) => [
      name,
      async (...args) => {
        const answer = await window.__nativeCall(name, args);
        window.__answered[name] = (window.__answered[name] ?? 0) + 1;
        if (name === 'latestRelease') setTimeout(() => (window.__bootDone = true));
        if ('err' in answer) throw answer.err;
        return answer.ok;
      },
    ]),
  );
}

/** Waits until the boot sequence has asked for a newer release and finished with its answer. */
export async function waitForBoot(page) {
  await page.waitForFunction(() => window.__bootDone === true);
}

/** Clicks `selector` and waits until the page has been handed the answer of one more `operation`. */
export async function clickAndAnswer(page, selector, operation) {
  const before = await page.evaluate((name) => window.__answered[name] ?? 0, operation);
  await page.click(selector);
  await page.waitForFunction(([name, count]) => (window.__answered[name] ?? 0) > count, [operation, before]);
}
