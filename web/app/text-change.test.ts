// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { fileDropText, installClearScript, installEditorHandlers } from './text-change';
import { testContext } from '../testing/test-page';
import type { AppContext } from './seams';
import { loadSample } from '../core/check/sample-project';
import type { CheckResult } from '../core/check/check-types';

const someResult: CheckResult = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };

async function checkedPage(text: string): Promise<AppContext> {
  const ctx = await testContext();
  ctx.state.text = text;
  ctx.el.editor.value = text;
  ctx.state.checked = someResult;
  ctx.state.fixes = [{ begin: 3, end: 5, reading: 'かんき' }];
  ctx.state.pinned = [{ begin: 0, end: 2, reading: 'きょう' }];
  ctx.state.proof.records = [{ begin: 6, end: 8, surface: '強い', current: 'つよい', suggested: 'つよい', kind: 'k', note: '', zel: null, status: 'open' }];
  ctx.state.picked = { kind: 'site', i: 0 };
  ctx.state.suspects = [{ begin: 0, end: 2, surface: '今日', tokenizer: 'きょう', voicevox: ['こんにち'] }];
  ctx.state.savedOriginals.set('3:5', {} as never);
  return ctx;
}

describe('setText', () => {
  it('shifts the span lists and drops everything that belonged to the old text', async () => {
    const ctx = await checkedPage('今日の寒気は強い');
    const dropAudio = vi.spyOn(ctx.seams.speech, 'dropAudio');
    const refresh = vi.spyOn(ctx.seams.speech, 'refreshChaptersSoon');
    ctx.setText('今日は寒気は強い'.replace('は寒', 'の、寒'));
    expect(ctx.state.text).toBe('今日の、寒気は強い');
    expect(ctx.state.fixes).toEqual([{ begin: 4, end: 6, reading: 'かんき' }]);
    expect(ctx.state.pinned).toEqual([{ begin: 0, end: 2, reading: 'きょう' }]);
    expect(ctx.state.proof.records.map((r) => [r.begin, r.end])).toEqual([[7, 9]]);
    expect(ctx.state.checked).toBeNull();
    expect(ctx.state.picked).toBeNull();
    expect(ctx.state.suspects).toEqual([]);
    expect(ctx.state.savedOriginals.size).toBe(0);
    expect(dropAudio).toHaveBeenCalledTimes(1);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('keeps the check result and the fixes when the same text comes again', async () => {
    const ctx = await checkedPage('今日の寒気は強い');
    ctx.setText('今日の寒気は強い');
    expect(ctx.state.checked).toBe(someResult);
    expect(ctx.state.fixes).toHaveLength(1);
  });

  it('ends the built-in sample once its text changes', async () => {
    const ctx = await testContext();
    const sample = loadSample();
    ctx.setText(sample.project.text);
    ctx.state.openedSample = sample;
    expect(ctx.activeSample()).not.toBeNull();
    ctx.el.dictionary.value = 'kindai_bungo';
    expect(ctx.activeSample()).toBeNull();
    ctx.el.dictionary.value = 'modern';
    ctx.setText(`${sample.project.text}。`);
    expect(ctx.state.openedSample).toBeNull();
  });

  it('redraws the cast only in script mode', async () => {
    const ctx = await testContext();
    const renderCast = vi.spyOn(ctx.seams.speech, 'renderCast');
    ctx.setText('a');
    ctx.state.script.on = true;
    ctx.setText('ab');
    expect(renderCast).toHaveBeenCalledTimes(1);
  });

  it('follows typing in the editor', async () => {
    const ctx = await testContext();
    installEditorHandlers(ctx);
    ctx.el.editor.value = '打った文';
    ctx.el.editor.dispatchEvent(new Event('input'));
    expect(ctx.state.text).toBe('打った文');
  });
});

function paste(editor: HTMLTextAreaElement, text: string): Event {
  const event = new Event('paste', { cancelable: true }) as Event & { clipboardData: unknown };
  Object.defineProperty(event, 'clipboardData', { value: { getData: (type: string) => (type === 'text/plain' ? text : '') } });
  editor.dispatchEvent(event);
  return event;
}

describe('pasting', () => {
  it('lets a paste without ruby happen as usual and offers script mode for a script', async () => {
    const ctx = await testContext();
    ctx.seams.speech.looksLikeScript = () => true;
    const askScriptMode = vi.spyOn(ctx.seams.speech, 'askScriptMode');
    installEditorHandlers(ctx);
    vi.useFakeTimers();
    const event = paste(ctx.el.editor, 'めたん：こんにちは');
    expect(event.defaultPrevented).toBe(false);
    vi.runAllTimers();
    vi.useRealTimers();
    expect(askScriptMode).toHaveBeenCalledWith('めたん：こんにちは');
  });

  it('takes ruby in at the selection, moves its fixes there and reports it', async () => {
    const ctx = await testContext();
    ctx.seams.ruby = {
      wantsImport: () => true,
      askRubyImport: async () => ({
        text: '諸君',
        fixes: [{ begin: 0, end: 2, reading: 'しょくん', from: 'ruby' }],
        bad: 0,
        notes: 0,
        brackets: 0,
        headings: 0,
        frame: { legend: false, colophon: false },
      }),
      rubySummary: () => '（読み 1 つ）',
    };
    installEditorHandlers(ctx);
    ctx.el.editor.value = 'ああXいい';
    ctx.setText('ああXいい');
    ctx.el.editor.setSelectionRange(2, 3);
    const event = paste(ctx.el.editor, '諸君《しょくん》');
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('貼り付けました（読み 1 つ）'));
    expect(ctx.state.text).toBe('ああ諸君いい');
    expect(ctx.state.fixes).toEqual([{ begin: 2, end: 4, reading: 'しょくん', from: 'ruby' }]);
    expect(ctx.el.editor.selectionStart).toBe(4);
  });

  it('inserts the pasted text unchanged and says nothing when the user declines the import', async () => {
    const ctx = await testContext();
    ctx.seams.ruby = { wantsImport: () => true, askRubyImport: async () => null, rubySummary: () => '' };
    installEditorHandlers(ctx);
    paste(ctx.el.editor, '諸君《しょくん》');
    await vi.waitFor(() => expect(ctx.state.text).toBe('諸君《しょくん》'));
    expect(ctx.state.fixes).toEqual([]);
    expect(ctx.el.message.textContent).toBe('');
  });
});

function drag(editor: HTMLTextAreaElement, type: 'dragover' | 'drop', types: string[]): Event {
  const event = new Event(type, { cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types, getData: () => 'file:///home/u/%E5%8E%9F%E7%A8%BF.txt' } });
  editor.dispatchEvent(event);
  return event;
}

describe('dropping onto the editor', () => {
  it.each<[string, string[], boolean]>([
    ['a file from the file manager', ['text/uri-list', 'Files'], true],
    ['a file alone', ['Files'], true],
    ['an address', ['text/uri-list', 'text/plain'], true],
    ['text moved within the editor', ['text/plain'], false],
  ])('%s: refused %s', async (_, types, refused) => {
    const ctx = await checkedPage('今日の寒気は強い');
    installEditorHandlers(ctx);
    expect(drag(ctx.el.editor, 'dragover', types).defaultPrevented).toBe(refused);
    expect(drag(ctx.el.editor, 'drop', types).defaultPrevented).toBe(refused);
    expect(ctx.el.message.textContent).toBe(refused ? fileDropText : '');
    // Nothing typed in, nothing of the check dropped.
    expect(ctx.state.text).toBe('今日の寒気は強い');
    expect(ctx.state.checked).toBe(someResult);
  });
});

describe('clearing the manuscript', () => {
  it('asks with a second click, then empties the page but touches no file', async () => {
    const ctx = await checkedPage('今日の寒気は強い');
    installClearScript(ctx);
    ctx.state.fileName = '原稿.txt';
    ctx.el.fileName.textContent = '原稿.txt';
    ctx.el.scriptOn.checked = true;
    ctx.state.script.on = true;
    ctx.state.unitAudio.set('k', new Uint8Array(1));
    ctx.state.chapterDir = '章';
    const renderView = vi.spyOn(ctx.seams.view, 'renderView');

    ctx.el.clearScript.click();
    expect(ctx.el.clearScript.textContent).toBe('本当に原稿を消す');
    expect(ctx.state.text).toBe('今日の寒気は強い');

    ctx.el.clearScript.click();
    expect(ctx.el.clearScript.textContent).toBe('原稿を消す');
    expect(ctx.el.clearScript.dataset.sure).toBeUndefined();
    expect(ctx.state).toMatchObject({ text: '', fixes: [], pinned: [], checked: null, fileName: null, proof: { records: [], done: [] } });
    expect(ctx.state.script.on).toBe(false);
    expect(ctx.state.unitAudio.size).toBe(0);
    expect(ctx.state.chapterDir).toBeNull();
    expect(ctx.el.scriptOn.checked).toBe(false);
    expect(ctx.el.editor.value).toBe('');
    expect(ctx.el.fileName.textContent).toBe('');
    expect(renderView).toHaveBeenCalled();
    expect(ctx.el.message.textContent).toBe('原稿を消しました（ファイルはそのままです）');
    expect(ctx.bridge.saveText).not.toHaveBeenCalled();
  });
});
