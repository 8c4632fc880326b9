// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { AppContext } from '../app/seams';
import type { CheckResult, NormalizeResponse } from '../core/check/check-types';
import type { ProofFinding } from '../core/ai/proofread-state';
import { fakeBridge, testContext } from '../testing/test-page';
import { readingViewSection } from '../check/reading-view-section';
import { settingsSection } from '../settings/settings-section';
import { dictSection } from '../dict/dict-section';
import { plainWords } from '../core/check/reading-html';
import { normalizeAnswer } from '../../tests/peers/readings.mjs';
import { createFindingsView, type FindingChanges, type FindingsView } from './findings-view';

const text = '東雲の空に私は大事な人気の市場を見た。\n彼は私の友。';

const finding = (begin: number, surface: string, current: string, suggested: string, status: ProofFinding['status'], note = ''): ProofFinding => {
  expect(text.slice(begin, begin + surface.length)).toBe(surface);
  return { begin, end: begin + surface.length, surface, current, suggested, kind: '読み違い', note, zel: null, status };
};

/** Accepted 東雲, 空 and 私 (learnable), accepted 人気 (a site of the service dictionary), open 友, yours 市場. */
const findings = (): ProofFinding[] => [
  finding(0, '東雲', '', 'しののめ', 'accepted', '夜明け'),
  finding(3, '空', 'そら', 'から', 'accepted'),
  finding(5, '私', 'わたし', 'わたくし', 'accepted'),
  finding(10, '人気', 'にんき', 'ひとけ', 'accepted'),
  finding(13, '市場', 'いちば', 'しじょう', 'yours'),
  finding(24, '友', '', 'とも', 'open'),
];

/** Stands in for the proofreading run's accept and undo: they change the status of a copy. */
function statusChanges(ctx: AppContext): FindingChanges {
  const set = (f: ProofFinding, status: ProofFinding['status']) => {
    ctx.state.proof.records = ctx.state.proof.records.map((r) => (r.begin === f.begin && r.end === f.end ? { ...r, status } : r));
  };
  return {
    acceptFinding: vi.fn(async (f: ProofFinding) => set(f, 'accepted')),
    rejectFinding: vi.fn(async (f: ProofFinding) => set(f, 'rejected')),
    markParagraphsDone: vi.fn(),
  };
}

/** The checked page with the reading view, the dictionaries and the findings installed. */
function findingsPage(bridge = fakeBridge()): { ctx: AppContext; view: FindingsView; changes: FindingChanges } {
  const ctx = testContext(bridge);
  readingViewSection.install(ctx);
  dictSection.install(ctx);
  settingsSection.install(ctx);
  const changes = statusChanges(ctx);
  const view = createFindingsView(ctx, changes);
  Object.assign(ctx.seams.ai, { renderFindings: view.renderFindings, findingNote: view.findingNote });
  ctx.state.text = text;
  const answer = normalizeAnswer({ text, options: { mode: 'standard', outputs: ['tokens'] } }) as unknown as NormalizeResponse;
  const result: CheckResult = { chunks: [], decisions: answer.decisions, sites: answer.sites, tokens: answer.outputs.tokens!, degraded: false, warnings: [] };
  ctx.state.checked = result;
  ctx.state.words = plainWords(result.tokens, result.decisions);
  ctx.state.proof.records = findings();
  ctx.state.dicts = [
    { id: 'mine', name: 'マイ辞書', entries: [] },
    { id: 'd2', name: '地名', entries: [{ surface: '東雲', fixed: 'とううん' }] },
  ];
  ctx.state.enabled = ['mine'];
  ctx.seams.view.renderView();
  return { ctx, view, changes };
}

const items = (ctx: AppContext) => [...ctx.el.proofList.querySelectorAll('li')];
const click = (element: Element) => element.dispatchEvent(new MouseEvent('click', { bubbles: true }));
const change = (element: HTMLInputElement | HTMLSelectElement) => element.dispatchEvent(new Event('change'));
const itemOf = (ctx: AppContext, surface: string) => items(ctx).find((li) => li.textContent!.startsWith(surface) || li.textContent!.includes(`${surface}: `))!;
const box = (ctx: AppContext, surface: string) => itemOf(ctx, surface).querySelector<HTMLInputElement>('.proof-pick');
const modeOf = (ctx: AppContext, surface: string) => itemOf(ctx, surface).querySelector<HTMLSelectElement>('.proof-mode');
const pickSurface = (ctx: AppContext, surface: string) => {
  const at = text.indexOf(surface);
  ctx.state.picked = null;
  const i = ctx.state.checked!.decisions.findIndex((d) => d.begin === at);
  const j = ctx.state.words.findIndex((w) => w.begin === at);
  ctx.state.picked = i >= 0 ? { kind: 'site', i } : { kind: 'word', j };
  ctx.seams.view.renderPicked();
};

describe('the findings list', () => {
  it('lists every finding with its learning controls and counts the accepted ones', () => {
    const { ctx } = findingsPage();
    expect(ctx.el.proofSection.hidden).toBe(false);
    expect(ctx.el.proofLearn.hidden).toBe(false);
    expect(ctx.el.proofCount.textContent).toBe('（6 件・AI の読みにした 4）');
    const rows = items(ctx).map((li) => ({
      text: [...li.childNodes].filter((n) => n.nodeName !== 'SELECT').map((n) => n.textContent).join(''),
      done: li.classList.contains('done'),
      pick: li.querySelector<HTMLInputElement>('.proof-pick') && {
        checked: li.querySelector<HTMLInputElement>('.proof-pick')!.checked,
        disabled: li.querySelector<HTMLInputElement>('.proof-pick')!.disabled,
        title: li.querySelector<HTMLInputElement>('.proof-pick')!.title,
      },
      mode: li.querySelector<HTMLSelectElement>('.proof-mode')?.value ?? null,
    }));
    expect(rows).toEqual([
      {
        text: '東雲: 読みなし → しののめ（読み違い・夜明け）・AI の読みにしました',
        done: false,
        pick: { checked: true, disabled: false, title: '辞書に覚える語として選ぶ' },
        mode: null,
      },
      {
        text: '空: そら → から（読み違い）・AI の読みにしました1 字の語は、ほかの語にも当たりやすい',
        done: false,
        pick: { checked: false, disabled: false, title: '辞書に覚える語として選ぶ' },
        mode: 'candidates',
      },
      {
        text: '私: わたし → わたくし（読み違い）・AI の読みにしました1 字の語は、ほかの語にも当たりやすい',
        done: false,
        pick: { checked: false, disabled: false, title: '辞書に覚える語として選ぶ' },
        mode: 'candidates',
      },
      {
        text: '人気: にんき → ひとけ（読み違い）・AI の読みにしましたSoruMika の辞書の語なので、覚えても効きません',
        done: false,
        pick: { checked: false, disabled: true, title: 'SoruMika の辞書の語なので、覚えても効きません' },
        mode: null,
      },
      { text: '市場: いちば → しじょう（読み違い）・あなたが決めた読みに重なるので、変えていません', done: true, pick: null, mode: null },
      { text: '友: 読みなし → とも（読み違い）・未決', done: true, pick: null, mode: null },
    ]);
    expect([...ctx.el.proofLearnTo.options].map((o) => [o.value, o.text, o.selected])).toEqual([
      ['mine', 'マイ辞書', true],
      ['d2', '地名', false],
    ]);
  });

  it('a click on an item picks its word and shows the view; a tick does not pick', () => {
    const { ctx } = findingsPage();
    ctx.showTab('edit');
    click(box(ctx, '空')!);
    expect(ctx.state.picked).toBeNull();
    click(itemOf(ctx, '人気'));
    const i = ctx.state.checked!.decisions.findIndex((d) => d.surface === '人気');
    expect(ctx.state.picked).toEqual({ kind: 'site', i });
    expect([ctx.el.view.hidden, ctx.el.view.querySelector('.picked')?.getAttribute('data-i')]).toEqual([false, String(i)]);
    expect(ctx.el.picked.querySelector('#proof-note')?.textContent).toContain('「人気」を ひとけ にしました');
  });

  it('changing the learn target drops the choices and judges the proposals against the new target', () => {
    const { ctx, view } = findingsPage();
    box(ctx, '空')!.checked = true;
    change(box(ctx, '空')!);
    expect(view.learnChoices.size).toBeGreaterThan(0);
    ctx.el.proofLearnTo.value = 'd2';
    change(ctx.el.proofLearnTo);
    expect(box(ctx, '空')!.checked).toBe(false);
    // 地名 holds 東雲 with another reading: offered for replacing, not preselected.
    expect([box(ctx, '東雲')!.checked, itemOf(ctx, '東雲').querySelector('.proof-note')?.textContent]).toEqual([
      false,
      '今は とううん で覚えています（選ぶと置き換えます）',
    ]);
    click(ctx.el.proofLearnAll);
    expect(['東雲', '空', '私', '人気'].map((s) => box(ctx, s)!.checked)).toEqual([true, true, true, false]);
    click(ctx.el.proofLearnNone);
    expect(['東雲', '空', '私', '人気'].map((s) => box(ctx, s)!.checked)).toEqual([false, false, false, false]);
  });

  it('learns three chosen findings into a dictionary that is not enabled', async () => {
    const bridge = fakeBridge();
    const { ctx, view } = findingsPage(bridge);
    ctx.el.proofLearnTo.value = 'd2';
    change(ctx.el.proofLearnTo);
    for (const surface of ['東雲', '空', '私']) {
      box(ctx, surface)!.checked = true;
      change(box(ctx, surface)!);
    }
    modeOf(ctx, '空')!.value = 'fixed';
    change(modeOf(ctx, '空')!);
    await view.learnChosen();
    expect(bridge.userdictSet).toHaveBeenCalledTimes(1);
    expect(ctx.state.dicts[1]!.entries).toEqual([
      { surface: '東雲', fixed: 'しののめ' },
      { surface: '空', fixed: 'から' },
      { surface: '私', candidates: ['わたし', 'わたくし'] },
    ]);
    expect([ctx.state.enabled, ctx.state.learnTo, ctx.el.wordDictsCount.textContent]).toEqual([['mine', 'd2'], 'd2', '2']);
    expect(ctx.state.proof.records.map((f) => f.learned ?? null)).toEqual(['d2', 'd2', 'd2', null, null, null]);
    expect(ctx.el.message.textContent).toBe('地名 に 3 語覚えました（固定 2・候補 1）。この辞書を使うほかの原稿でも効きます');
    expect(itemOf(ctx, '東雲').textContent).toBe('東雲: 読みなし → しののめ（読み違い・夜明け）・AI の読みにしました・地名 に覚えました');
    expect(box(ctx, '東雲')).toBeNull();
  });

  it('says so when nothing is chosen, and a refused store leaves the findings unlearned', async () => {
    const { ctx, view } = findingsPage(fakeBridge({ userdictSet: async () => Promise.reject(new Error('surface too long')) }));
    click(ctx.el.proofLearnNone);
    await view.learnChosen();
    expect(ctx.el.message.textContent).toBe('覚える語が選ばれていません');
    click(ctx.el.proofLearnAll);
    await view.learnChosen();
    expect(ctx.el.message.textContent).not.toContain('覚えました');
    expect([ctx.state.proof.records.every((f) => f.learned === undefined), ctx.state.enabled, ctx.state.dicts[0]!.entries]).toEqual([
      true,
      ['mine'],
      [],
    ]);
  });
});

describe('the finding note', () => {
  it.each([
    {
      surface: '人気',
      note: 'AI の校閲で「人気」を ひとけ にしました（前は にんき。読み違い）。',
      buttons: ['proof-undo'],
    },
    {
      surface: '友',
      note: 'AI の校閲: 「友」を とも と読みました（今は 読みなし。読み違い）。未決。',
      buttons: ['proof-accept'],
    },
    {
      surface: '市場',
      note: 'AI の校閲: 「市場」を しじょう と読みました（今は いちば。読み違い）。あなたが決めた読みに重なるので、変えていません。',
      buttons: [],
    },
  ])('for $surface', ({ surface, note, buttons }) => {
    const { ctx } = findingsPage();
    pickSurface(ctx, surface);
    const block = ctx.el.picked.querySelector('#proof-note')!;
    expect([block.className, block.querySelector('p')?.textContent, [...block.querySelectorAll('button')].map((b) => b.id)]).toEqual([
      'learn',
      note,
      buttons,
    ]);
  });

  it('undoes an accepted finding and then offers to accept it again', async () => {
    const { ctx, changes } = findingsPage();
    pickSurface(ctx, '人気');
    click(ctx.el.picked.querySelector('#proof-undo')!);
    await vi.waitFor(() => expect(ctx.el.message.textContent).toBe('元に戻しました（人気 → にんき）'));
    expect(changes.rejectFinding).toHaveBeenCalledTimes(1);
    expect(changes.markParagraphsDone).toHaveBeenCalledWith([10]);
    expect(ctx.el.picked.querySelector('#proof-note p')?.textContent).toBe(
      'AI の校閲は「人気」を ひとけ と読みましたが、元に戻しました（にんき。読み違い）。',
    );
    expect(itemOf(ctx, '人気').classList.contains('done')).toBe(true);
    click(ctx.el.picked.querySelector('#proof-accept')!);
    await vi.waitFor(() =>
      expect(ctx.el.message.textContent).toBe('AI の読みにしました（人気 → ひとけ）。音声は次の「合成する」で直ります'),
    );
    expect(ctx.el.picked.querySelector('#proof-undo')).not.toBeNull();
  });
});

describe('the display switch', () => {
  it('off hides the section, the marks and the note; on shows them again', () => {
    const { ctx } = findingsPage();
    expect(ctx.el.view.querySelectorAll('.proof').length).toBeGreaterThan(0);
    pickSurface(ctx, '人気');
    ctx.el.proofShow.checked = false;
    change(ctx.el.proofShow);
    expect([ctx.store.get('sorumika.showProof'), ctx.el.settingsMessage.textContent]).toEqual(['0', '校閲の指摘を画面に出しません']);
    expect([ctx.el.proofSection.hidden, ctx.el.view.querySelectorAll('.proof').length, ctx.el.picked.querySelector('#proof-note')]).toEqual([
      true,
      0,
      null,
    ]);
    ctx.el.proofShow.checked = true;
    change(ctx.el.proofShow);
    expect([ctx.el.proofSection.hidden, ctx.el.picked.querySelector('#proof-note') !== null]).toEqual([false, true]);
  });

  it('an empty list hides the section', () => {
    const { ctx } = findingsPage();
    ctx.state.proof.records = [];
    ctx.seams.view.renderView();
    expect(ctx.el.proofSection.hidden).toBe(true);
  });
});
