// @vitest-environment happy-dom
// The open button, projects put into the page and the sample buttons, over the page's context.
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, testContext } from '../testing/test-page';
import { PartFiles } from '../testing/fake-native';
import type { OpenedText } from '../core/base/bridge-types';
import type { AppContext } from '../app/seams';
import { welcomeSection } from '../welcome/welcome-section';
import { docsSection } from './docs-section';
import { rubySection } from './ruby-section';
import { importRuby } from '../core/docs/aozora-import';
import { rubySummary } from '../core/docs/ruby-summary';
import { writeProject, type ProjectFile } from '../core/docs/project-file';
import { readProject, wrongShapeMessage } from '../core/docs/project-read';
import { loadSample } from '../core/check/sample-project';
import type { CheckResult } from '../core/check/check-types';
import { markOf } from '../core/docs/unsaved-work';
import { plainWords } from '../core/check/reading-html';

const partBytes = 1001;

/** A file of the open dialog: a text, or bytes as they stand in the file. */
type DialogFile = OpenedText | { name: string; bytes: Uint8Array } | null;

function openPage(files: DialogFile[], opts: { token?: boolean } = {}) {
  // Projects come in parts of an odd size, so reads cross part edges inside characters.
  const parts = new PartFiles(partBytes);
  const openDocument = vi.fn(async () => {
    const file = files.shift() ?? null;
    return file !== null && 'bytes' in file ? parts.openBytes(file.name, file.bytes) : parts.open(file);
  });
  const readPart = vi.fn(async (id: string, at: number) => {
    const answer = await parts.read(id, at);
    if ('err' in answer) throw answer.err;
    return answer.ok as Uint8Array;
  });
  const ctx = testContext(fakeBridge({ openDocument, readPart, tokenStatus: async () => opts.token ?? true }));
  const view = { renderView: vi.fn(), renderPicked: vi.fn() };
  Object.assign(ctx.seams.view, view);
  docsSection.install(ctx);
  return { ctx, openDocument, readPart, view };
}

async function pressOpen(ctx: AppContext): Promise<string> {
  ctx.el.open.click();
  await new Promise((resolve) => setTimeout(resolve, 0));
  await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
  return ctx.el.message.textContent ?? '';
}

const someResult: CheckResult = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };

/** A page that holds an earlier manuscript, saved, with its check, fixes and file name. */
function earlier(ctx: AppContext): void {
  ctx.setText('前の原稿');
  ctx.state.checked = someResult;
  ctx.state.fixes = [{ begin: 0, end: 1, reading: 'まえ' }];
  ctx.state.fileName = '前.txt';
  ctx.state.savedMark = markOf(ctx.state);
}

function project(parts: Partial<ProjectFile>): string {
  const sample = loadSample().project;
  return writeProject({ ...sample, ...parts });
}

describe('the open button', () => {
  it('opens a plain manuscript: line ends made plain, everything of the earlier text dropped', async () => {
    const { ctx, view } = openPage([{ name: '原稿.txt', text: '\uFEFF今日は\r\n𠮷田\r来た' }]);
    earlier(ctx);
    ctx.state.openedSample = loadSample();
    const message = await pressOpen(ctx);
    expect(ctx.state.text).toBe('今日は\n𠮷田\n来た');
    expect(ctx.el.editor.value).toBe(ctx.state.text);
    expect(ctx.state.fileName).toBe('原稿.txt');
    expect(ctx.el.fileName.textContent).toBe('原稿.txt');
    expect([ctx.state.checked, ctx.state.fixes, ctx.state.pinned, ctx.state.openedSample]).toEqual([null, [], [], null]);
    expect(view.renderView).toHaveBeenCalled();
    expect(ctx.el.editor.hidden).toBe(false);
    expect(message).toBe('開きました（10 字、直し 0 件）');
    expect(ctx.seams.docs.baseName()).toBe('原稿');
  });

  it('opening an empty file leaves no earlier result and reports 0', async () => {
    const { ctx } = openPage([{ name: '空.txt', text: '' }]);
    earlier(ctx);
    expect(await pressOpen(ctx)).toBe('開きました（0 字、直し 0 件）');
    expect(ctx.state.checked).toBeNull();
    expect(ctx.el.view.hidden).toBe(true);
  });

  it('a cancelled dialog shows an empty message and changes nothing', async () => {
    const { ctx } = openPage([null]);
    earlier(ctx);
    expect(await pressOpen(ctx)).toBe('');
    expect(ctx.state.text).toBe('前の原稿');
    expect(ctx.state.checked).toBe(someResult);
  });

  it('takes manuscript ruby in through the ruby section and offers script mode for the new text', async () => {
    const { ctx } = openPage([{ name: '本.txt', text: '辛《つら》い' }]);
    localStorage.setItem('sorumika.rubyMode', 'always');
    rubySection.install(ctx);
    const askScriptMode = vi.fn(async () => {});
    ctx.seams.speech.askScriptMode = askScriptMode;
    const summary = rubySummary(importRuby('辛《つら》い'));
    expect(summary).not.toBe('');
    expect(await pressOpen(ctx)).toBe(`開きました（2 字、直し 1 件${summary}）`);
    expect(ctx.state.text).toBe('辛い');
    expect(ctx.state.fixes).toEqual([{ begin: 0, end: 1, reading: 'つら', from: 'ruby' }]);
    expect(askScriptMode).toHaveBeenCalledWith('辛い');
  });

  it('opens a project file with its check result, toolbar and the count of missing dictionaries', async () => {
    const text = project({ mode: 'max', auto_depth: 2, domain: '経済', word_dicts: ['mine', 'gone'], speed: 1.5 });
    const { ctx, view } = openPage([{ name: '第一部.sorumika.json', text }]);
    const askRubyImport = vi.fn(async () => null);
    ctx.seams.ruby.askRubyImport = askRubyImport;
    // The view is drawn once its tab shows: the editor, which now holds the whole text, is hidden
    // by then, so reading the view's layout does not lay out the manuscript in the editor.
    const tabsAtDrawing: boolean[][] = [];
    view.renderView.mockImplementation(() => tabsAtDrawing.push([ctx.el.editor.hidden, ctx.el.view.hidden]));
    const message = await pressOpen(ctx);
    expect(tabsAtDrawing).toEqual([[true, false]]);
    const sample = loadSample();
    expect(ctx.state.text).toBe(sample.project.text);
    expect(ctx.state.checked!.decisions).toEqual(sample.project.checked!.decisions);
    const { tokens, decisions } = sample.project.checked!;
    expect(ctx.state.words).toEqual(plainWords(tokens, decisions));
    expect(ctx.state.words.length).toBeGreaterThan(0);
    expect([ctx.el.mode.value, ctx.el.autoDepth.value, ctx.el.domain.value, ctx.el.speed.value]).toEqual(['max', '2', '経済', '1.5']);
    expect(ctx.state.enabled).toEqual(['mine']);
    expect(askRubyImport).not.toHaveBeenCalled();
    expect(ctx.el.view.hidden).toBe(false);
    expect(message).toBe(
      '開きました（57 字、直し 0 件、確かめた読み 4 語をそのまま。AI には問いません。この原稿で使っていたあなたの辞書のうち 1 個は、もうありません）',
    );
    expect(ctx.seams.docs.baseName()).toBe('第一部');
  });

  it.each([
    ['not JSON', '{', '保存ファイルを読めません（JSON ではありません）'],
    ['a fix past the text', project({ fixes: [{ begin: 56, end: 58, reading: 'あ' }] }), wrongShapeMessage],
  ])('refuses a project file that is %s and leaves the page as it was', async (_, text, expected) => {
    const { ctx } = openPage([{ name: 'x.sorumika.json', text }]);
    earlier(ctx);
    expect(await pressOpen(ctx)).toBe(expected);
    expect([ctx.state.text, ctx.state.checked, ctx.state.fileName]).toEqual(['前の原稿', someResult, '前.txt']);
  });

  it('reads a project a part at a time, shows how far it has come, and lets the file go', async () => {
    const text = project({});
    const { ctx, readPart } = openPage([{ name: '長い.sorumika.json', text }]);
    const shown = vi.spyOn(ctx, 'showMessage');
    const message = await pressOpen(ctx);
    expect(message).toMatch(/^開きました（57 字/);
    const size = new TextEncoder().encode(text).length;
    const progress = shown.mock.calls.map(([t]) => t).filter((t) => t.startsWith('開いています… '));
    expect(progress.length).toBeGreaterThan(5);
    expect(progress.every((t) => /^開いています… \d+ \/ \d+ MB$/.test(t))).toBe(true);
    // Every byte asked for once, in order; then the read from the end lets go.
    const offsets = readPart.mock.calls.map(([, at]) => at);
    expect(offsets.at(-1)).toBe(size);
    expect(offsets.slice(0, -1)).toEqual(Array.from({ length: Math.ceil(size / partBytes) }, (_, k) => k * partBytes));
  });

  it.each([
    ['in Shift_JIS, read as any other file that is not UTF-8', [0x82, 0xa0], null],
    ['in no encoding the page knows', [0xff, 0xff], 'このファイルの文字コードを読めません（UTF-8 か Shift_JIS のテキストにしてください）'],
  ])('a project whose bytes are not UTF-8: %s', async (_, inner, refusal) => {
    const encode = (t: string) => [...new TextEncoder().encode(t)];
    const bytes = Uint8Array.from([...encode('{"version": 2, "text": "'), ...inner, ...encode('"}\n')]);
    const { ctx } = openPage([{ name: '旧.sorumika.json', bytes }]);
    earlier(ctx);
    const message = await pressOpen(ctx);
    if (refusal === null) expect([ctx.state.text, message]).toEqual(['あ', '開きました（1 字、直し 0 件）']);
    else expect([ctx.state.text, message]).toEqual(['前の原稿', refusal]);
  });

  it('treats a name ending in JSON in capitals as a manuscript', async () => {
    const text = project({});
    const { ctx } = openPage([{ name: 'X.JSON', text }]);
    await pressOpen(ctx);
    expect(ctx.state.text).toBe(text);
    expect(ctx.state.checked).toBeNull();
  });

  it('a version-1 project with auto_candidates opens at depth 1', async () => {
    const v1 = JSON.stringify({ version: 1, text: 'あ', auto_candidates: true });
    expect(readProject(v1).auto_depth).toBe(1);
    const { ctx } = openPage([{ name: 'old.json', text: v1 }]);
    await pressOpen(ctx);
    expect([ctx.el.autoDepth.value, ctx.el.mode.value]).toEqual(['1', 'careful']);
  });
});

describe('the sample buttons', () => {
  it.each([
    ['welcome', false, 'fast'],
    ['settings', true, 'standard'],
  ])('the %s button opens the sample (token %s: mode %s)', async (where, token, mode) => {
    const { ctx } = openPage([], { token });
    welcomeSection.install(ctx);
    expect(ctx.el.welcomeSample.disabled).toBe(false);
    expect(ctx.el.settingsSample.disabled).toBe(false);
    (where === 'welcome' ? ctx.el.welcomeSample : ctx.el.settingsSample).click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toMatch(/^見本を開きました/));
    expect(ctx.state.text).toBe(loadSample().project.text);
    expect(ctx.state.fileName).toBe('見本');
    expect(ctx.el.mode.value).toBe(mode);
    expect(ctx.activeSample()).not.toBeNull();
    expect(ctx.state.checked!.decisions).toHaveLength(4);
    expect(ctx.el.view.hidden).toBe(false);
  });
});
