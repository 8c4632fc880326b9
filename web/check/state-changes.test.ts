// A reading put in or taken out at one span of a checked novel changes the decisions and the
// plain words as if both were made again from the whole result; an opened novel's record is
// taken the same whether its words were drawn ahead in slices or at once.
import { describe, expect, it } from 'vitest';
import type { AnalysisToken, ReadingDecision, Span } from '../core/check/check-types';
import { checkedWordsInSlices, hasKanji, plainWords, viewItems } from '../core/check/reading-html';
import { newCheckState, type CheckState } from './state';
import { setSpanReading, takeCheckRecord, type CheckRecord } from './state-changes';

const length = 1_000_000;
const line = '吾輩は猫である。名前はまだ無い。どこで生れたか頓と見当がつかぬ。\n';
const text = line.repeat(Math.ceil(length / line.length)).slice(0, length);

function decision(begin: number, end: number, reading: string): ReadingDecision {
  return {
    site_id: `s${begin}`, entry_id: 'e', surface: text.slice(begin, end), begin, end, reading, source: 'zel',
    confidence: null, probabilities: null, tokenizer_reading: reading, changed_from_tokenizer: false, latency_ms: null,
  };
}

/** Tokens of one or two units; every third kanji token decided, every 50th decision over two tokens. */
function checkedState(): CheckState {
  const tokens: AnalysisToken[] = [];
  for (let at = 0; at < text.length; ) {
    const end = Math.min(text.length, at + 1 + (tokens.length % 2));
    const surface = text.slice(at, end);
    tokens.push({ index: tokens.length, surface, begin: at, end, reading: 'よみ', reading_raw: 'ヨミ', pos: [], dictionary_form: surface, is_oov: false });
    at = end;
  }
  const decisions: ReadingDecision[] = [];
  for (let k = 0; k < tokens.length; k += 3) {
    const t = tokens[k]!;
    if (!hasKanji(t.surface)) continue;
    const end = decisions.length % 50 === 0 ? (tokens[k + 1]?.end ?? t.end) : t.end;
    decisions.push(decision(t.begin, end, 'よみ'));
  }
  const state = newCheckState();
  state.checked = { chunks: [], decisions, sites: [], tokens, degraded: false, warnings: [] };
  state.words = plainWords(tokens, decisions);
  return state;
}

/** The decisions and words made again whole: the span's decisions out, the new one in, sorted. */
function remade(state: CheckState, span: Span, put: ReadingDecision | null) {
  const decisions = state.checked!.decisions.filter((d) => !(d.begin < span.end && span.begin < d.end));
  if (put) decisions.push(put);
  decisions.sort((a, b) => a.begin - b.begin);
  return { decisions, words: plainWords(state.checked!.tokens, decisions) };
}

describe('setSpanReading on a novel', () => {
  const state = checkedState();
  const decided = (at: number) => state.checked!.decisions.find((d) => d.begin >= at)!;
  it.each<[string, () => [Span, ReadingDecision | null]]>([
    ['a decided word gets another reading', () => [decided(length * 0.1), { ...decided(length * 0.1), reading: 'べつ' }]],
    ['a decided word loses its decision', () => [decided(length * 0.5), null]],
    ['a reading over two decided words and the plain word between them', () => {
      const a = decided(length * 0.9);
      const b = decided(a.end + 1);
      return [{ begin: a.begin, end: b.end }, decision(a.begin, b.end, 'ながい')];
    }],
    ['a span inside a two-token decision takes it out whole', () => {
      const d = state.checked!.decisions.find((x) => x.end - x.begin > 1 && x.begin > length * 0.3)!;
      return [{ begin: d.begin, end: d.begin + 1 }, decision(d.begin, d.begin + 1, 'いち')];
    }],
    ['a reading at the very start', () => [{ begin: 0, end: 2 }, decision(0, 2, 'わがはい')]],
    ['a reading at the very end', () => [{ begin: length - 1, end: length }, null]],
  ])('%s', (_name, change) => {
    const [span, put] = change();
    const expected = remade(state, span, put);
    setSpanReading(state, span, put?.reading ?? null, put);
    expect(state.checked!.decisions).toEqual(expected.decisions);
    expect(state.words).toEqual(expected.words);
  });
});

describe('setSpanReading on short lists', () => {
  /** 今日は晴天なり。明日 as tokens of one unit each. */
  const short = '今日は晴天なり。明日';
  const tokens: AnalysisToken[] = [...short].map((surface, at) => ({
    index: at, surface, begin: at, end: at + 1, reading: 'よ', reading_raw: '', pos: [], dictionary_form: surface, is_oov: false,
  }));
  const d = (begin: number, end: number) => ({ ...decision(begin, end, 'よみ'), surface: short.slice(begin, end) });

  it.each<[string, ReadingDecision[], Span, ReadingDecision | null]>([
    ['decisions out of begin order', [d(8, 10), d(0, 2), d(3, 5)], { begin: 3, end: 4 }, d(3, 4)],
    ['a long decision keeps the span\'s decisions apart in the list', [d(0, 8), d(1, 2), d(8, 9)], { begin: 7, end: 9 }, d(7, 9)],
    ['a reading at the begin of two decisions goes after them', [d(3, 4), d(3, 5), d(8, 9)], { begin: 0, end: 1 }, d(3, 3)],
  ])('%s', (_name, decisions, span, put) => {
    const state = newCheckState();
    state.checked = { chunks: [], decisions, sites: [], tokens, degraded: false, warnings: [] };
    state.words = plainWords(tokens, decisions);
    const expected = remade(state, span, put);
    setSpanReading(state, span, put?.reading ?? null, put);
    expect(state.checked.decisions).toEqual(expected.decisions);
    expect(state.words).toEqual(expected.words);
  });
});

describe('takeCheckRecord of a novel', () => {
  const { checked } = checkedState();
  const record: CheckRecord = {
    fixes: [{ begin: 3, end: 4, reading: 'ねこ' }],
    pinned: [],
    checked: { decisions: checked!.decisions, sites: [], tokens: checked!.tokens, degraded: false, warnings: [] },
    second_entries: [],
  };
  /** A clock whose every slice is used up at once; counts the pauses. */
  const dueClock = () => {
    const clock = { pauses: 0, due: () => true, pause: async () => void clock.pauses++ };
    return clock;
  };

  it('with the words drawn ahead in slices, holds what it holds when it draws them at once', async () => {
    const clock = dueClock();
    const words = await checkedWordsInSlices(record.checked, clock);
    expect(clock.pauses).toBeGreaterThan(100);
    const atOnce = newCheckState();
    takeCheckRecord(atOnce, record);
    const sliced = newCheckState();
    takeCheckRecord(sliced, record, words);
    expect(sliced).toEqual(atOnce);
    expect(sliced.words.length).toBeGreaterThan(100_000);
    // The view's items were built with them: the view takes those, the same as built anew.
    const items = viewItems(sliced.checked!.decisions, sliced.words);
    expect(viewItems(sliced.checked!.decisions, sliced.words)).toBe(items);
    expect(items).toEqual(viewItems(atOnce.checked!.decisions.slice(), atOnce.words.slice()));
  });

  it('a record without a check result has no words', async () => {
    const state = newCheckState();
    takeCheckRecord(state, { ...record, checked: null }, await checkedWordsInSlices(null, dueClock()));
    expect([state.checked, state.words, state.fixes]).toEqual([null, [], record.fixes]);
  });
});
