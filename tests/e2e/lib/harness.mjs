// End-to-end harness: WebKitWebDriver drives the real window of `sorumika_testhost --automation`
// on a private X display. Each app gets fresh configuration and XDG folders.
import { spawn } from 'node:child_process';
import { existsSync, readlinkSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder } from 'selenium-webdriver';
import { bridgeProbeSource } from './bridge-probe.mjs';
import { descendants } from '../../lib/processes.mjs';

export const buildDir = resolve(process.env.SORUMIKA_BUILD ?? 'build');
export const sourceDir = process.env.SORUMIKA_SOURCE ?? process.cwd();
export const testHost = [join(buildDir, 'tests', 'sorumika_testhost'), join(buildDir, 'sorumika_testhost')].find(existsSync);
export const pageUrl = 'sorumika://app/index.html';
const outputDir = join(sourceDir, 'test-output', 'e2e');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

/** Fresh folders for one app: HOME, the XDG folders and the configuration folder. */
// Port 9 (discard) is closed here: requests to it are refused at once.
const closedLoopback = 'http://127.0.0.1:9';
const offlineSettings = {
  api_url: closedLoopback,
  voicevox_url: closedLoopback,
  dictionary: 'modern',
  mecab_path: '/usr/bin/mecab',
  unidic_dir: null,
  script: null,
};
// The release manifest likewise, unless the suite names its own.
function offlinePeers(args) {
  return args.includes('--release-url') ? [] : ['--release-url', `${closedLoopback}/release.json`];
}

export async function makeFolders() {
  const root = await mkdtemp(join(tmpdir(), 'sorumika-e2e-'));
  const folders = {
    root,
    home: join(root, 'home'),
    configHome: join(root, 'config'),
    dataHome: join(root, 'data'),
    cacheHome: join(root, 'cache'),
    runtime: join(root, 'run'),
    configDir: join(root, 'config', 'app.sorumika.desktop'),
  };
  for (const dir of [folders.home, folders.configHome, folders.dataHome, folders.cacheHome]) await mkdir(dir);
  await mkdir(folders.runtime, { mode: 0o700 });
  // Tests never reach outside this machine: unless a suite writes its own settings, the
  // service and the engine are a closed port on loopback.
  await mkdir(folders.configDir);
  await writeFile(join(folders.configDir, 'settings.json'), JSON.stringify(offlineSettings, null, 2));
  return folders;
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** A process group of its own, ended with stop(). */
function startGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  const signal = (name) => {
    try {
      process.kill(-child.pid, name);
    } catch {}
  };
  return {
    child,
    ended,
    async stop() {
      if (ended()) return;
      signal('SIGTERM');
      for (let i = 0; i < 100 && !ended(); i++) await sleep(50);
      if (!ended()) signal('SIGKILL');
    },
  };
}

/**
 * A private X display, as xvfb-run makes one, but with the server choosing a free display
 * number itself (-displayfd), so that suites running side by side never race for one. The
 * server never resets when its last client goes (-noreset): during a reset it refuses new
 * connections, and a program started again at that moment could not open the display.
 */
async function startDisplay() {
  const server = startGroup('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1000x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  server.child.stderr.on('data', (d) => (errors += d));
  let number = '';
  const display = await withTimeout(
    new Promise((resolve, reject) => {
      server.child.stdio[3].on('data', (d) => {
        number += d;
        if (number.includes('\n')) resolve(`:${number.trim()}`);
      });
      server.child.once('exit', () => reject(new Error(`Xvfb ended at start: ${errors}`)));
    }),
    10_000,
    'starting Xvfb',
  );
  return { display, stop: server.stop };
}

/** WebKitWebDriver on a free port, on `display`; the app it starts inherits `env`. */
async function startDriver(display, folders) {
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: folders.home,
    XDG_CONFIG_HOME: folders.configHome,
    XDG_DATA_HOME: folders.dataHome,
    XDG_CACHE_HOME: folders.cacheHome,
    XDG_RUNTIME_DIR: folders.runtime,
  };
  const driver = startGroup('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  driver.child.stdout.on('data', (d) => (log += d));
  driver.child.stderr.on('data', (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries++) {
    if (driver.ended()) throw new Error(`WebKitWebDriver ended at start:\n${log}`);
    try {
      const status = await fetch(`${url}/status`);
      if (status.ok) break;
    } catch {}
    if (tries > 200) {
      await driver.stop();
      throw new Error(`WebKitWebDriver did not answer on ${url}:\n${log}`);
    }
    await sleep(50);
  }
  return { url, pid: driver.child.pid, log: () => log, stop: driver.stop };
}

/**
 * Starts the test host's window under WebDriver. `folders` (from makeFolders) may be given to
 * start again on the data of an earlier run.
 */
export async function openApp({ folders, args = [] } = {}) {
  if (!testHost) throw new Error(`no sorumika_testhost under ${buildDir}`);
  folders ??= await makeFolders();
  const screen = await startDisplay();
  let driverProcess;
  try {
    driverProcess = await startDriver(screen.display, folders);
  } catch (error) {
    await screen.stop();
    throw error;
  }
  const stopAll = async () => {
    await driverProcess.stop();
    await screen.stop();
  };
  const capabilities = {
    browserName: 'SoruMika',
    'webkitgtk:browserOptions': {
      binary: testHost,
      args: ['--automation', '--config-dir', folders.configDir, ...offlinePeers(args), ...args],
    },
  };
  let driver;
  try {
    driver = await withTimeout(
      new Builder().usingServer(driverProcess.url).withCapabilities(capabilities).build(),
      30_000,
      'starting a WebDriver session',
    );
    await driver.get(pageUrl);
  } catch (error) {
    const log = driverProcess.log();
    await stopAll();
    throw new Error(`${error.message}\n${log}`);
  }
  const app = {
    driver,
    folders,
    /** The private X display the window is on (for reading its clipboard). */
    display: screen.display,
    log: driverProcess.log,
    /** The pid of the running test host, or undefined. */
    pid() {
      return descendants(driverProcess.pid).find((pid) => {
        try {
          return readlinkSync(`/proc/${pid}/exe`) === testHost;
        } catch {
          return false;
        }
      });
    },
    /**
     * Ends the session: the window closes and the program ends by itself. Its web processes
     * are given time to end too (the network process writes local storage on its way out);
     * then the driver and the display are stopped.
     */
    async close() {
      const programs = descendants(driverProcess.pid);
      try {
        await withTimeout(driver.quit(), 15_000, 'ending the WebDriver session');
      } catch {}
      for (const pid of programs) await waitForExit(pid, 10_000);
      await stopAll();
    },
    /** Ends everything and removes the folders. */
    async dispose() {
      await app.close();
      await rm(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  return app;
}

/** Waits until `pid` has ended; false when it still runs after `ms`. */
export async function waitForExit(pid, ms) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (!isRunning(pid)) return true;
    await sleep(50);
  }
  return !isRunning(pid);
}

async function ensureProbe(driver) {
  const present = await driver.executeScript('return typeof window.__e2e === "object"');
  if (!present) await driver.executeScript(await bridgeProbeSource());
}

/**
 * Calls an operation of the page's real bridge table in the window (the bridge code is the
 * page's own, loaded into the page). Resolves { ok: value } or { err: error value }.
 */
export async function callBridge(driver, operation, ...args) {
  await ensureProbe(driver);
  return driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__e2e.call(arguments[0], arguments[1]).then(done);',
    operation,
    args,
  );
}

/** Sends one command through the page's invoke shim. Resolves { ok } or { err }. */
export async function invoke(driver, cmd, args = {}) {
  await ensureProbe(driver);
  return driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__e2e.invoke(arguments[0], arguments[1]).then(done);',
    cmd,
    args,
  );
}

/** Runs an async function body in the page; `done(value)` ends it. */
export async function inPage(driver, body, ...args) {
  await ensureProbe(driver);
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; ${body}`, ...args);
}

/**
 * Saves a PNG of the window's page under test-output/e2e and returns its path. The page is let
 * paint first: taken at once after a change, the snapshot can show an older frame.
 */
export async function screenshot(driver, name) {
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await mkdir(outputDir, { recursive: true });
  const path = join(outputDir, `${name}.png`);
  await writeFile(path, Buffer.from(await driver.takeScreenshot(), 'base64'));
  return path;
}

/**
 * From now until the page is loaded again, counts the answers the page gets to each IPC command
 * (the IPC handler's post is wrapped where every handler shares it). Once a count has grown,
 * the page's own steps after that answer have run by the time the next WebDriver script runs.
 */
export async function watchIpc(driver) {
  await driver.executeScript(`
    if (window.__ipcAnswered) return;
    const answered = (window.__ipcAnswered = {});
    const shared = Object.getPrototypeOf(window.webkit.messageHandlers.ipc);
    const post = shared.postMessage;
    shared.postMessage = function (message) {
      const { cmd } = JSON.parse(message);
      return post.call(this, message).finally(() => (answered[cmd] = (answered[cmd] ?? 0) + 1));
    };`);
}

/** How many answers to `cmd` the page has had since watchIpc. */
export function ipcAnswered(driver, cmd) {
  return driver.executeScript('return window.__ipcAnswered[arguments[0]] ?? 0', cmd);
}
