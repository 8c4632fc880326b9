// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CostRecord } from '../core/base/bridge-types';
import type { UserEntry, WordDict } from '../core/dict/dict-types';
import { createBusyGuard } from '../shell/busy';
import { errorMessage } from '../core/base/error-message';
import { addToLearnTarget, learnedMessage } from '../dict/dict-store';
import { createCostAccounting } from '../core/ai/cost-accounting';
import { createRangePanel, type RangePanelParts } from './range-panel';
import type { OwnRangeAnswer, RangeResponse } from '../core/ai/range-ask';

const flush = async () => {
  for (let k = 0; k < 5; k++) await new Promise((resolve) => setTimeout(resolve, 0));
};

const text = '前の行\n昨日、紅葉を見た。\n次の行';
const begin = text.indexOf('紅葉');
const end = begin + 2;

interface Options {
  ownKey?: boolean;
  local?: boolean;
  limit?: number;
  confirm?: boolean;
  /** The service's answer to a dry run and to the real question. */
  service?: (request: { ask: string[]; dry_run?: boolean }) => RangeResponse | Promise<RangeResponse>;
  /** The own key's answer: the dry run, then the real question. */
  own?: (dryRun: boolean) => OwnRangeAnswer;
  entry?: (surface: string, reading: string) => UserEntry | null;
}

const serviceDry = (request: { ask: string[] }): RangeResponse => ({
  surface: '紅葉',
  zel: request.ask.includes('zel') ? { status: 'would_ask', candidates: ['こうよう', 'もみじ'], cached: false } : null,
  claude: request.ask.includes('claude')
    ? { status: 'would_ask', cached: false, input_tokens: 420, output_tokens_expected: 12, output_tokens_max: 1024, cost_expected_usd: 0.0003, cost_max_usd: 0.0005 }
    : null,
});
const serviceReal = (request: { ask: string[] }): RangeResponse => ({
  surface: '紅葉',
  zel: request.ask.includes('zel')
    ? { status: 'ok', reading: 'こうよう', probabilities: { こうよう: 0.8, もみじ: 0.2 }, margin: 0.6, source: 'zel', candidates: ['こうよう', 'もみじ'] }
    : null,
  claude: request.ask.includes('claude') ? { status: 'ok', reading: 'もみじ', source: 'claude', input_tokens: 420, output_tokens: 11, cost_usd: 0.0003 } : null,
});

function panelWith(options: Options = {}) {
  const picked = document.createElement('div');
  document.body.replaceChildren(picked);
  const messages: string[] = [];
  const alerts: (readonly string[] | undefined)[] = [];
  const slots = { costRecords: [] as CostRecord[], limitUsd: options.limit ?? 0.1 };
  const costs = createCostAccounting({
    bridge: { costsSet: async (records) => records },
    slots,
    fileName: () => '猫.txt',
    isLocal: () => false,
    mode: () => 'careful',
    showMessage: () => {},
    confirmSend: async () => true,
    renderCosts: () => {},
    estimate: async () => {
      throw new Error('not used');
    },
    countOwn: async () => {
      throw new Error('not used');
    },
  });
  const state = { dicts: [{ id: 'mine', name: 'マイ辞書', entries: [] }] as WordDict[], enabled: [] as string[], learnTo: 'mine' };
  const range = vi.fn(async (request: object) => {
    const r = request as { ask: string[]; dry_run?: boolean };
    return options.service ? options.service(r) : r.dry_run ? serviceDry(r) : serviceReal(r);
  });
  const ownCalls: boolean[] = [];
  const askOwn = vi.fn(async (_question: object, dryRun: boolean): Promise<OwnRangeAnswer> => {
    ownCalls.push(dryRun);
    return options.own?.(dryRun) ?? { status: 'error', kind: 'network' };
  });
  const confirmSend = vi.fn(async () => options.confirm ?? true);
  const applyDictChange = vi.fn(async (dicts: WordDict[]) => {
    state.dicts = dicts;
    return { reading: 'もみじ', cost: '' };
  });
  const localRow = document.createElement('div');
  localRow.id = 'local-fix-row';
  const busy = { busy: false };
  const parts: RangePanelParts = {
    doc: document,
    picked,
    text: () => text,
    analysedText: () => text,
    currentDomain: () => null,
    isLocal: () => options.local ?? false,
    ownKeyStored: () => options.ownKey ?? false,
    askOwn,
    range,
    costs,
    limitUsd: () => slots.limitUsd,
    localFixRow: () => localRow,
    runBusy: createBusyGuard({ state: busy, guarded: [], setEnabled: () => {}, showMessage: (t) => messages.push(t) }),
    showMessage: (t) => messages.push(t),
    confirmSend,
    showAlerts: (warnings) => alerts.push(warnings),
    errorMessage,
    askFixedOrCandidates: async (surface, reading) => (options.entry ? options.entry(surface, reading) : { surface, fixed: reading }),
    addToLearnTarget: (entry) => addToLearnTarget(state, entry),
    applyDictChange,
    learnedMessage,
  };
  return { parts, picked, messages, alerts, slots, range, askOwn, ownCalls, confirmSend, applyDictChange, state, costs };
}

const $ = <T extends HTMLElement = HTMLElement>(picked: HTMLElement, id: string) => picked.querySelector<T>(`#${id}`);
const box = (picked: HTMLElement, id: string) => $<HTMLInputElement>(picked, id)!;

async function open(options: Options = {}) {
  const page = panelWith(options);
  createRangePanel(page.parts).rangePanel(begin, end);
  await flush();
  return page;
}

async function ask(page: ReturnType<typeof panelWith>) {
  $(page.picked, 'ask-range')!.click();
  await flush();
}

beforeEach(() => vi.clearAllMocks());

describe('building the panel', () => {
  it('without an own key: the parts in order, Zel and the service upper AI ticked, the line estimated', async () => {
    const { picked, range } = await open();
    expect(picked.querySelector('h3')?.textContent).toBe('選んだ範囲: 紅葉（2 行目）');
    expect([...picked.querySelectorAll('[id]')].map((e) => e.id)).toEqual([
      'range-own',
      'range-own-learn',
      'ask-zel',
      'ask-claude',
      'ask-range',
      'range-estimate',
      'range-results',
    ]);
    expect(picked.textContent).toContain('解析器（UniDic）の区切りと読みを使わずに、Zel（読みの候補を組み立てて選ばせる）と AI（候補なしで読ませる）に聞きます。');
    expect(range).toHaveBeenCalledWith({ text: '昨日、紅葉を見た。', begin: 3, end: 5, ask: ['zel', 'claude'], dry_run: true });
    expect($(picked, 'range-estimate')!.textContent).toBe(
      '見積もり: Zel: 候補 2 個 / 上位の AI: 入力 420 トークン・出力 目安 12（上限 1,024）、費用 目安 $0.0003（上限 $0.0005）',
    );
  });

  it('with an own key: the second box asks the own key, the service only Zel', async () => {
    const { picked, range, ownCalls } = await open({
      ownKey: true,
      own: () => ({ status: 'would_ask', input_tokens: 180, cost_expected_usd: 0.00004, cost_max_usd: 0.0005 }),
    });
    expect(box(picked, 'ask-openai').checked).toBe(true);
    expect($(picked, 'ask-claude')).toBeNull();
    expect(range).toHaveBeenCalledWith(expect.objectContaining({ ask: ['zel'], dry_run: true }));
    expect(ownCalls).toEqual([true]);
    expect($(picked, 'range-estimate')!.textContent).toBe('見積もり: Zel: 候補 2 個 / あなたの OpenAI: 入力 180 トークン・費用 目安 $0.0000（上限 $0.0005）');
  });

  it.each([
    [false, 'Zel か AI を選んでください'],
    [true, 'Zel か あなたの OpenAI を選んでください'],
  ])('nothing ticked (own key %s): the line asks for a party, nothing is sent, the button fails', async (ownKey, line) => {
    const page = await open({ ownKey, own: () => ({ status: 'would_ask', input_tokens: 1, cost_expected_usd: 0, cost_max_usd: 0 }) });
    const sent = page.range.mock.calls.length + page.askOwn.mock.calls.length;
    for (const id of ['ask-zel', ownKey ? 'ask-openai' : 'ask-claude']) {
      box(page.picked, id).checked = false;
      box(page.picked, id).dispatchEvent(new Event('change'));
    }
    await flush();
    expect($(page.picked, 'range-estimate')!.textContent).toBe(line);
    await ask(page);
    expect(page.messages.at(-1)).toBe(line);
    expect(page.range.mock.calls.length + page.askOwn.mock.calls.length).toBe(sent + 1); // the one estimate after the first box
  });

  it('a failed estimate shows its error on the line; asking then needs a confirmation', async () => {
    let calls = 0;
    const page = await open({
      service: (r) => {
        calls += 1;
        if (calls === 1) throw new Error('つながりません: refused');
        return serviceReal(r);
      },
      confirm: false,
    });
    expect($(page.picked, 'range-estimate')!.textContent).toBe('つながりません: refused');
    await ask(page);
    expect(page.confirmSend).toHaveBeenCalledWith('見積もりが取れていません。\n\n費用の上限（$0.10）を超えるかもしれません。AI に送りますか？');
    expect(page.messages.at(-1)).toBe('やめました（何も送っていません）');
    expect(calls).toBe(1);
  });

  it('in local mode only the heading and the local fix row, nothing asked', async () => {
    const { picked, range } = await open({ local: true });
    const panel = picked.firstElementChild!;
    expect([...panel.children].map((e) => e.tagName + (e.id ? `#${e.id}` : ''))).toEqual(['H3', 'DIV#local-fix-row']);
    expect(range).not.toHaveBeenCalled();
  });
});

describe('asking', () => {
  it('an own-key estimate that is key_rejected asks before sending; refusing sends nothing', async () => {
    const page = await open({ ownKey: true, confirm: false, own: (dry) => (dry ? { status: 'key_rejected' } : { status: 'key_rejected' }) });
    await ask(page);
    expect(page.confirmSend).toHaveBeenCalledWith('見積もり: あなたの OpenAI: 鍵が使えない\n\n費用の上限（$0.10）を超えるかもしれません。あなたの OpenAI に送りますか？');
    expect(page.ownCalls).toEqual([true]);
    expect(page.range.mock.calls.filter(([r]) => !(r as { dry_run?: boolean }).dry_run)).toEqual([]);
  });

  it('an upper AI answering from the cache asks nothing even over the limit', async () => {
    const page = await open({
      limit: 0.0001,
      service: (r) =>
        r.dry_run
          ? { zel: null, claude: { status: 'would_ask', cached: true, cost_max_usd: 1 } }
          : { zel: null, claude: { status: 'ok', reading: 'もみじ', source: 'cache', input_tokens: 0, output_tokens: 0, cost_usd: 0 } },
    });
    await ask(page);
    expect(page.confirmSend).not.toHaveBeenCalled();
    expect(page.slots.costRecords).toEqual([]);
    expect(page.picked.querySelector('.candidates label')?.textContent).toBe(' 上位の AI: もみじ（キャッシュ・費用 0）');
    expect(page.messages.at(-1)).toBe('聞きました');
  });

  it('Zel and the upper AI: choices, the upper AI record with its estimate and one Zel question', async () => {
    const page = await open();
    await ask(page);
    const radios = [...page.picked.querySelectorAll<HTMLInputElement>('input[name="range-reading"]')];
    expect(radios.map((r) => [r.value, r.dataset['who'], r.checked])).toEqual([
      ['こうよう', 'Zel', true],
      ['もみじ', '上位の AI', false],
    ]);
    expect(page.picked.querySelector('.candidates')?.textContent).toBe(' Zel: こうよう（確率 0.80・自信が無い） 上位の AI: もみじ（入力 420・出力 11 トークン・$0.0003）');
    expect(box(page.picked, 'range-reading').value).toBe('こうよう');
    radios[1]!.checked = true;
    radios[1]!.dispatchEvent(new Event('change'));
    expect(box(page.picked, 'range-reading').value).toBe('もみじ');
    expect(page.slots.costRecords).toHaveLength(1);
    expect(page.slots.costRecords[0]).toMatchObject({
      kind: 'range',
      mode: 'careful',
      claude_calls: 1,
      input_tokens: 420,
      output_tokens: 11,
      usd: 0.0003,
      estimate_usd: 0.0003,
      estimate_max_usd: 0.0005,
      zel_questions: 1,
    });
    expect(page.messages.at(-1)).toBe('聞きました・上位の AI 入力 420・出力 11 トークン（$0.0003）');
  });

  it.each<[string, OwnRangeAnswer, string, number]>([
    ['ok', { status: 'ok', input_tokens: 150, cache_write_tokens: 0, cache_read_tokens: 50, output_tokens: 9, cost_usd: 0.00003, reading: 'もみじ' }, '', 1],
    ['unusable', { status: 'error', kind: 'incomplete', input_tokens: 150, cache_write_tokens: 0, cache_read_tokens: 50, output_tokens: 1024, cost_usd: 0.0005 }, 'あなたの OpenAI: 答えが得られなかった（incomplete）', 1],
    ['key_rejected', { status: 'key_rejected' }, 'あなたの OpenAI: 鍵が使えない（期限切れ・止められた・残高が無いなど）', 0],
    ['rate_limited', { status: 'rate_limited' }, 'あなたの OpenAI: 利用の上限に当たった（少し待ってから）', 0],
  ])('own key %s: its note and cost record, carrying the own estimate', async (_, answer, note, records) => {
    const page = await open({
      ownKey: true,
      own: (dry) => (dry ? { status: 'would_ask', input_tokens: 200, cost_expected_usd: 0.00002, cost_max_usd: 0.0005 } : answer),
    });
    await ask(page);
    expect(page.confirmSend).not.toHaveBeenCalled();
    expect(page.picked.querySelector('#range-results .hint')?.textContent).toBe(note);
    expect(page.slots.costRecords).toHaveLength(records);
    if (records === 0) return;
    const spent = answer as { input_tokens: number; cache_read_tokens: number; output_tokens: number; cost_usd: number };
    expect(page.slots.costRecords[0]).toMatchObject({
      mode: 'careful/openai',
      claude_calls: 1,
      input_tokens: spent.input_tokens + spent.cache_read_tokens,
      cache_read_tokens: spent.cache_read_tokens,
      output_tokens: spent.output_tokens,
      usd: spent.cost_usd,
      estimate_usd: 0.00002,
      estimate_max_usd: 0.0005,
      zel_questions: 0,
    });
    expect(page.messages.at(-1)).toMatch(/^聞きました・OpenAI 入力 200・出力 [\d,]+ トークン（\$0\.\d{4}）$/);
  });

  it('a failed service question still records what the own key was paid for, then shows the error', async () => {
    const page = await open({
      ownKey: true,
      service: (r) => {
        if (r.dry_run) return serviceDry(r);
        throw new Error('つながりません: reset');
      },
      own: (dry) =>
        dry
          ? { status: 'would_ask', input_tokens: 200, cost_expected_usd: 0.00002, cost_max_usd: 0.0005 }
          : { status: 'ok', input_tokens: 200, cache_write_tokens: 0, cache_read_tokens: 0, output_tokens: 9, cost_usd: 0.00003, reading: 'もみじ' },
    });
    await ask(page);
    expect(page.slots.costRecords).toHaveLength(1);
    expect(page.messages.at(-1)).toBe('つながりません: reset');
  });

  it('a refused key of the service shows the upper-AI key warning', async () => {
    const page = await open({ service: (r) => (r.dry_run ? serviceDry(r) : { zel: null, claude: { status: 'key_rejected' } }) });
    await ask(page);
    expect(page.alerts).toEqual([['escalation auth']]);
  });
});

describe('learning', () => {
  it.each([
    ['katakana', 'モミジ'],
    ['empty', ''],
    ['33 letters', 'あ'.repeat(33)],
  ])('a typed reading in %s is refused', async (_, typed) => {
    const page = await open();
    box(page.picked, 'range-own').value = typed;
    $(page.picked, 'range-own-learn')!.click();
    await flush();
    expect(page.messages.at(-1)).toBe('読みはひらがな（32 字まで）で入れてください');
    expect(page.applyDictChange).not.toHaveBeenCalled();
  });

  it('a typed reading is learnt into the target with how "range"', async () => {
    const page = await open();
    box(page.picked, 'range-own').value = ' もみじ ';
    $(page.picked, 'range-own-learn')!.click();
    await flush();
    expect(page.applyDictChange).toHaveBeenCalledWith(expect.any(Array), begin, end, 'range');
    expect(page.state.dicts[0]!.entries).toEqual([{ surface: '紅葉', fixed: 'もみじ' }]);
    expect(page.state.enabled).toEqual(['mine']);
    expect(page.messages.at(-1)).toBe('覚えました（紅葉 → もみじ。マイ辞書。どの原稿でも AI に問わずにこの読みにします）');
  });

  it('a cancelled choice learns nothing', async () => {
    const page = await open({ entry: () => null });
    box(page.picked, 'range-own').value = 'もみじ';
    $(page.picked, 'range-own-learn')!.click();
    await flush();
    expect(page.messages.at(-1)).toBe('覚えるのをやめました');
    expect(page.applyDictChange).not.toHaveBeenCalled();
  });

  it('the chosen answer is learnt from the field', async () => {
    const page = await open();
    await ask(page);
    $(page.picked, 'range-learn')!.click();
    await flush();
    expect(page.state.dicts[0]!.entries).toEqual([{ surface: '紅葉', fixed: 'こうよう' }]);
  });

  const tenReadings = [...'あいうえおかきくけこ'];
  it.each([
    [1, null],
    [10, tenReadings.slice(0, 8)],
  ])('Zel with %i candidates: the candidates button and what it learns', async (n, learnt) => {
    const candidates = tenReadings.slice(0, n);
    const page = await open({
      service: (r) =>
        r.dry_run ? serviceDry(r) : { zel: { status: 'ok', reading: 'あ', probabilities: { あ: 1 }, margin: 1, source: 'zel', candidates }, claude: null },
    });
    await ask(page);
    const button = $(page.picked, 'range-learn-candidates');
    expect(button === null).toBe(learnt === null);
    if (!button) return;
    expect(button.textContent).toBe('候補として覚える');
    button.click();
    await flush();
    expect(page.state.dicts[0]!.entries).toEqual([{ surface: '紅葉', candidates: learnt }]);
    expect(page.applyDictChange).toHaveBeenCalledWith(expect.any(Array), begin, end, 'range');
    expect(page.messages.at(-1)).toBe('候補として覚えました（紅葉。いまの読み もみじ。原稿ごとに Zel が選びます）');
  });
});
