// One closed world for an end-to-end run of the real window: the stand-in reading service,
// VOICEVOX engine, release site and OpenAI on 127.0.0.1, a settings.json that points at them, and a
// session bus of its own with an unlocked keyring, so that the stored service token of one
// suite never meets another suite running beside it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { start as startService } from '../../peers/service.mjs';
import { start as startVoicevox, talkSpeakers } from '../../peers/voicevox.mjs';
import { start as startRelease } from '../../peers/release.mjs';
import { start as startOpenAi } from '../../peers/openai.mjs';
import { By, error, until } from 'selenium-webdriver';
import { makeFolders, openApp } from './harness.mjs';

const identifier = 'app.sorumika.desktop';

/** A private session bus with gnome-keyring unlocked on it; the keyring files live under `folders`. */
async function privateKeyring(folders) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
    detached: true,
  });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0].trim());
    });
    bus.once('exit', () => reject(new Error('dbus-daemon ended at start')));
  });
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: address,
    HOME: folders.home,
    XDG_DATA_HOME: folders.dataHome,
    XDG_RUNTIME_DIR: folders.runtime,
  };
  execFileSync('gnome-keyring-daemon', ['--unlock', '--components=secrets', '--daemonize'], {
    env,
    input: 'e2e-keyring-password',
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  return {
    address,
    /** The stored secret of one entry, or null; read with libsecret's own tool, not the program. */
    lookup(account) {
      try {
        return execFileSync('secret-tool', ['lookup', 'service', identifier, 'account', account], {
          env,
          stdio: ['ignore', 'pipe', 'ignore'],
        }).toString();
      } catch {
        return null;
      }
    },
    store(account, secret) {
      execFileSync('secret-tool', ['store', '--label', account, 'service', identifier, 'account', account], {
        env,
        input: secret,
      });
    },
    stop() {
      try {
        process.kill(-bus.pid, 'SIGTERM'); // gnome-keyring-daemon ends with its bus
      } catch {}
    },
  };
}

/**
 * Starts the stand-ins and the keyring; `open()` starts (or starts again) the window on the same
 * folders. `settings` replaces members of the settings.json written before the first start.
 */
export async function makeWorld({ settings = {}, dialogAnswers = null, dialogLog = false, openaiKeys = null } = {}) {
  const folders = await makeFolders();
  const service = await startService();
  const voicevox = await startVoicevox();
  const release = await startRelease();
  // The program never asks the real OpenAI: its origin is always the stand-in.
  const openai = await startOpenAi({ keys: openaiKeys });
  const keyring = await privateKeyring(folders);
  await mkdir(folders.configDir, { recursive: true });
  await writeFile(
    join(folders.configDir, 'settings.json'),
    JSON.stringify(
      {
        api_url: service.url,
        voicevox_url: voicevox.url,
        dictionary: 'modern',
        mecab_path: '/usr/bin/mecab',
        unidic_dir: null,
        script: null,
        ...settings,
      },
      null,
      2,
    ),
  );
  const args = ['--release-url', release.manifestUrl, '--openai-origin', openai.url];
  if (dialogAnswers !== null) {
    const file = join(folders.root, 'dialog-answers.jsonl');
    await writeFile(file, dialogAnswers.map((answer) => JSON.stringify(answer)).join('\n') + '\n');
    args.push('--dialog-answers', file);
  }
  // What each native dialog was asked, one JSON line each.
  const dialogLogFile = dialogLog ? join(folders.root, 'dialogs.jsonl') : null;
  if (dialogLogFile !== null) args.push('--dialog-log', dialogLogFile);
  const apps = [];
  return {
    folders,
    service,
    voicevox,
    release,
    openai,
    keyring,
    voices: talkSpeakers().reduce((n, s) => n + s.styles.length, 0),
    dialogLog: dialogLogFile,
    /** Starts the window; the program inherits the private session bus. */
    async open() {
      const saved = process.env.DBUS_SESSION_BUS_ADDRESS;
      process.env.DBUS_SESSION_BUS_ADDRESS = keyring.address;
      try {
        const app = await openApp({ folders, args });
        apps.push(app);
        return app;
      } finally {
        if (saved === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
        else process.env.DBUS_SESSION_BUS_ADDRESS = saved;
      }
    },
    async dispose() {
      for (const app of apps) await app.close();
      keyring.stop();
      await Promise.all([service.close(), voicevox.close(), release.close(), openai.close()]);
      await rm(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

/**
 * Grants the operator token at the stand-in service, stores it in the keyring, opens the window
 * and waits for the status line, then closes the welcome dialog of a first start.
 */
export async function openSignedIn(world, token) {
  world.service.grantToken(token, 'operator');
  world.keyring.store('SORUMIKA_API_TOKEN', token);
  const app = await world.open();
  const page = pageOf(app.driver);
  await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
  await page.closeWelcome();
  return { app, page };
}

/** Small readers and actions of the window's page. */
export function pageOf(driver) {
  const run = (body, ...args) => driver.executeScript(body, ...args);
  // A control half hidden at the edge of a scrolling column is scrolled to first, as a user
  // would: the driver only scrolls the window, and clicks the center, which the column clips.
  const click = async (id) => {
    const element = await driver.findElement(By.id(id));
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' })", element);
    await element.click();
  };
  return {
    click,
    async type(id, text) {
      const field = driver.findElement(By.id(id));
      await field.clear();
      await field.sendKeys(text);
    },
    /** Opens the settings dialog; it opens only after its fields are filled. */
    async openSettings() {
      await click('open-settings');
      await waitFor(() => run('return document.getElementById(arguments[0]).open', 'settings'), (open) => open === true, 'the settings dialog');
    },
    /** Puts text into the editor as typing does: through its input event. */
    setText: (text) => run("const e = document.getElementById('editor'); e.value = arguments[0]; e.dispatchEvent(new Event('input'));", text),
    text: (id) => run('return document.getElementById(arguments[0]).textContent', id),
    value: (id) => run('return document.getElementById(arguments[0]).value', id),
    checked: (id) => run('return document.getElementById(arguments[0]).checked', id),
    disabled: (id) => run('return document.getElementById(arguments[0]).disabled', id),
    hidden: (id) => run('return document.getElementById(arguments[0]).hidden', id),
    isOpen: (id) => run('return document.getElementById(arguments[0]).open', id),
    storage: (key) => run('return localStorage.getItem(arguments[0])', key),
    /** Empties local storage and loads the page again: a first start as the page sees it. */
    async firstStart() {
      // Let the boot of the page in the window finish its writes to storage first.
      await waitFor(() => run("return document.getElementById('status').textContent"), (t) => t !== '', 'the status line');
      await run('localStorage.clear()');
      await driver.navigate().refresh();
    },
    /** Presses the check button in `mode` and waits for its closing message, which it returns. */
    async check(mode = 'standard') {
      await run('document.getElementById(\'mode\').value = arguments[0]', mode);
      await click('check');
      return waitFor(
        () => run("return document.getElementById('message').textContent"),
        (t) => t.startsWith('確かめました') || t.includes('エラー') || t.includes('ません'),
        'the check',
      );
    },
    /** Clicks the decided or plain word of the reading view that reads `surface` (ruby left out). */
    async pick(surface) {
      const found = await run(
        `const e = [...document.querySelectorAll('#view [data-i], #view [data-w]')].find((e) => {
           const copy = e.cloneNode(true);
           for (const rt of copy.querySelectorAll('rt')) rt.remove();
           return copy.textContent === arguments[0];
         });
         return e ?? null;`,
        surface,
      );
      if (!found) throw new Error(`no word ${surface} in the view`);
      // The view is shown by the same step that ends the check: let it be drawn first.
      await driver.wait(until.elementIsVisible(found), 10_000);
      // A word the view is still laying out (or one at the window's edge) can refuse a click for a
      // moment: bring it to the middle and try again until it takes one.
      for (let waited = 0; ; waited += 100) {
        await run("arguments[0].scrollIntoView({ block: 'center' })", found);
        try {
          await found.click();
          break;
        } catch (failure) {
          if (!(failure instanceof error.ElementNotInteractableError) || waited >= 10_000) throw failure;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
      await waitFor(() => run("return document.querySelector('#picked h3')?.textContent ?? ''"), (t) => t.startsWith(surface), 'the panel');
    },
    /**
     * Closes the welcome dialog of a first start once the boot's greeting has decided whether to
     * show it: the greeting writes the token's state first, and may come after the status line.
     */
    async closeWelcome() {
      await waitFor(() => run("return document.getElementById('token-state').textContent"), (t) => t !== '', 'the greeting');
      await run("const d = document.getElementById('welcome'); if (d.open) d.close();");
    },
  };
}

/** Polls `read` until `accept` holds for its value (10 s unless told); returns the last value. */
export async function waitFor(read, accept, what = 'the page', ms = 10_000) {
  let value;
  for (let waited = 0; waited < ms; waited += 50) {
    value = await read();
    if (accept(value)) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${what} did not come to the expected state; last seen: ${JSON.stringify(value)}`);
}
