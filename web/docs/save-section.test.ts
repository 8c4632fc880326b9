// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, testContext } from '../testing/test-page';
import type { AppContext } from '../app/seams';
import type { BridgeTable, ByteSource } from '../core/base/bridge-types';
import { gatherBytes } from '../core/base/byte-pieces';
import type { CheckResult, NormalizeResponse } from '../core/check/check-types';
import { readProject } from '../core/docs/project-read';
import { writeProject, type ProjectFile } from '../core/docs/project-file';
import { projectLimitMessage } from '../core/docs/project-limits';
import { projectRecord, saveProject } from './save-project';
import { askExport, exportText, exportTexts, kanaExport, type ExportChoice } from './export-text';
import { createSaveText } from './save-section';

const text = '# 一章\n日本の《猫》と｜食べる\n太郎：行く';
const checked: CheckResult = {
  chunks: [],
  decisions: [{ begin: 5, end: 7, surface: '日本', reading: 'にほん', source: 'zel' } as CheckResult['decisions'][number]],
  sites: [],
  tokens: [
    { begin: 5, end: 7, surface: '日本', reading: 'にっぽん', reading_raw: 'ニッポン', is_oov: false } as CheckResult['tokens'][number],
    { begin: 13, end: 16, surface: '食べる', reading: 'たべる', reading_raw: 'タベル', is_oov: false } as CheckResult['tokens'][number],
  ],
  degraded: false,
  warnings: [],
};

/** A record as the page would hold it after opening a project. */
function pageRecord(): ProjectFile {
  return readProject(
    JSON.stringify({
      version: 2,
      text,
      fixes: [{ begin: 9, end: 10, reading: 'ねこ', from: 'ruby' }],
      pinned: [{ begin: 13, end: 16, reading: 'たべる' }],
      checked: { decisions: checked.decisions, sites: [], tokens: checked.tokens, degraded: false, warnings: [] },
      mode: 'standard',
      auto_depth: 2,
      dictionary: 'modern',
      word_dicts: ['mine'],
      domain: '小説',
      script: { on: true, cast: [{ name: '太郎', speaker: 3 }] },
      speaker: 3,
      speed: 1.25,
    }),
  );
}

/** The bytes each save handed the stand-in dialog, its pieces written out to the end. */
const savedBytes = new Map<ByteSource, Uint8Array>();

async function page(parts: Partial<BridgeTable> = {}): Promise<AppContext> {
  const saveBytes = async (_name: string, bytes: ByteSource) => {
    savedBytes.set(bytes, await gatherBytes(bytes));
    return true;
  };
  const ctx = await testContext(fakeBridge({ saveText: async () => true, saveBytes, ...parts }));
  const record = pageRecord();
  const { state, el } = ctx;
  state.text = record.text;
  el.editor.value = record.text;
  state.fileName = '第一部.txt';
  state.fixes = record.fixes;
  state.pinned = record.pinned;
  state.checked = { chunks: [], ...record.checked! };
  state.enabled = record.word_dicts;
  state.script = record.script;
  state.chapters = record.chapters;
  el.mode.value = record.mode;
  el.autoDepth.value = String(record.auto_depth);
  el.domain.value = '  小説 ';
  el.speaker.innerHTML = '<option value=""></option><option value="3">3</option>';
  el.speaker.value = '3';
  el.speed.value = '1.25';
  return ctx;
}

const savedCall = (ctx: AppContext) => vi.mocked(ctx.bridge.saveText).mock.calls;
/** The project saves: the name and the file's bytes as text (strictly UTF-8). */
const savedProjects = (ctx: AppContext) =>
  vi.mocked(ctx.bridge.saveBytes).mock.calls.map(([name, bytes]) => [name, new TextDecoder('utf-8', { fatal: true }).decode(savedBytes.get(bytes))]);

describe('save', () => {
  it('writes the page as the project it was opened from, under the base name', async () => {
    const ctx = await page();
    const shown = vi.spyOn(ctx, 'showMessage');
    await saveProject(ctx);
    expect(savedProjects(ctx)).toEqual([['第一部.sorumika.json', writeProject(pageRecord())]]);
    expect(shown).toHaveBeenLastCalledWith('保存しました');
  });

  it('saves twice the same bytes, and a reopened save again the same', async () => {
    const ctx = await page();
    await saveProject(ctx);
    await saveProject(ctx);
    const [first, second] = savedProjects(ctx).map((call) => call[1]);
    expect(second).toBe(first);
    expect(writeProject(readProject(first!))).toBe(first);
  });

  it.each<[string, Partial<Record<'domain' | 'speaker' | 'speed', string>>, Partial<ProjectFile>]>([
    ['an empty domain box as null', { domain: '   ' }, { domain: null }],
    ['a long domain cut to 32 units', { domain: ' ' + 'あ'.repeat(40) }, { domain: 'あ'.repeat(32) }],
    ['no voice as null', { speaker: '' }, { speaker: null }],
    ['a speed of 0 as 1', { speed: '0' }, { speed: 1 }],
    ['a speed that is no number as 1', { speed: '' }, { speed: 1 }],
  ])('takes %s', async (_, boxes, expected) => {
    const ctx = await page();
    if (boxes.domain !== undefined) ctx.el.domain.value = boxes.domain;
    if (boxes.speaker !== undefined) ctx.el.speaker.value = boxes.speaker;
    if (boxes.speed !== undefined) ctx.el.speed.value = boxes.speed;
    expect(projectRecord(ctx)).toMatchObject(expected);
  });

  it('proposes 原稿 without a file and says nothing after a cancelled dialog', async () => {
    const ctx = await page({ saveBytes: async () => false });
    ctx.state.fileName = null;
    const shown = vi.spyOn(ctx, 'showMessage');
    await saveProject(ctx);
    expect(vi.mocked(ctx.bridge.saveBytes).mock.calls[0]![0]).toBe('原稿.sorumika.json');
    expect(shown).toHaveBeenLastCalledWith('');
  });

  it.each<[string, (ctx: AppContext) => void, string]>([
    ['a text over 1,000,000 units', (ctx) => (ctx.state.text = 'あ'.repeat(1_000_001)), '原稿が長すぎます（1,000,000 字まで）'],
    [
      'over 64 cast entries',
      (ctx) => (ctx.state.script = { ...ctx.state.script, cast: Array(65).fill(ctx.state.script.cast[0]) }),
      '配役が多すぎます（64 人まで）',
    ],
    [
      'over 500 second-reader entries',
      (ctx) => (ctx.state.secondEntries = Array(501).fill({ surface: '無い', candidates: ['ない', 'む'] })),
      'VOICEVOX と読み合わせた語が多すぎます（500 語まで）',
    ],
    [
      'over 1,000 chapter records',
      (ctx) => (ctx.state.chapters.done = Array(1001).fill({ key: 'deadbeef', file: '01_一章.wav', seconds: 1 })),
      '書き出した章の記録が多すぎます（1,000 件まで）',
    ],
    [
      'over 2,000 findings',
      (ctx) =>
        (ctx.state.proof.records = Array(2001).fill({
          begin: 5, end: 7, surface: '日本', current: '', suggested: 'にほん', kind: 'その他', note: '', zel: null, status: 'open',
        })),
      '校閲の指摘が多すぎます（2,000 件まで）',
    ],
    [
      'a decision surface over 64',
      (ctx) => (ctx.state.checked!.decisions = [{ ...checked.decisions[0]!, surface: 'あ'.repeat(65) }]),
      '確かめた読みに長すぎる語があります（64 字まで）',
    ],
  ])('refuses %s before any dialog and writes nothing', async (_, change, what) => {
    const ctx = await page();
    change(ctx);
    const shown = vi.spyOn(ctx, 'showMessage');
    await saveProject(ctx);
    expect(ctx.bridge.saveBytes).not.toHaveBeenCalled();
    expect(shown).toHaveBeenLastCalledWith(`保存できません。${what}。何も保存していません`);
    expect(projectLimitMessage({ name: 'text', max: 1_000_000 })).toMatch(/^保存できません。/);
  });
});

/** Answers the export dialog once it is open. */
async function answerExport(ctx: AppContext, act: () => void): Promise<void> {
  await Promise.resolve();
  expect(ctx.el.exportDialog.open).toBe(true);
  act();
}

const radio = (ctx: AppContext, name: string, value: string) =>
  ctx.el.exportDialog.querySelector<HTMLInputElement>(`input[name="${name}"][value="${value}"]`)!;
const button = (ctx: AppContext, id: string) => ctx.doc.getElementById(id) as HTMLButtonElement;

describe('askExport', () => {
  it.each<[string, (ctx: AppContext) => void, ExportChoice | null]>([
    ['the start choice on 保存する', (ctx) => button(ctx, 'export-ok').click(), { format: 'plain', scope: 'decided' }],
    [
      'the chosen form and scope',
      (ctx) => {
        radio(ctx, 'export-format', 'html').checked = true;
        radio(ctx, 'export-scope', 'all').checked = true;
        button(ctx, 'export-ok').click();
      },
      { format: 'html', scope: 'all' },
    ],
    ['null on やめる', (ctx) => button(ctx, 'export-cancel').click(), null],
    ['null on Escape', (ctx) => ctx.el.exportDialog.close(), null],
    [
      'the defaults when no radio is selected',
      (ctx) => {
        radio(ctx, 'export-format', 'plain').checked = false;
        radio(ctx, 'export-scope', 'decided').checked = false;
        ctx.el.exportDialog.close('ok');
      },
      { format: 'plain', scope: 'decided' },
    ],
  ])('answers %s', async (_, act, expected) => {
    const ctx = await page();
    const asked = askExport(ctx.el.exportDialog);
    await answerExport(ctx, () => act(ctx));
    await expect(asked).resolves.toEqual(expected);
  });

  it('keeps the last choice for the next time', async () => {
    const ctx = await page();
    const first = askExport(ctx.el.exportDialog);
    await answerExport(ctx, () => {
      radio(ctx, 'export-format', 'kana').checked = true;
      button(ctx, 'export-ok').click();
    });
    await first;
    const second = askExport(ctx.el.exportDialog);
    await answerExport(ctx, () => button(ctx, 'export-ok').click());
    await expect(second).resolves.toEqual({ format: 'kana', scope: 'decided' });
  });

  it('shows no dialog while a guarded action runs, and leaves the message line after やめる', async () => {
    const ctx = await page();
    const shown = vi.spyOn(ctx, 'showMessage');
    ctx.state.busy = true;
    await createSaveText(ctx)();
    expect(ctx.el.exportDialog.open).toBe(false);
    ctx.state.busy = false;
    const run = createSaveText(ctx)();
    await answerExport(ctx, () => button(ctx, 'export-cancel').click());
    await run;
    expect(shown).not.toHaveBeenCalled();
    expect(ctx.bridge.saveText).not.toHaveBeenCalled();
  });
});

describe('exportText', () => {
  it.each<[string, ExportChoice, string, string, string]>([
    [
      'plain: the text unchanged',
      { format: 'plain', scope: 'all' },
      '第一部.txt',
      text,
      '原稿の文字だけを保存しました（直した読み・設定は入っていません）',
    ],
    [
      'aozora, decided: decisions under the fixes, escaped',
      { format: 'aozora', scope: 'decided' },
      '第一部.ruby.txt',
      '# 一章\n｜日本《にほん》の※［＃始め二重山括弧、1-1-52］｜猫《ねこ》※［＃終わり二重山括弧、1-1-53］と※［＃縦線、1-1-35］食べる\n太郎：行く',
      'ルビ付き（青空文庫の形・読みを決めた語だけ）で保存しました（AI には問うていません）',
    ],
    [
      'aozora, ruby: only the manuscript ruby',
      { format: 'aozora', scope: 'ruby' },
      '第一部.ruby.txt',
      '# 一章\n日本の※［＃始め二重山括弧、1-1-52］｜猫《ねこ》※［＃終わり二重山括弧、1-1-53］と※［＃縦線、1-1-35］食べる\n太郎：行く',
      'ルビ付き（青空文庫の形・原稿のルビだけ）で保存しました（AI には問うていません）',
    ],
    [
      'html, all: every kanji run with its token reading',
      { format: 'html', scope: 'all' },
      '第一部.ruby.html',
      '<!doctype html>\n<html lang="ja">\n<head><meta charset="utf-8"><title>SoruMika</title></head>\n<body>\n' +
        '# 一章<br>\n<ruby>日本<rt>にほん</rt></ruby>の《<ruby>猫<rt>ねこ</rt></ruby>》と｜<ruby>食<rt>た</rt></ruby>べる<br>\n太郎：行く\n' +
        '</body>\n</html>\n',
      'ルビ付き（HTML・全部の漢字）で保存しました（AI には問うていません）',
    ],
  ])('%s', async (_, choice, name, output, message) => {
    const ctx = await page();
    ctx.state.pinned = [];
    const shown = vi.spyOn(ctx, 'showMessage');
    await exportText(ctx, choice);
    expect(savedCall(ctx)).toEqual([[name, output]]);
    expect(shown).toHaveBeenLastCalledWith(message);
  });

  it.each<ExportChoice['format']>(['aozora', 'html', 'kana'])('refuses %s without a check result and writes nothing', async (format) => {
    const ctx = await page();
    ctx.state.checked = null;
    await expect(exportText(ctx, { format, scope: 'decided' })).rejects.toThrow(exportTexts.needsCheck);
    expect(ctx.bridge.saveText).not.toHaveBeenCalled();
  });

  it('writes an empty manuscript as an empty file', async () => {
    const ctx = await page();
    ctx.state.text = '';
    await exportText(ctx, { format: 'plain', scope: 'decided' });
    expect(savedCall(ctx)).toEqual([['第一部.txt', '']]);
  });
});

describe('kanaExport', () => {
  /** A service that answers every chunk with the kana of its text's lines, blanked names kept blank. */
  function kanaService() {
    const normalize = vi.fn(async (chunk: string, _options?: object) => {
      const kana = chunk.replace('一章', 'いっしょう').replace('日本', 'にほん').replace('猫', 'ねこ').replace('食べる', 'たべる').replace('行く', 'いく');
      return { decisions: [], sites: [], outputs: { kana } } as unknown as NormalizeResponse;
    });
    return { normalize: normalize as never, estimate: vi.fn() as never, calls: normalize.mock.calls };
  }

  it('asks the service in fast mode for kana only, with the fixes, and puts marks and names back', async () => {
    const ctx = await page();
    const service = kanaService();
    ctx.seams.check.analysedText = () => '  一章\n日本の《猫》と｜食べる\n　　　行く';
    const out = await kanaExport({ ...ctx, serviceClient: service });
    expect(service.calls[0]![1]).toMatchObject({ mode: 'fast', outputs: ['kana'], user_entries: [] });
    const overrides = (service.calls[0]![1] as { overrides: unknown[] }).overrides;
    expect(overrides).toHaveLength(2);
    expect(out).toBe('# いっしょう\nにほんの《ねこ》と｜たべる\n太郎：いく');
  });

  it('in local mode uses the check result and the fixes, asking no service', async () => {
    const ctx = await page();
    const service = kanaService();
    ctx.isLocal = () => true;
    ctx.state.script = { ...ctx.state.script, on: false };
    ctx.seams.check.analysedText = () => '  一章\n日本の《猫》と｜食べる\n太郎：行く';
    const out = await kanaExport({ ...ctx, serviceClient: service });
    expect(service.calls).toEqual([]);
    expect(out).toBe('# 一章\nにっぽんの《ねこ》と｜たべる\n太郎：行く');
  });
});
