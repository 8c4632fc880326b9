import { describe, expect, it } from 'vitest';
import type { AnalysisToken, CheckResult, CurrentReading, ReadingDecision } from '../check/check-types';
import { currentReading } from './current-reading';

const decision = (begin: number, end: number, reading: string, source: string, entry_id = 'e1'): ReadingDecision => ({
  begin,
  end,
  site_id: `s${begin}`,
  entry_id,
  surface: '',
  reading,
  source,
  confidence: null,
  probabilities: null,
  tokenizer_reading: '',
  changed_from_tokenizer: false,
  latency_ms: null,
});

const token = (index: number, begin: number, end: number, reading: string): AnalysisToken => ({
  index,
  begin,
  end,
  surface: '',
  reading,
  reading_raw: '',
  pos: ['名詞', '普通名詞', '*', '*'],
  dictionary_form: '',
  is_oov: false,
});

// 今日は東京都へ: 今日 [0,2) は [2,3) 東京 [3,5) 都 [5,6) へ [6,7)
const tokens = [token(0, 0, 2, 'きょう'), token(1, 2, 3, 'は'), token(2, 3, 5, 'とうきょう'), token(3, 5, 6, 'と'), token(4, 6, 7, 'へ')];

const result = (decisions: ReadingDecision[]): Pick<CheckResult, 'decisions' | 'tokens'> => ({ decisions, tokens });

describe('currentReading', () => {
  it.each<[string, Pick<CheckResult, 'decisions' | 'tokens'> | null, number, number, CurrentReading]>([
    ['no check result', null, 0, 2, { reading: '', source: '' }],
    ['a Zel decision of exactly the span', result([decision(0, 2, 'こんにち', 'zel')]), 0, 2, { reading: 'こんにち', source: 'zel' }],
    ['an escalated decision shows as claude', result([decision(0, 2, 'こんにち', 'escalated')]), 0, 2, { reading: 'こんにち', source: 'claude' }],
    ['a user dictionary entry is "dict"', result([decision(0, 2, 'きょう', 'rule', 'u_mine_1')]), 0, 2, { reading: 'きょう', source: 'dict' }],
    ['a "user_fixed" decision is "dict"', result([decision(0, 2, 'きょう', 'user_fixed')]), 0, 2, { reading: 'きょう', source: 'dict' }],
    ['a user fix is "override"', result([decision(0, 2, 'きょう', 'override')]), 0, 2, { reading: 'きょう', source: 'override' }],
    ['a local rule is "local"', result([decision(0, 2, 'きょう', 'rule', 'local')]), 0, 2, { reading: 'きょう', source: 'local' }],
    ['a decision over part of the span does not count; tokens tile it', result([decision(3, 5, 'ひがし', 'zel')]), 3, 6,
      { reading: 'とうきょうと', source: 'tokenizer' }],
    ['one token', result([]), 2, 3, { reading: 'は', source: 'tokenizer' }],
    ['a span cutting a token is not tiled', result([]), 1, 3, { reading: '', source: '' }],
    ['a span ending inside a token is not tiled', result([]), 3, 4, { reading: '', source: '' }],
    ['a span past the last token is not tiled', result([]), 6, 8, { reading: '', source: '' }],
    ['an empty span', result([]), 2, 2, { reading: '', source: '' }],
  ])('%s', (_, checked, begin, end, reading) => {
    expect(currentReading(checked, begin, end)).toEqual(reading);
  });

  it('tiles tokens that are not sorted and leaves a gap untiled', () => {
    const shuffled = { decisions: [], tokens: [tokens[3]!, tokens[2]!] };
    expect(currentReading(shuffled, 3, 6)).toEqual({ reading: 'とうきょうと', source: 'tokenizer' });
    const gap = { decisions: [], tokens: [tokens[0]!, tokens[2]!] };
    expect(currentReading(gap, 0, 5)).toEqual({ reading: '', source: '' });
  });
});
