import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { start, type StandInEngine } from '../../tests/peers/voicevox.mjs';
import { defaultSeams } from '../app/seams';
import { newAppState } from '../app/state';
import type { BridgeTable, Existing } from '../core/base/bridge-types';
import type { KeyStore } from '../core/base/preferences';
import { findChapters, parseChaptersCsv } from '../core/speech/chapters';
import { createChapterRun, minutesLeft, type ChapterRunDeps } from './chapter-run';
import { gapValue } from './chapter-panel';
import { engineThrough, forwardingBridge } from '../testing/test-engine';

let engine: StandInEngine;
beforeAll(async () => {
  engine = await start({ audio: 'silence' });
});
afterAll(() => engine.close());

/** The chapter folder as the native side keeps it: names to bytes. */
function folderBridge() {
  const files = new Map<string, Uint8Array>();
  const joined: string[][] = [];
  const bridge: Pick<BridgeTable, 'chaptersNewFolder' | 'chaptersOpenFolder' | 'chaptersWrite' | 'chaptersRead' | 'chaptersConcat'> = {
    chaptersNewFolder: vi.fn(async (name: string) => name),
    chaptersOpenFolder: vi.fn(async (): Promise<Existing | null> => ({
      folder: '原稿_章',
      csv: new TextDecoder().decode(files.get('chapters.csv') ?? new Uint8Array()),
      files: [...files].map(([name, bytes]) => ({ name, size: bytes.length })),
    })),
    chaptersWrite: vi.fn(async (name: string, bytes: Uint8Array) => {
      files.set(name, bytes);
      return null;
    }),
    chaptersRead: vi.fn(async (name: string) => {
      const bytes = files.get(name);
      if (!bytes) throw new Error(`no ${name}`);
      return bytes;
    }),
    chaptersConcat: vi.fn(async (names: string[]) => {
      joined.push(names);
      return null;
    }),
  };
  return { files, joined, bridge };
}

function chapterPage(text: string) {
  const state = newAppState();
  state.text = text;
  state.checked = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };
  const folder = folderBridge();
  const seams = defaultSeams({} as BridgeTable, {} as never);
  seams.check.analysedText = () => state.text;
  const stored = new Map<string, string>();
  const store: KeyStore = { get: (k) => stored.get(k) ?? null, set: (k, v) => void stored.set(k, v) };
  const toolbar = { speaker: '3', speed: '1', mode: 'fast', dictionary: 'kindai_bungo', depth: '1', domain: '' };
  const messages: string[] = [];
  const deps: ChapterRunDeps = {
    state,
    bridge: folder.bridge,
    seams,
    engine: engineThrough(forwardingBridge({ voicevox: engine.url })),
    service: { normalize: async () => { throw new Error('no service in a local run'); }, estimate: async () => { throw new Error('no'); } } as never,
    store,
    toolbar: () => toolbar,
    isLocal: () => true,
    localKana: (analysed) => analysed.replace(/[#\s]/g, (c) => (c === '\n' ? '\n' : '')).replace(/[^\nぁ-ゖー]/g, 'あ'),
    choiceDialog: vi.fn(async () => 'alt' as const),
    showProgress: () => {},
    showMessage: (text) => messages.push(text),
    showAlerts: () => {},
    setStopVisible: () => {},
    render: () => {},
  };
  const run = createChapterRun(deps);
  const states = () => {
    const chapters = findChapters(state.text);
    return chapters.map((c) => run.chapterStatus(c, chapters, state.text));
  };
  return { state, deps, run, folder, messages, toolbar, store, states };
}

const threeChapters = 'まえがき。\n# 一\nいちのしょう。\n# 二\nにのしょう。\n';

describe('per-chapter synthesis', () => {
  it('writes every chapter with its subtitles and the index files, and the chapters are then done', async () => {
    const page = chapterPage(threeChapters);
    expect(page.states()).toEqual(['todo', 'todo', 'todo']);
    await page.run.synthChapters(findChapters(page.state.text));
    expect([...page.folder.files.keys()].sort()).toEqual(
      ['00_はじめ.srt', '00_はじめ.wav', '01_一.srt', '01_一.wav', '02_二.srt', '02_二.wav', 'chapters.csv', 'chapters.txt'].sort(),
    );
    expect(page.states()).toEqual(['done', 'done', 'done']);
    expect(page.state.unitAudio.size).toBe(0);
    expect(page.messages.at(-1)).toBe('3 章を書き出しました（原稿_章）');
    expect(page.state.chapters.done.map((d) => d.file)).toEqual(['00_はじめ.wav', '01_一.wav', '02_二.wav']);
  });

  it('on the local road a chapter reads its own lines only, not the next heading', async () => {
    const page = chapterPage(threeChapters);
    await page.run.synthChapters(findChapters(page.state.text));
    const srt = (name: string) => new TextDecoder().decode(page.folder.files.get(name));
    expect(srt('00_はじめ.srt')).toContain('まえがき。');
    expect(srt('00_はじめ.srt')).not.toContain('一');
    expect(srt('01_一.srt')).toContain('いちのしょう。');
    expect(srt('01_一.srt')).not.toContain('二');
    expect(srt('02_二.srt')).toContain('にのしょう。');
  });

  it.each<[string, (page: ReturnType<typeof chapterPage>) => void, string[]]>([
    ['an edit inside chapter one changes it alone', (p) => (p.state.text = p.state.text.replace('いちの', 'いちだ')), ['done', 'changed', 'done']],
    ['another speed changes every chapter', (p) => (p.toolbar.speed = '1.2'), ['changed', 'changed', 'changed']],
    ['a renamed heading makes its chapter new', (p) => (p.state.text = p.state.text.replace('# 二', '# 三')), ['done', 'done', 'todo']],
  ])('%s', async (_name, change, expected) => {
    const page = chapterPage(threeChapters);
    await page.run.synthChapters(findChapters(page.state.text));
    change(page);
    expect(page.states()).toEqual(expected);
  });

  it('notes the file left under an old name after the next run', async () => {
    const page = chapterPage(threeChapters);
    await page.run.synthChapters(findChapters(page.state.text));
    page.state.text = page.state.text.replace('# 二', '# 三');
    const chapters = findChapters(page.state.text);
    await page.run.synthChapters([chapters[2]!]);
    expect(page.messages.at(-1)).toBe('1 章を書き出しました（原稿_章）・前の名前のファイル 1 個（02_二.wav）はフォルダに残しています');
  });

  it('the index files count only the chapters of the join after a heading is renamed', async () => {
    const page = chapterPage(threeChapters);
    await page.run.synthChapters(findChapters(page.state.text));
    page.state.text = page.state.text.replace('# 二', '# 三');
    await page.run.synthChapters([findChapters(page.state.text)[2]!]);
    const read = (name: string) => new TextDecoder().decode(page.folder.files.get(name));
    const { rows } = parseChaptersCsv(read('chapters.csv'));
    const seconds = new Map(rows.map((r) => [r.file, r.seconds]));
    // The left-behind record stays in the index but takes no time of the joined audio.
    expect(rows.map((r) => r.file)).toEqual(['00_はじめ.wav', '01_一.wav', '02_二.wav', '02_三.wav']);
    const third = rows.find((r) => r.file === '02_三.wav')!;
    expect(third.start).toBeCloseTo(seconds.get('00_はじめ.wav')! + seconds.get('01_一.wav')!, 3);
    expect(read('chapters.txt').split('\n').filter(Boolean).map((line) => line.slice(9))).toEqual(['はじめ', '一', '三']);
  });

  it('a stop during the second chapter keeps the first and writes nothing of the second', async () => {
    const page = chapterPage(threeChapters);
    const chapters = findChapters(page.state.text);
    let chapterCalls = 0;
    page.deps.showProgress = (text) => {
      if (text.startsWith('章 2/')) page.run.requestStop();
      chapterCalls++;
    };
    await page.run.synthChapters(chapters);
    expect(chapterCalls).toBeGreaterThan(0);
    expect(page.state.chapters.done.map((d) => d.file)).toEqual(['00_はじめ.wav']);
    expect(page.folder.files.has('01_一.wav')).toBe(false);
    expect(page.messages.at(-1)).toBe('止めました（1 章を書き出しました。次は続きの章から合成します）');
  });

  it('joins only when every chapter is done, with whole subtitles', async () => {
    const page = chapterPage(threeChapters);
    await expect(page.run.joinChapters()).rejects.toThrow('書き出し先のフォルダを選び直してください');
    await page.run.synthChapters(findChapters(page.state.text).slice(0, 2));
    await expect(page.run.joinChapters()).rejects.toThrow('まだの章か、変わった章があります（先に合成してください）');
    await page.run.synthChapters(findChapters(page.state.text).slice(2));
    await page.run.joinChapters();
    expect(page.folder.joined).toEqual([['00_はじめ.wav', '01_一.wav', '02_二.wav']]);
    expect(page.messages.at(-1)).toBe('1 本にまとめました（原稿_章 の 全体.wav）・字幕 全体.srt');
    const whole = new TextDecoder().decode(page.folder.files.get('全体.srt'));
    expect(whole).toContain('にのしょう');
  });

  it('names the missing subtitle files when the format changed since', async () => {
    const page = chapterPage(threeChapters);
    await page.run.synthChapters(findChapters(page.state.text));
    page.store.set('sorumika.subtitleChoice', JSON.stringify({ format: 'vtt' }));
    await page.run.joinChapters();
    expect(page.messages.at(-1)).toBe(
      '1 本にまとめました（原稿_章 の 全体.wav）。字幕の無い章があるので 全体.vtt は書きませんでした（00_はじめ.vtt・01_一.vtt・02_二.vtt。その章を合成し直すと書けます）',
    );
    expect(page.folder.files.has('全体.vtt')).toBe(false);
  });

  it('reopening a folder keeps only the chapters whose WAV is more than a bare header', async () => {
    const page = chapterPage(threeChapters);
    await page.run.synthChapters(findChapters(page.state.text));
    page.folder.files.set('01_一.wav', new Uint8Array(44));
    page.deps.state.chapterDir = null;
    expect(await page.run.openChapterFolder()).toBe(true);
    expect(page.states()).toEqual(['done', 'todo', 'done']);
  });
});

describe('panel values', () => {
  it.each<[string, number, number]>([
    ['', 1.5, 0],
    ['25', 1.5, 10],
    ['-3', 2, 0],
    ['abc', 2, 2],
    ['2.5', 1.5, 2.5],
  ])('gap %j (default %d) is %d', (typed, fallback, expected) => {
    expect(gapValue(typed, fallback)).toBe(expected);
  });

  it('estimates the minutes left from the pace so far', () => {
    expect(minutesLeft(60_000, 1000, 1500)).toBe(2);
  });
});
