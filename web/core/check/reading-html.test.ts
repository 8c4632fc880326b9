// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AnalysisToken, NormalizeResponse, ReadingDecision, ReadingFix } from './check-types';
import {
  candidateEntry,
  decidedReadings,
  entryLabel,
  fixedTitle,
  isBuiltinEntry,
  isOov,
  plainWords,
  blockSpans,
  readingHtml,
  spanIndex,
  viewBlocks,
  viewItems,
} from './reading-html';
import { normalizeAnswer } from '../../../tests/peers/readings.mjs';

function decision(begin: number, end: number, reading: string, extra: Partial<ReadingDecision> = {}): ReadingDecision {
  return {
    site_id: `s${begin}`,
    entry_id: 'h_x',
    surface: '',
    begin,
    end,
    reading,
    source: 'zel',
    confidence: null,
    probabilities: null,
    tokenizer_reading: reading,
    changed_from_tokenizer: false,
    latency_ms: null,
    ...extra,
  };
}

function token(text: string, begin: number, end: number, reading: string): AnalysisToken {
  return { index: 0, surface: text.slice(begin, end), begin, end, reading, reading_raw: '', pos: [], dictionary_form: '', is_oov: false };
}

/** The view built from the markup, as the page's document holds it. */
function view(html: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = html;
  return div;
}

/** The view's text: ruby text left out, every line break one line feed. */
function viewText(root: HTMLElement): string {
  const copy = root.cloneNode(true) as HTMLElement;
  for (const rt of copy.querySelectorAll('rt')) rt.remove();
  for (const br of copy.querySelectorAll('br')) br.replaceWith('\n');
  return copy.textContent ?? '';
}

describe('isOov', () => {
  it.each([
    ['漢字', '', true],
    ['漢字', 'かんじ', false],
    ['ABC', '', true],
    ['ＡＢＣ', 'えーびーしー', false],
    ['ＡＢＣ', 'エービーシー', false],
    ['Web', 'web', true],
    ['かな', '', false],
    ['。', '', false],
    ['々', '', true],
  ])('%s read %j is out of vocabulary: %s', (surface, reading, oov) => {
    expect(isOov({ surface, reading })).toBe(oov);
  });
});

describe('isBuiltinEntry', () => {
  it.each([
    ['h_今日', true],
    ['local', true],
    ['u_0', false],
    ['a_3', false],
    ['c_1', false],
    ['o_2', false],
    ['proofread', false],
    ['proofreading', true],
    ['', true],
  ])('%j is the service\'s own: %s', (id, builtin) => {
    expect(isBuiltinEntry(id)).toBe(builtin);
  });
});

describe('candidateEntry and entryLabel', () => {
  const nine = ['あ', 'い', 'う', 'え', 'お', 'か', 'き', 'く', 'け'];
  it.each([
    ['keeps readings in order without repeats', ['きょう', 'こんにち', 'きょう'], undefined, ['きょう', 'こんにち']],
    ['drops what is not a reading', ['きょう', 'キョウ', 'kyou', '', 'こんにち'], undefined, ['きょう', 'こんにち']],
    ['answers nothing with one reading left', ['きょう', 'キョウ'], undefined, null],
    ['keeps the first eight', nine, undefined, nine.slice(0, 8)],
    ['puts the current ninth in the eighth place', nine, 'け', [...nine.slice(0, 7), 'け']],
    ['leaves a current reading among the eight where it is', nine, 'い', nine.slice(0, 8)],
    ['ignores a current reading that is not kept', nine, 'こ', nine.slice(0, 8)],
  ])('%s', (_, readings, current, expected) => {
    const entry = candidateEntry('今日', readings, current);
    expect(entry).toEqual(expected === null ? null : { surface: '今日', candidates: expected });
  });

  it.each([
    [{ surface: '今日', candidates: ['きょう', 'こんにち'] }, '候補 きょう・こんにち'],
    [{ surface: '今日', fixed: 'きょう' }, '固定の読み きょう'],
  ])('labels %j', (entry, label) => {
    expect(entryLabel(entry)).toBe(label);
  });
});

describe('plainWords', () => {
  const text = '今日は東京ＡＢＣで、かなと漢字';
  const tokens = [
    token(text, 0, 2, 'きょう'),
    token(text, 2, 3, 'は'),
    token(text, 3, 5, 'とうきょう'),
    token(text, 5, 8, ''),
    token(text, 8, 9, 'で'),
    token(text, 10, 12, 'かな'),
    token(text, 13, 15, ''),
  ];
  it.each([
    ['no decisions: kanji and out-of-vocabulary tokens', [], ['今日', '東京', 'ＡＢＣ', '漢字']],
    ['a decision hides the tokens it overlaps', [decision(1, 4, 'x')], ['ＡＢＣ', '漢字']],
    ['touching is not overlapping', [decision(2, 3, 'x'), decision(12, 13, 'x')], ['今日', '東京', 'ＡＢＣ', '漢字']],
    ['decisions in any order', [decision(13, 15, 'x'), decision(0, 2, 'x')], ['東京', 'ＡＢＣ']],
    ['a long decision covers several', [decision(0, 15, 'x')], []],
  ])('%s', (_, decisions, surfaces) => {
    expect(plainWords(tokens, decisions).map((t) => t.surface)).toEqual(surfaces);
  });
});

describe('viewItems', () => {
  // The order the view draws in: by begin, then names, decisions, words, then by index.
  const rank = { name: 0, site: 1, word: 2 } as const;
  const reference = (lists: readonly (readonly { begin: number; end: number }[])[]) =>
    (['name', 'site', 'word'] as const)
      .flatMap((kind, k) => (lists[k] ?? []).map((s, index) => ({ kind, index, begin: s.begin, end: s.end })))
      .sort((a, b) => a.begin - b.begin || rank[a.kind] - rank[b.kind] || a.index - b.index);
  const at = (...begins: number[]) => begins.map((begin) => ({ begin, end: begin + 2 }));
  it.each([
    ['empty lists', [[], [], []]],
    ['equal begins across the lists', [at(0, 4), at(0, 3, 4), at(0, 1, 3, 4, 9)]],
    ['equal begins inside one list keep their order', [[], [{ begin: 2, end: 5 }, { begin: 2, end: 3 }], at(2, 2, 6)]],
    ['a list out of order is sorted', [at(5), at(8, 1, 3), at(2, 0)]],
    ['only words', [[], [], at(0, 2, 4, 6)]],
  ])('%s', (_, lists) => {
    expect(viewItems(lists[1]!, lists[2]!, lists[0]!)).toEqual(reference(lists));
  });
});

describe('decidedReadings', () => {
  it('keeps the decisions no fix overlaps and adds every fix, by begin', () => {
    const decisions = [decision(0, 2, 'きょう'), decision(4, 6, 'あした'), decision(8, 10, 'にんき')];
    const fixes: ReadingFix[] = [
      { begin: 5, end: 7, reading: 'あす' },
      { begin: 2, end: 4, reading: 'の', from: 'ruby' },
    ];
    expect(decidedReadings(decisions, fixes)).toEqual([
      { begin: 0, end: 2, reading: 'きょう' },
      { begin: 2, end: 4, reading: 'の', from: 'ruby' },
      { begin: 5, end: 7, reading: 'あす' },
      { begin: 8, end: 10, reading: 'にんき' },
    ]);
  });
});

describe('spanIndex', () => {
  const spans = [
    { begin: 10, end: 12 },
    { begin: 0, end: 30 },
    { begin: 4, end: 6 },
    { begin: 4, end: 6 },
  ];
  const index = spanIndex(spans);
  it.each([
    [{ begin: 30, end: 31 }, false, false, []],
    [{ begin: 29, end: 30 }, true, true, []],
    [{ begin: 4, end: 6 }, true, true, [2, 3]],
    [{ begin: 10, end: 12 }, true, true, [0]],
    [{ begin: 31, end: 40 }, false, false, []],
  ])('%j overlaps %s, is held %s, equals %j', (span, overlaps, held, exactly) => {
    expect([index.overlaps(span), index.holds(span), index.exactly(span)]).toEqual([overlaps, held, exactly]);
  });
});

describe('readingHtml', () => {
  it('draws the first of two decisions with the same begin and no word under it', () => {
    const text = '今日は';
    const root = view(
      readingHtml(text, [decision(0, 2, 'きょう'), decision(0, 1, 'いま')], [token(text, 0, 2, 'こんにち')]),
    );
    expect([...root.querySelectorAll('[data-i]')].map((e) => e.getAttribute('data-i'))).toEqual(['0']);
    expect(root.querySelectorAll('[data-w]')).toHaveLength(0);
    expect(root.querySelector('rt')?.textContent).toBe('きょう');
  });

  it.each([
    ['full-width Latin only', 'ＡＩです', 0, 2, true],
    ['half-width Latin only', 'Webです', 0, 3, true],
    ['Latin and kanji', 'Ｘ線です', 0, 2, false],
  ])('a decision on %s is drawn without ruby: %s', (_, text, begin, end, latin) => {
    const site = view(readingHtml(text, [decision(begin, end, 'よみ')], [])).querySelector('[data-i]')!;
    expect(site.classList.contains('latin')).toBe(latin);
    expect(site.querySelector('ruby') === null).toBe(latin);
    expect(site.getAttribute('title')).toBe(latin ? 'よみ' : null);
  });

  it.each([
    ['zel', null, 'h_x', 'site src-zel'],
    ['zel', { a: 0.69, b: 0.31 }, 'h_x', 'site src-zel unsure'],
    ['cache', { a: 0.5, b: 0.5 }, 'h_x', 'site src-cache'],
    ['escalated', null, 'h_x', 'site src-claude'],
    ['openai', null, 'h_x', 'site src-openai'],
    ['compound', null, 'h_x', 'site src-rule'],
    ['rule', null, 'local', 'site src-local'],
    ['fallback_error', null, 'h_x', 'site src-tokenizer'],
    ['user_fixed', null, 'u_0', 'site src-override dict-fixed'],
  ])('a %s decision with %j (entry %s) has the classes %s', (source, probabilities, entryId, classes) => {
    const site = view(readingHtml('今日', [decision(0, 2, 'きょう', { source, probabilities, entry_id: entryId })], [])).querySelector(
      '[data-i]',
    )!;
    expect(site.className).toBe(classes);
    expect(site.getAttribute('title')).toBe(source === 'user_fixed' ? fixedTitle : null);
  });

  it('shows markup in readings, words and the text as text', () => {
    const text = '<b>今日</b> & "東京"';
    const html = readingHtml(text, [decision(3, 5, '<img src=x onerror=alert(1)>')], [token(text, 14, 16, "とう'<i>")]);
    const root = view(html);
    expect(root.querySelectorAll('b, i, img')).toHaveLength(0);
    expect(root.querySelector('[data-i] rt')?.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(root.querySelector('[data-w] rt')?.textContent).toBe("とう'<i>");
    expect(viewText(root)).toBe(text);
  });

  it('writes a plain word with ruby per kanji run and an unknown word bare', () => {
    const text = '書き込み、獰悪';
    const words = [token(text, 0, 4, 'かきこみ'), token(text, 5, 7, '')];
    const root = view(readingHtml(text, [], words));
    const [known, unknown] = root.querySelectorAll('[data-w]');
    expect([...known!.querySelectorAll('ruby')].map((r) => r.textContent)).toEqual(['書か', '込こ']);
    expect(known!.className).toBe('word');
    expect(unknown!.className).toBe('word oov');
    expect(unknown!.querySelector('ruby')).toBeNull();
  });

  it('draws speaker names before decisions at the same place', () => {
    const text = 'めたん：今日';
    const root = view(readingHtml(text, [decision(4, 6, 'きょう')], [], [{ begin: 0, end: 4, who: 1 }]));
    const name = root.querySelector('.speaker-name')!;
    expect([name.textContent, name.getAttribute('data-who')]).toEqual(['めたん：', '1']);
    expect(root.querySelector('[data-i]')).not.toBeNull();
  });

  it('cuts the view into one block per line, each ending with its line break', () => {
    const text = '今日は\n\n雨\n';
    const root = view(readingHtml(text, [decision(0, 2, 'きょう')], []));
    const blocks = [...root.children];
    expect(blocks.map((b) => b.getAttribute('data-at'))).toEqual(['0', '4', '5']);
    expect(blocks.map((b) => b.querySelectorAll('br').length)).toEqual([1, 1, 1]);
    expect(viewText(root)).toBe(text);
  });

  it('keeps a decision that holds a line feed in one block', () => {
    const text = 'あ今\n日い\nう';
    const root = view(readingHtml(text, [decision(1, 4, 'きょう')], []));
    expect([...root.children].map((b) => b.getAttribute('data-at'))).toEqual(['0', '6']);
    expect(viewText(root)).toBe(text);
  });

  it('draws a corpus text checked by the stand-in so that its text is the editor text', () => {
    const corpus = readFileSync(join(import.meta.dirname, '..', '..', '..', '..', 'shared', 'corpus', 'wagahaiwa_nekodearu.utf8.txt'), 'utf8');
    const text = corpus.slice(0, 6000) + '\n昨日の紅葉、大事なＡＩとWeb、<b>&amp;</b>\n𠮷野家の今日';
    const answer = normalizeAnswer({ text, options: { mode: 'standard', outputs: ['tokens'] } }) as unknown as NormalizeResponse;
    const decisions = answer.decisions;
    const words = plainWords(answer.outputs.tokens!, decisions);
    const root = view(readingHtml(text, decisions, words));
    expect(viewText(root)).toBe(text);
    expect(root.querySelectorAll('[data-i]')).toHaveLength(decisions.length);
    expect(root.querySelectorAll('[data-w]')).toHaveLength(words.length);
    for (const block of root.children) {
      const at = Number(block.getAttribute('data-at'));
      expect(text.slice(0, at).endsWith('\n') || at === 0).toBe(true);
    }
  });

  it('draws any part of the blocks again exactly as the whole', () => {
    const text = '今日は雨。\n明日は\n\n人気の市場。\n';
    const decisions = [decision(0, 2, 'きょう'), decision(6, 8, 'あした'), decision(11, 13, 'にんき')];
    const words = [token(text, 3, 4, 'あめ'), token(text, 14, 16, 'いちば')];
    const source = { text, decisions, words, names: [], items: viewItems(decisions, words) };
    const whole = viewBlocks(source);
    for (const block of whole) expect(viewBlocks(source, block.begin, block.end)).toEqual([block]);
  });

  it.each([
    ['paragraphs and an empty line', '今日は雨。\n明日は\n\n人気の市場。\n', [[0, 2], [6, 8], [11, 13]]],
    ['no final line feed', '今日は雨。\n明日', [[6, 8]]],
    ['a decision over a line feed', '今日\n明日\n雨', [[1, 4]]],
    ['a decision at the very end', '雨\n今日', [[2, 4]]],
    ['only line feeds', '\n\n', []],
    ['nothing', '', []],
  ])('outlines the blocks without markup as the markup has them: %s', (_, text, spans) => {
    const decisions = (spans as number[][]).map(([b, e]) => decision(b!, e!, 'よみ'));
    const source = { text: text as string, decisions, words: [], names: [], items: viewItems(decisions, []) };
    expect(blockSpans(source)).toEqual(viewBlocks(source).map(({ begin, end }) => ({ begin, end })));
  });
});
