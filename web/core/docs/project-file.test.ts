import { describe, expect, it } from 'vitest';
import type { AnalysisToken, CheckResult, ReadingDecision, ReadingSite } from '../check/check-types';
import { baseName, projectChecked, writeProject, type ProjectFile } from './project-file';
import { maxNesting, notJsonMessage, readProject, tooDeepMessage, wrongShapeMessage } from './project-read';
import { projectLimit, projectLimitMessage } from './project-limits';

const text = '吾輩は猫である。名前はまだ無い。\n# 第一章\n太郎「こんにちは」';

const decision: ReadingDecision = {
  begin: 0,
  end: 2,
  site_id: 's1',
  entry_id: 'e1',
  surface: '吾輩',
  reading: 'わがはい',
  source: 'zel',
  confidence: 0.93,
  probabilities: { わがはい: 0.93, われら: 0.07 },
  tokenizer_reading: 'わがはい',
  changed_from_tokenizer: false,
  latency_ms: null,
};
const site: ReadingSite = {
  begin: 0,
  end: 2,
  site_id: 's1',
  entry_id: 'e1',
  surface: '吾輩',
  token_indexes: [0],
  split_across_tokens: false,
  inside_longer_token: false,
  candidates: [{ key: 'a', reading: 'わがはい', description: '', style_key: null }],
  tokenizer_reading: 'わがはい',
  resolution: { reading: 'わがはい', source: 'zel', rule_id: null },
  snippet: null,
};
const token: AnalysisToken = {
  begin: 3,
  end: 4,
  index: 1,
  surface: '猫',
  reading: 'ねこ',
  reading_raw: 'ネコ',
  pos: ['名詞'],
  dictionary_form: '猫',
  is_oov: false,
};

/** A record with something in every part; a new copy each time. */
function fullRecord(): ProjectFile {
  return structuredClone<ProjectFile>({
    version: 2,
    text,
    fixes: [{ begin: 8, end: 10, reading: 'なまえ', from: 'ruby' }],
    pinned: [{ begin: 3, end: 4, reading: 'ねこ' }],
    checked: { decisions: [decision], sites: [site], tokens: [token], degraded: false, warnings: ['w'] },
    mode: 'standard',
    auto_depth: 2,
    dictionary: 'kindai_bungo',
    word_dicts: ['mine', 'd2'],
    second_entries: [{ surface: '無い', candidates: ['ない', 'む'] }],
    domain: '小説',
    proofread: {
      records: [
        {
          begin: 12,
          end: 13,
          surface: '無',
          current: '',
          suggested: 'な',
          kind: '読み違い',
          note: '送り仮名',
          zel: null,
          status: 'open',
          learned: 'mine',
        },
      ],
      done: ['0123abcd'],
    },
    script: {
      on: true,
      cast: [{ name: '太郎', speaker: 3, query: { speedScale: 1.1, pitchScale: -0.15 } }],
      unnamed: 'previous',
      gaps: { same: 0.2, change: 0.5, blank: 1 },
    },
    chapters: {
      read_headings: false,
      gaps: { heading: 1, end: 3 },
      done: [{ key: 'deadbeef', file: '01_第一章.wav', seconds: 12.5 }],
    },
    speaker: 8,
    speed: 1.25,
  });
}

const asFile = (change: (file: Record<string, any>) => void): string => {
  const file = JSON.parse(writeProject(fullRecord())) as Record<string, any>;
  change(file);
  return JSON.stringify(file);
};

describe('readProject', () => {
  it('reads back what was written, every part', () => {
    expect(readProject(writeProject(fullRecord()))).toEqual(fullRecord());
  });

  it('two saves in a row write the same bytes', () => {
    const first = writeProject(fullRecord());
    expect(writeProject(readProject(first))).toBe(first);
  });

  it('fills every absent key of a minimal file', () => {
    expect(readProject('{"version":2,"text":"本文"}')).toEqual({
      version: 2,
      text: '本文',
      fixes: [],
      pinned: [],
      checked: null,
      mode: 'careful',
      auto_depth: 0,
      dictionary: 'modern',
      word_dicts: ['mine'],
      second_entries: [],
      domain: null,
      proofread: { records: [], done: [] },
      script: { on: false, cast: [], unnamed: 'narrator', gaps: { same: 0.15, change: 0.4, blank: 0.8 } },
      chapters: { read_headings: true, gaps: { heading: 1.5, end: 2 }, done: [] },
      speaker: null,
      speed: 1,
    });
  });

  it.each<[string, Record<string, unknown>, number]>([
    ['version 1, auto_candidates true', { version: 1, auto_candidates: true }, 1],
    ['version 1, auto_candidates false', { version: 1, auto_candidates: false }, 0],
    ['version 1, neither key', { version: 1 }, 0],
    ['version 1, auto_depth 2 and auto_candidates true', { version: 1, auto_depth: 2, auto_candidates: true }, 2],
    ['version 1, auto_depth 0 and auto_candidates true', { version: 1, auto_depth: 0, auto_candidates: true }, 0],
    ['version 2, auto_candidates true', { version: 2, auto_candidates: true }, 1],
  ])('%s opens as version 2 with its depth', (_, keys, depth) => {
    const read = readProject(JSON.stringify({ ...keys, text: 'あ' }));
    expect(read.auto_depth).toBe(depth);
    expect(read.version).toBe(2);
    expect(Object.keys(read)).not.toContain('auto_candidates');
  });

  it('says when the file is not JSON', () => {
    expect(() => readProject('{"version":2,')).toThrow(notJsonMessage);
    expect(() => readProject('')).toThrow(notJsonMessage);
  });

  const longName = 'あ'.repeat(17);
  it.each<[string, (file: Record<string, any>) => void]>([
    ['an unknown key at the top', (f) => (f.extra = 1)],
    ['an unknown key in a fix', (f) => (f.fixes[0].note = 'x')],
    ['an unknown key in a pinned reading', (f) => (f.pinned[0].from2 = 'ruby')],
    ['an unknown key in the check record', (f) => (f.checked.meta = {})],
    ['chunks in the check record', (f) => (f.checked.chunks = [])],
    ['an unknown key in a second-reader entry', (f) => (f.second_entries[0].fixed = 'ない')],
    ['an unknown key in the proofreading record', (f) => (f.proofread.extra = [])],
    ['an unknown key in a finding', (f) => (f.proofread.records[0].extra = 1)],
    ['an unknown key in the script', (f) => (f.script.extra = 1)],
    ['an unknown key in a cast entry', (f) => (f.script.cast[0].style = 1)],
    ['an unknown key in a voice query', (f) => (f.script.cast[0].query.pauseScale = 1)],
    ['an unknown key in the script gaps', (f) => (f.script.gaps.other = 1)],
    ['an unknown key in the chapters', (f) => (f.chapters.extra = 1)],
    ['an unknown key in the chapter gaps', (f) => (f.chapters.gaps.start = 1)],
    ['an unknown key in a chapter record', (f) => (f.chapters.done[0].title = 'x')],
    ['a fix past the end of the text', (f) => (f.fixes[0].end = text.length + 1)],
    ['a fix of no length', (f) => (f.fixes[0].end = f.fixes[0].begin)],
    ['a pinned reading past the end', (f) => (f.pinned[0] = { begin: 0, end: text.length + 1, reading: 'あ' })],
    ['a decision past the end', (f) => (f.checked.decisions[0].end = text.length + 1)],
    ['a site of no length', (f) => (f.checked.sites[0].begin = 2)],
    ['a token backwards', (f) => Object.assign(f.checked.tokens[0], { begin: 4, end: 3 })],
    ['a finding past the end', (f) => (f.proofread.records[0].end = text.length + 1)],
    ['a domain of blanks', (f) => (f.domain = ' 　 ')],
    ['a domain of 33 after trimming', (f) => (f.domain = ` ${'a'.repeat(33)} `)],
    ['a finding without zel', (f) => delete f.proofread.records[0].zel],
    ['no version', (f) => delete f.version],
    ['version 3', (f) => (f.version = 3)],
    ['version as text', (f) => (f.version = '2')],
    ['no text', (f) => delete f.text],
    ['a text over 1,000,000 units', (f) => (f.text = 'a'.repeat(1_000_001))],
    ['null mode', (f) => (f.mode = null)],
    ['an unknown mode', (f) => (f.mode = 'slow')],
    ['depth 3', (f) => (f.auto_depth = 3)],
    ['auto_candidates as text', (f) => (f.auto_candidates = 'true')],
    ['51 dictionaries', (f) => (f.word_dicts = Array.from({ length: 51 }, (_, k) => `d${k}`))],
    ['a dictionary id of 33', (f) => (f.word_dicts = ['a'.repeat(33)])],
    ['a fix read in katakana', (f) => (f.fixes[0].reading = 'ナマエ')],
    ['a fix from elsewhere', (f) => (f.fixes[0].from = 'user')],
    ['a fix with a fractional begin', (f) => (f.fixes[0].begin = 8.5)],
    ['a fix beyond safe integers', (f) => (f.pinned[0].begin = 2 ** 53)],
    ['a decision surface of 65', (f) => (f.checked.decisions[0].surface = 'あ'.repeat(65))],
    ['a decision reading of 129', (f) => (f.checked.decisions[0].reading = 'あ'.repeat(129))],
    ['a decision without a source', (f) => delete f.checked.decisions[0].source],
    ['a token without is_oov', (f) => delete f.checked.tokens[0].is_oov],
    ['degraded missing', (f) => delete f.checked.degraded],
    ['a warning that is not text', (f) => (f.checked.warnings = [1])],
    ['a second-reader entry with one candidate', (f) => (f.second_entries[0].candidates = ['ない'])],
    ['a second-reader surface of 17', (f) => (f.second_entries[0].surface = longName)],
    ['501 second-reader entries', (f) => (f.second_entries = Array(501).fill(f.second_entries[0]))],
    ['2001 findings', (f) => (f.proofread.records = Array(2001).fill(f.proofread.records[0]))],
    ['an unknown finding kind', (f) => (f.proofread.records[0].kind = '誤字')],
    ['a finding status of null', (f) => (f.proofread.records[0].status = null)],
    ['a learned of null', (f) => (f.proofread.records[0].learned = null)],
    ['a done key in capitals', (f) => (f.proofread.done = ['0123ABCD'])],
    ['a script without on', (f) => delete f.script.on],
    ['a script without cast', (f) => delete f.script.cast],
    ['65 cast entries', (f) => (f.script.cast = Array(65).fill(f.script.cast[0]))],
    ['a cast name of 17 characters', (f) => (f.script.cast[0].name = longName)],
    ['an empty cast name', (f) => (f.script.cast[0].name = '')],
    ['a cast name with a bracket', (f) => (f.script.cast[0].name = '太郎「')],
    ['a cast name with a blank', (f) => (f.script.cast[0].name = '太　郎')],
    ['a cast name with a backslash', (f) => (f.script.cast[0].name = 'a\\b')],
    ['a cast entry without speaker', (f) => delete f.script.cast[0].speaker],
    ['a pitch out of range', (f) => (f.script.cast[0].query.pitchScale = 0.2)],
    ['a gap of 6', (f) => (f.script.gaps.blank = 6)],
    ['script gaps missing one', (f) => delete f.script.gaps.same],
    ['1001 chapter records', (f) => (f.chapters.done = Array(1001).fill(f.chapters.done[0]))],
    ['a chapter file of one digit', (f) => (f.chapters.done[0].file = '1_a.wav')],
    ['a chapter file with a slash', (f) => (f.chapters.done[0].file = '01_a/b.wav')],
    ['a chapter file of 129', (f) => (f.chapters.done[0].file = `01_${'a'.repeat(122)}.wav`)],
    ['negative chapter seconds', (f) => (f.chapters.done[0].seconds = -1)],
    ['a chapter gap of 11', (f) => (f.chapters.gaps.end = 11)],
    ['a negative speaker', (f) => (f.speaker = -1)],
    ['a speed of 2.01', (f) => (f.speed = 2.01)],
    ['a speed of null', (f) => (f.speed = null)],
    ['fixes as an object', (f) => (f.fixes = {})],
    ['a file that is a list', (f) => Object.setPrototypeOf(f, Array.prototype)],
  ])('refuses %s', (_, change) => {
    const file = _ === 'a file that is a list' ? '[]' : asFile(change);
    expect(() => readProject(file)).toThrow(wrongShapeMessage);
  });

  it.each<[string, (file: Record<string, any>) => void]>([
    ['a finding with an empty current reading', (f) => (f.proofread.records[0].current = '')],
    ['zel null', (f) => (f.proofread.records[0].zel = null)],
    ['a domain of null', (f) => (f.domain = null)],
    ['a cast name of 16 characters outside the BMP', (f) => (f.script.cast[0].name = '𠮷'.repeat(16))],
    ['a cast speaker of null and no query', (f) => (f.script.cast[0] = { name: '花子', speaker: null })],
    ['a chapter file of 128', (f) => (f.chapters.done[0].file = `01_${'a'.repeat(121)}.wav`)],
    ['a text of exactly 1,000,000 units', (f) => (f.text = 'a'.repeat(1_000_000))],
    ['a pitch of -0.15', (f) => (f.script.cast[0].query.pitchScale = -0.15)],
    ['a fix reading past 32', (f) => (f.fixes[0].reading = 'あ'.repeat(40))],
  ])('accepts %s', (_, change) => {
    expect(() => readProject(asFile(change))).not.toThrow();
  });

  it('keeps the trimmed domain', () => {
    expect(readProject(asFile((f) => (f.domain = '  医学\u3000'))).domain).toBe('医学');
  });

  it('keeps extra keys of decisions, sites and tokens and writes them back', () => {
    const file = asFile((f) => {
      f.checked.tokens[0].accent = { type: 1 };
      f.checked.decisions[0].future = [1, 2];
      f.checked.sites[0].note = 'x';
    });
    const read = readProject(file);
    expect(read.checked?.tokens[0]).toMatchObject({ accent: { type: 1 } });
    const again = JSON.parse(writeProject(read));
    expect(again.checked.tokens[0].accent).toEqual({ type: 1 });
    expect(again.checked.decisions[0].future).toEqual([1, 2]);
    expect(again.checked.sites[0].note).toBe('x');
  });

  describe('nesting', () => {
    // A token's kept extra key holding `levels` nested lists; the token itself is four deep.
    const nested = (levels: number, inner = '') =>
      asFile((f) => (f.checked.tokens[0].deep = 'DEEP')).replace('"DEEP"', '['.repeat(levels) + inner + ']'.repeat(levels));
    const tokenDepth = 4;

    it.each([
      ['one level past the limit', maxNesting - tokenDepth],
      ['5,000 levels', 5000],
      ['100,000 levels', 100_000],
    ])('refuses %s before parsing', (_, levels) => {
      expect(() => readProject(nested(levels))).toThrow(tooDeepMessage);
    });

    it('takes the deepest allowed file and saves it again', () => {
      const file = nested(maxNesting - 1 - tokenDepth);
      expect(readProject(writeProject(readProject(file)))).toEqual(readProject(file));
    });

    it('does not count brackets inside strings, escaped quotes included', () => {
      const brackets = '\\"[{'.repeat(50_000);
      expect(readProject(nested(1, `"${brackets}"`)).checked?.tokens[0]).toMatchObject({ deep: [brackets.replaceAll('\\"', '"')] });
    });
  });
});

describe('writeProject', () => {
  it('writes the layout: two-space indent, escapes, shortest numbers, empty lists and objects', () => {
    const record: ProjectFile = {
      ...readProject('{"version":2,"text":""}'),
      text: 'a"\\\n\t\r\b\f\u0001é\ud800ー',
      domain: null,
    };
    expect(writeProject(record)).toBe(
      [
        '{',
        '  "version": 2,',
        '  "text": "a\\"\\\\\\n\\t\\r\\b\\f\\u0001é\\ud800ー",',
        '  "fixes": [],',
        '  "pinned": [],',
        '  "checked": null,',
        '  "mode": "careful",',
        '  "auto_depth": 0,',
        '  "dictionary": "modern",',
        '  "word_dicts": [',
        '    "mine"',
        '  ],',
        '  "second_entries": [],',
        '  "domain": null,',
        '  "proofread": {',
        '    "records": [],',
        '    "done": []',
        '  },',
        '  "script": {',
        '    "on": false,',
        '    "cast": [],',
        '    "unnamed": "narrator",',
        '    "gaps": {',
        '      "same": 0.15,',
        '      "change": 0.4,',
        '      "blank": 0.8',
        '    }',
        '  },',
        '  "chapters": {',
        '    "read_headings": true,',
        '    "gaps": {',
        '      "heading": 1.5,',
        '      "end": 2',
        '    },',
        '    "done": []',
        '  },',
        '  "speaker": null,',
        '  "speed": 1',
        '}',
        '',
      ].join('\n'),
    );
  });

  it('writes the check result without its chunks or other keys, and reads it as a result with no chunks', () => {
    const record = fullRecord();
    const result: CheckResult & { extra: number } = {
      chunks: [{ offset: 0, response: {} as never }],
      ...record.checked!,
      extra: 1,
    };
    const written = JSON.parse(writeProject({ ...record, checked: result }));
    expect(Object.keys(written.checked)).toEqual(['decisions', 'sites', 'tokens', 'degraded', 'warnings']);
    expect(projectChecked(readProject(JSON.stringify(written)))).toEqual({ chunks: [], ...record.checked! });
    expect(projectChecked({ checked: null })).toBeNull();
  });
});

describe('projectLimit', () => {
  it('passes a record the reader takes', () => {
    expect(projectLimit(fullRecord())).toBeNull();
  });

  it.each<[string, (r: ProjectFile) => void, string, string]>([
    ['text', (r) => (r.text = 'あ'.repeat(1_000_001)), 'text', '原稿が長すぎます（1,000,000 字まで）'],
    ['cast', (r) => (r.script.cast = Array(65).fill(r.script.cast[0])), 'cast', '配役が多すぎます（64 人まで）'],
    [
      'second-reader entries',
      (r) => (r.second_entries = Array(501).fill(r.second_entries[0])),
      'second_entries',
      'VOICEVOX と読み合わせた語が多すぎます（500 語まで）',
    ],
    [
      'chapter records',
      (r) => (r.chapters.done = Array(1001).fill(r.chapters.done[0])),
      'chapters',
      '書き出した章の記録が多すぎます（1,000 件まで）',
    ],
    [
      'findings',
      (r) => (r.proofread.records = Array(2001).fill(r.proofread.records[0])),
      'findings',
      '校閲の指摘が多すぎます（2,000 件まで）',
    ],
    [
      'a decision surface',
      (r) => (r.checked!.decisions[0]!.surface = 'あ'.repeat(65)),
      'surface',
      '確かめた読みに長すぎる語があります（64 字まで）',
    ],
    [
      'a site surface',
      (r) => (r.checked!.sites[0]!.surface = 'あ'.repeat(65)),
      'surface',
      '確かめた読みに長すぎる語があります（64 字まで）',
    ],
    [
      'any other rule',
      (r) => (r.fixes[0]!.reading = 'カタカナ'),
      'rules',
      '保存ファイルの決まりに合わないところがあります',
    ],
  ])('names the limit of %s and that nothing was saved', (_, change, name, what) => {
    const record = fullRecord();
    change(record);
    expect(() => readProject(writeProject(record))).toThrow(wrongShapeMessage);
    const limit = projectLimit(record);
    expect(limit?.name).toBe(name);
    expect(projectLimitMessage(limit!)).toBe(`保存できません。${what}。何も保存していません`);
  });
});

describe('baseName', () => {
  it.each<[string | null, string]>([
    ['原稿.txt', '原稿'],
    ['第一部.sorumika.json', '第一部'],
    ['見本', '見本'],
    ['メモ.csv', 'メモ.csv'],
    ['a.txt.txt', 'a.txt'],
    ['a.sorumika', 'a'],
    ['a.sorumika.md', 'a'],
    ['a.sorumika.sorumika', 'a.sorumika'],
    ['A.TXT', 'A.TXT'],
    ['a.json.sorumika', 'a.json'],
    ['notes.md', 'notes'],
    [null, '原稿'],
    ['', '原稿'],
  ])('%j gives %j', (name, base) => {
    expect(baseName(name)).toBe(base);
  });
});
