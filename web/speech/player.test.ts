// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge, testContext } from '../testing/test-page';
import type { AppContext } from '../app/seams';
import type { CheckResult } from '../core/check/check-types';
import type { CheckSynthResult } from './check-and-synthesize';
import { createPlayer, playingHighlight } from './player';
import { followPlaybackKey } from '../core/speech/line-follow';
import { synthesisKey } from './synth-flow';
import { silence } from '../core/speech/wav';

const fmt = (() => {
  const block = new Uint8Array(16);
  const n = new DataView(block.buffer);
  n.setUint16(0, 1, true);
  n.setUint16(2, 1, true);
  n.setUint32(4, 24000, true);
  n.setUint32(8, 48000, true);
  n.setUint16(12, 2, true);
  n.setUint16(14, 16, true);
  return block;
})();

// Line 1 is blank, line 3 is a chapter heading.
const text = '吾輩は猫である。\n\n  名前はまだ無い。  \n# 第二章\nどこで生れたか。';
const result = (): CheckSynthResult => ({
  wav: silence(3, fmt),
  units: 4,
  reused: 0,
  lines: [
    { line: 0, start: 0, seconds: 0.5 },
    { line: 2, start: 1, seconds: 0.5 },
    { line: 3, start: 1.8, seconds: 0.4 },
    { line: 4, start: 2.4, seconds: 0.6 },
  ],
  degraded: false,
  warnings: [],
  chunks: [],
});
const checked = { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] } as CheckResult;

/** Named highlights as the web view has them: the registry records what is set. */
function fakeHighlights(win: Window) {
  const registry = new Map<string, { ranges: Range[] }>();
  Object.assign(win, {
    CSS: { highlights: registry },
    Highlight: class {
      ranges: Range[];
      constructor(...ranges: Range[]) {
        this.ranges = ranges;
      }
    },
  });
  return registry;
}

let ctx: AppContext;
let player: ReturnType<typeof createPlayer>;
let registry: Map<string, { ranges: Range[] }>;
let asked: [number, number][];

function setUp(bridge = fakeBridge(), highlights = true) {
  ctx = testContext(bridge);
  registry = highlights ? fakeHighlights(ctx.win) : new Map();
  if (!highlights) Object.assign(ctx.win, { CSS: undefined, Highlight: undefined });
  asked = [];
  // The reading view as a plain copy of the text: a range over the asked span of its one text node.
  ctx.el.view.textContent = text;
  ctx.seams.view.viewRange = (begin, end) => {
    asked.push([begin, end]);
    const range = ctx.doc.createRange();
    range.setStart(ctx.el.view.firstChild!, begin);
    range.setEnd(ctx.el.view.firstChild!, end);
    return range;
  };
  ctx.seams.view.renderView = vi.fn();
  ctx.seams.docs.baseName = () => 'story';
  ctx.el.player.play = vi.fn(async () => {
    Object.defineProperty(ctx.el.player, 'paused', { value: false, configurable: true });
    ctx.el.player.dispatchEvent(new Event('play'));
  });
  ctx.el.player.pause = vi.fn(() => Object.defineProperty(ctx.el.player, 'paused', { value: true, configurable: true }));
  player = createPlayer(ctx);
  player.wire();
  ctx.state.text = text;
}

const items = () => [...ctx.el.lineList.querySelectorAll('li')];
const playingItems = () => items().filter((li) => li.classList.contains('playing')).map((li) => li.dataset.i);
const buttons = () => [ctx.el.saveWav, ctx.el.saveLines, ctx.el.saveSrt, ctx.el.clearAudio].map((b) => b.disabled);

beforeEach(() => setUp());

describe('keeping a synthesis and dropping it', () => {
  it('fills the player, the lines list and the buttons, and dropAudio empties them all but the unit cache', () => {
    ctx.state.unitAudio.set('k', new Uint8Array(1));
    ctx.state.fixes = [{ begin: 0, end: 2, reading: 'わがはい' }];
    player.keepResult(result(), text);
    // The engine's controls stay off: the page's own bar drives the element.
    expect([ctx.el.player.hidden, ctx.el.player.controls]).toEqual([false, false]);
    expect(ctx.el.player.getAttribute('src')).toBe(ctx.state.audioUrl);
    expect(ctx.state.audioUrl).toMatch(/^blob:/);
    expect(buttons()).toEqual([false, true, false, false]);
    expect(ctx.state.synthesizedKey).toBe(synthesisKey(text, ctx.state.fixes));
    expect(ctx.el.lines.hidden).toBe(false);
    expect(items().map((li) => [li.value, li.textContent, li.title, li.dataset.i, li.className])).toEqual([
      [1, '吾輩は猫である。', '1 行目から再生', '0', ''],
      [3, '名前はまだ無い。', '3 行目から再生', '1', ''],
      [4, '# 第二章', '4 行目から再生', '2', 'chapter-head'],
      [5, 'どこで生れたか。', '5 行目から再生', '3', ''],
    ]);

    ctx.el.progress.textContent = '合成 4/4';
    player.dropAudio();
    expect([ctx.state.wav, ctx.state.audioUrl, ctx.state.lines, ctx.state.lineWavs, ctx.state.synthesizedKey]).toEqual([null, null, [], [], null]);
    expect([ctx.el.player.hidden, ctx.el.player.hasAttribute('src'), ctx.el.lines.hidden, items().length, ctx.el.progress.textContent]).toEqual([true, false, true, 0, '']);
    expect(buttons()).toEqual([true, true, true, true]);
    expect(ctx.state.unitAudio.size).toBe(1);
  });

  it('enables the per-line save only when the synthesis kept per-line WAVs', () => {
    player.keepResult({ ...result(), lineWavs: [{ line: 0, wav: silence(0.5, fmt) }] }, text);
    expect(buttons()).toEqual([false, false, false, false]);
  });

  const slot = (k: number) => `4px solid var(--speaker-${k})`;
  const none = '4px solid transparent';
  it.each([
    ['narrator', [['めたん', slot(0)], ['', none], ['', none], ['ずんだもん', slot(1)]]],
    ['previous', [['めたん', slot(0)], ['めたん', slot(0)], ['めたん', slot(0)], ['ずんだもん', slot(1)]]],
  ] as const)('in script mode with unnamed lines read as "%s", colours the items by speaker', (unnamed, expected) => {
    const script = 'めたん：吾輩は猫である。\n\n  名前はまだ無い。  \n# 第二章\nずんだもん：どこで生れたか。';
    ctx.state.text = script;
    ctx.state.script = { ...ctx.state.script, on: true, unnamed };
    player.keepResult(result(), script);
    expect(items().map((li) => [li.dataset.who, `${li.style.borderLeftWidth} ${li.style.borderLeftStyle} ${li.style.borderLeftColor}`])).toEqual(expected);
    expect([items()[0]!.textContent, items()[2]!.className]).toEqual(['めたん：吾輩は猫である。', 'chapter-head']);
  });
});

describe('playing and following', () => {
  beforeEach(() => {
    player.keepResult(result(), text);
    ctx.state.checked = checked;
    ctx.showTab('view');
  });

  it('a click plays from the line and highlights it in the view; a second click on the playing line pauses', () => {
    items()[1]!.click();
    expect(ctx.el.player.currentTime).toBe(1);
    expect(ctx.el.player.play).toHaveBeenCalledTimes(1);
    expect(playingItems()).toEqual(['1']);
    expect(asked.at(-1)).toEqual([10, 22]);
    expect(registry.get(playingHighlight)!.ranges[0]!.toString()).toBe('  名前はまだ無い。  ');
    items()[1]!.click();
    expect(ctx.el.player.pause).toHaveBeenCalledTimes(1);
    expect(ctx.el.player.play).toHaveBeenCalledTimes(1);
  });

  it('each time update marks the last line that has started', () => {
    for (const [time, playing] of [[0.2, '0'], [1.96, '2'], [2.9, '3']] as const) {
      ctx.el.player.currentTime = time;
      ctx.el.player.dispatchEvent(new Event('timeupdate'));
      expect(playingItems()).toEqual([playing]);
    }
  });

  it.each([
    ['2', 1, 1],
    ['', 0, 0],
    ['5', 3, 2.4],
  ])('Enter in "行へ" with "%s" plays from item #%i', (typed, index, start) => {
    ctx.el.gotoLine.value = typed;
    ctx.el.gotoLine.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect([playingItems(), ctx.el.player.currentTime]).toEqual([[String(index)], start]);
  });

  it('"行へ" past the last line says there is no audio there', () => {
    ctx.el.gotoLine.value = '6';
    ctx.el.gotoLine.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(ctx.el.message.textContent).toBe('その行には音声がありません');
    expect(ctx.el.player.play).not.toHaveBeenCalled();
  });

  it('switches from the editor to the reading view when playing starts, and not without a check result', () => {
    ctx.showTab('edit');
    ctx.state.checked = null;
    ctx.el.player.dispatchEvent(new Event('play'));
    expect(ctx.el.view.hidden).toBe(true);
    expect(ctx.seams.view.renderView).not.toHaveBeenCalled();

    ctx.state.checked = checked;
    ctx.el.player.currentTime = 2.5;
    ctx.el.player.dispatchEvent(new Event('play'));
    expect(ctx.seams.view.renderView).toHaveBeenCalledTimes(1);
    expect(ctx.el.view.hidden).toBe(false);
    expect(registry.get(playingHighlight)!.ranges[0]!.toString()).toBe('どこで生れたか。');
  });

  it('turning following off stores "0", removes the highlight and marks nothing more in the view', () => {
    items()[0]!.click();
    expect(registry.has(playingHighlight)).toBe(true);
    ctx.el.followPlayback.checked = false;
    ctx.el.followPlayback.dispatchEvent(new Event('change'));
    expect([ctx.store.get(followPlaybackKey), registry.has(playingHighlight)]).toEqual(['0', false]);
    items()[3]!.click();
    expect(registry.has(playingHighlight)).toBe(false);
    expect(playingItems()).toEqual(['3']);
    ctx.el.followPlayback.checked = true;
    ctx.el.followPlayback.dispatchEvent(new Event('change'));
    expect(ctx.store.get(followPlaybackKey)).toBe('1');
  });

  it('marks nothing when the web view has no named highlights', () => {
    setUp(fakeBridge(), false);
    player.keepResult(result(), text);
    ctx.state.checked = checked;
    ctx.showTab('view');
    items()[2]!.click();
    expect(playingItems()).toEqual(['2']);
    expect(registry.size).toBe(0);
  });
});

describe('the audio buttons', () => {
  it('"WAV を保存" offers the base name with ".wav" and the WAV bytes', async () => {
    const saveBytes = vi.fn(async () => true);
    setUp(fakeBridge({ saveBytes }));
    const kept = result();
    player.keepResult(kept, text);
    ctx.el.saveWav.click();
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('WAV を保存しました'));
    expect(saveBytes).toHaveBeenCalledWith('story.wav', kept.wav);
  });

  it('a cancelled save clears the message', async () => {
    setUp(fakeBridge({ saveBytes: vi.fn(async () => false) }));
    player.keepResult(result(), text);
    ctx.el.saveWav.click();
    await vi.waitFor(() => expect(ctx.state.busy).toBe(false));
    expect(ctx.el.message.textContent).toBe('');
  });

  it('"音声を消す" drops the audio at once, and does nothing while an action runs', () => {
    player.keepResult(result(), text);
    ctx.state.busy = true;
    ctx.el.clearAudio.click();
    expect(ctx.state.wav).not.toBeNull();
    ctx.state.busy = false;
    ctx.el.clearAudio.click();
    expect([ctx.state.wav, ctx.el.message.textContent]).toEqual([null, '音声を消しました']);
  });
});
