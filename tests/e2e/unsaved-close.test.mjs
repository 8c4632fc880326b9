// Closing the real window over unsaved work: the page asks first (保存 / 保存しない / キャンセル),
// "キャンセル" keeps the window, "保存" writes the project through the save dialog and then closes;
// a window with nothing unsaved closes at once. The close goes the way of the close button and
// the menu's quit item (the window's delete-event).
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { invoke, waitForExit } from './lib/harness.mjs';
import { makeWorld, pageOf, waitFor } from './lib/world.mjs';

describe('closing the window over unsaved work', () => {
  let world, savedTo;
  before(async () => {
    world = await makeWorld({ dialogAnswers: [] });
    savedTo = join(world.folders.root, '書きかけ.sorumika.json');
    // The one native dialog of this test is the save of the project.
    await writeFile(join(world.folders.root, 'dialog-answers.jsonl'), JSON.stringify(savedTo) + '\n');
  });
  after(async () => {
    await world?.dispose();
  });

  const opened = async () => {
    const app = await world.open();
    const page = pageOf(app.driver);
    await waitFor(() => page.text('status'), (t) => t !== '', 'the status line');
    await page.closeWelcome();
    return { app, page };
  };
  const question = (page) => waitFor(() => page.isOpen('confirm'), (open) => open === true, 'the question before closing');

  it('asks; "キャンセル" keeps the window and the text, "保存" saves the project and closes', async () => {
    const { app, page } = await opened();
    const pid = app.pid();
    assert.equal(typeof pid, 'number');
    await page.setText('書きかけの原稿');
    await invoke(app.driver, 'test_close_window');
    await question(page);
    assert.deepEqual(
      [await page.text('confirm-title'), await page.text('confirm-ok'), await page.text('confirm-alt'), await page.text('confirm-cancel')],
      ['保存していない変更', '保存', '保存しない', 'キャンセル'],
    );
    await page.click('confirm-cancel');
    await waitFor(() => page.isOpen('confirm'), (open) => open === false, 'the question to close');
    // The window answers after the question has gone: it was not closed.
    const { ok: facts } = await invoke(app.driver, 'test_window');
    assert.equal(facts.title, 'SoruMika');
    assert.equal(await page.value('editor'), '書きかけの原稿');

    await invoke(app.driver, 'test_close_window');
    await question(page);
    await page.click('confirm-ok');
    assert.equal(await waitForExit(pid, 20_000), true, 'the program ends after the save');
    const project = JSON.parse(await readFile(savedTo, 'utf8'));
    assert.equal(project.text, '書きかけの原稿');
  });

  it('closes at once when nothing is unsaved', async () => {
    const { app, page } = await opened();
    const pid = app.pid();
    assert.equal(typeof pid, 'number');
    await invoke(app.driver, 'test_close_window').catch(() => {});
    assert.equal(await waitForExit(pid, 20_000), true, 'the program ends without a question');
    assert.equal(await page.isOpen('confirm').catch(() => false), false);
  });
});
