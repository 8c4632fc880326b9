// The message at the end of a check: counts and the note parts in their order.
import { describe, expect, it } from 'vitest';
import { checkedMessage, type CheckNotes } from './check-message';
import type { ReadingDecision } from './check-types';

const decision = (source: string, probabilities: Record<string, number> | null = null): ReadingDecision => ({
  site_id: 's',
  entry_id: 'e',
  surface: '今日',
  begin: 0,
  end: 2,
  reading: 'きょう',
  source,
  confidence: null,
  probabilities,
  tokenizer_reading: 'きょう',
  changed_from_tokenizer: false,
  latency_ms: null,
});

const sure = decision('zel', { きょう: 0.9, こんにち: 0.1 });
const unsure = decision('zel', { きょう: 0.6, こんにち: 0.4 });
const quiet: CheckNotes = { cost: '', ownAi: '', second: null, dropped: 0, local: [] };
const plain = { decisions: [sure, unsure, decision('cache')], degraded: false, warnings: [] as string[] };

describe('checkedMessage', () => {
  it.each([
    ['nothing to add', plain, quiet, '確かめました（読みを決めた語 3、自信の無い語 1）'],
    ['no decisions at all', { ...plain, decisions: [] }, quiet, '確かめました（読みを決めた語 0、自信の無い語 0）'],
    [
      'degraded with warnings, then the cost and the own-key note',
      { ...plain, degraded: true, warnings: ['a', 'b'] },
      { ...quiet, cost: '・費用 0.01 USD', ownAi: '・あなたの OpenAI で 2 語' },
      '確かめました（読みを決めた語 3、自信の無い語 1・一部は解析器のまま・注意 2 件・費用 0.01 USD・あなたの OpenAI で 2 語）',
    ],
    [
      'the engine not reached',
      plain,
      { ...quiet, second: { engineOk: false, suspects: 0, fast: false } },
      '確かめました（読みを決めた語 3、自信の無い語 1・VOICEVOX と読み合わせられませんでした（VOICEVOX が動いているか確かめてください））',
    ],
    [
      'suspects in fast',
      plain,
      { ...quiet, second: { engineOk: true, suspects: 2, fast: true } },
      '確かめました（読みを決めた語 3、自信の無い語 1・VOICEVOX と読みが違う語 2（fast なので AI には問うていません。橙の点線の語））',
    ],
    [
      'suspects in another mode, then the dropped dictionary words',
      plain,
      { ...quiet, second: { engineOk: true, suspects: 1, fast: false }, dropped: 100 },
      '確かめました（読みを決めた語 3、自信の無い語 1・VOICEVOX と読みが違う語 1（両方の読みを候補にして AI に問いました）・あなたの辞書の 100 語は送れませんでした（1 回 500 語まで。上の辞書が先））',
    ],
    ['the second reader without finds says nothing', plain, { ...quiet, second: { engineOk: true, suspects: 0, fast: false } }, '確かめました（読みを決めた語 3、自信の無い語 1）'],
    [
      'the local parts come last',
      plain,
      { ...quiet, local: ['・候補の語（2 語）は当てていません', '・固定の読みのうち 1 か所'] },
      '確かめました（読みを決めた語 3、自信の無い語 1・候補の語（2 語）は当てていません・固定の読みのうち 1 か所）',
    ],
  ])('%s', (_, result, notes, expected) => {
    expect(checkedMessage(result, notes)).toBe(expected);
  });
});
