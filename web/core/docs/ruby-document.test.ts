import { describe, expect, it } from 'vitest';
import { aozoraEscape } from './aozora-escapes';
import { exportSpans, type ReadingSpan } from './export-spans';
import { exportFileName, rubyDocument } from './ruby-document';

const at = (text: string, part: string, reading: string, nth = 0): ReadingSpan => {
  let begin = -1;
  for (let k = 0; k <= nth; k++) begin = text.indexOf(part, begin + 1);
  if (begin < 0) throw new Error(`${part} is not in ${text}`);
  return { begin, end: begin + part.length, reading };
};

describe('aozoraEscape', () => {
  it('writes the notation characters as notes and nothing else', () => {
    expect(aozoraEscape('《a》｜［＃］※')).toBe(
      '※［＃始め二重山括弧、1-1-52］a※［＃終わり二重山括弧、1-1-53］※［＃縦線、1-1-35］［＃］※',
    );
  });
});

describe('rubyDocument, Aozora form', () => {
  it.each<[string, string, ReadingSpan[], ReadingSpan[], string, string]>([
    ['a decided reading', '日本へ', [at('日本へ', '日本', 'にほん')], [], 'decided', '｜日本《にほん》へ'],
    [
      'a 《 outside any reading',
      '日本《本》',
      [at('日本《本》', '日本', 'にほん')],
      [],
      'decided',
      '｜日本《にほん》※［＃始め二重山括弧、1-1-52］本※［＃終わり二重山括弧、1-1-53］',
    ],
    ['a token with kana, scope all', '食べる', [], [at('食べる', '食べる', 'たべる')], 'all', '｜食《た》べる'],
    ['tokens ignored without scope all', '食べる', [], [at('食べる', '食べる', 'たべる')], 'decided', '食べる'],
    ['a reading without kanji', 'あいう', [at('あいう', 'あいう', 'えお')], [], 'decided', '｜あいう《えお》'],
    [
      'two overlapping readings',
      '東京都庁',
      [at('東京都庁', '東京都', 'とうきょうと'), at('東京都庁', '都庁', 'とちょう')],
      [],
      'decided',
      '｜東京都《とうきょうと》庁',
    ],
    [
      'a reading inside an earlier one',
      '東京都庁',
      [at('東京都庁', '東京都庁', 'とうきょうとちょう'), at('東京都庁', '京', 'けい')],
      [],
      'decided',
      '｜東京都庁《とうきょうとちょう》',
    ],
    [
      'a reading wins over a token at the same place',
      '今日は',
      [at('今日は', '今日', 'こんにち')],
      [at('今日は', '今日', 'きょう'), at('今日は', 'は', 'わ')],
      'all',
      '｜今日《こんにち》は',
    ],
    [
      'a token that overlaps a reading is left out',
      '取り扱い説明',
      [at('取り扱い説明', '扱い説', 'x')],
      [at('取り扱い説明', '取り扱い', 'とりあつかい'), at('取り扱い説明', '説明', 'せつめい')],
      'all',
      '取り｜扱い説《x》明',
    ],
    [
      'per kanji run when the kana line up',
      '取り扱い',
      [],
      [at('取り扱い', '取り扱い', 'とりあつかい')],
      'all',
      '｜取《と》り｜扱《あつか》い',
    ],
    [
      'the whole token when the kana do not line up',
      '取り扱い',
      [],
      [at('取り扱い', '取り扱い', 'とりあつこう')],
      'all',
      '｜取り扱い《とりあつこう》',
    ],
    ['a token with an empty reading', '漢字', [], [at('漢字', '漢字', '')], 'all', '漢字'],
    ['a token without kanji', 'ひらがな', [], [at('ひらがな', 'ひらがな', 'ひらがな')], 'all', 'ひらがな'],
    ['line feeds unchanged, no end added', '一\n二\n', [at('一\n二\n', '二', 'に')], [], 'decided', '一\n｜二《に》\n'],
  ])('%s', (_, text, readings, tokens, scope, out) => {
    expect(rubyDocument(text, readings, tokens, 'aozora', scope)).toBe(out);
  });

  it('writes manuscript ruby back where the fixes are now', () => {
    const text = '食べる事';
    // a ruby fix over 食 widened by a check to the whole word
    const fixes = [{ begin: 0, end: 3, reading: 'たべる', from: 'ruby' as const }];
    expect(rubyDocument(text, fixes, [], 'aozora', 'decided')).toBe('｜食べる《たべる》事');
  });
});

describe('rubyDocument, HTML form', () => {
  it('is the seven-line document with escapes, line breaks and ruby', () => {
    const text = '日本 & <b>\n"それ"と\'これ\'\n';
    const doc = rubyDocument(text, [at(text, '日本', 'にほん')], [], 'html', 'decided');
    expect(doc).toBe(
      '<!doctype html>\n' +
        '<html lang="ja">\n' +
        '<head><meta charset="utf-8"><title>SoruMika</title></head>\n' +
        '<body>\n' +
        '<ruby>日本<rt>にほん</rt></ruby> &amp; &lt;b&gt;<br>\n&quot;それ&quot;と&#39;これ&#39;<br>\n\n' +
        '</body>\n' +
        '</html>\n',
    );
  });

  it('keeps a line feed inside a ruby base as it is', () => {
    const doc = rubyDocument('上\n下', [{ begin: 0, end: 3, reading: 'うえした' }], [], 'html', 'decided');
    expect(doc).toContain('<body>\n<ruby>上\n下<rt>うえした</rt></ruby>\n</body>');
  });

  it('scope all gives per-kanji ruby', () => {
    const doc = rubyDocument('食べる', [], [at('食べる', '食べる', 'たべる')], 'html', 'all');
    expect(doc).toContain('<body>\n<ruby>食<rt>た</rt></ruby>べる\n</body>');
  });

  it('of an empty text has an empty body line', () => {
    expect(rubyDocument('', [], [], 'html', 'decided').split('\n')).toEqual([
      '<!doctype html>',
      '<html lang="ja">',
      '<head><meta charset="utf-8"><title>SoruMika</title></head>',
      '<body>',
      '',
      '</body>',
      '</html>',
      '',
    ]);
  });
});

describe('exportSpans', () => {
  const plain = (s: string) => `[${s}]`;
  const ruby = (b: string, r: string) => `{${b}:${r}}`;

  it('writes only the range, with items wholly inside it', () => {
    const text = '漢字と仮名と文字';
    const readings = [at(text, '漢字', 'かんじ'), at(text, '仮名', 'かな'), at(text, '文字', 'もじ')];
    expect(exportSpans(text, readings, [], 'decided', plain, ruby, 1, 6)).toBe('[字と]{仮名:かな}[と]');
    expect(exportSpans(text, readings, [], 'decided', plain, ruby)).toBe('[]{漢字:かんじ}[と]{仮名:かな}[と]{文字:もじ}[]');
  });

  it('keeps the given order among readings of the same start', () => {
    const text = '東京都';
    const readings = [at(text, '東京都', 'とうきょうと'), at(text, '東京', 'とうきょう')];
    expect(exportSpans(text, readings, [], 'decided', plain, ruby)).toBe('[]{東京都:とうきょうと}[]');
  });

  // 𠮷 is two code units at 1..3; saved offsets 2 fall between its halves.
  it.each<[string, ReadingSpan[], ReadingSpan[], string]>([
    ['a reading ending inside the pair', [{ begin: 0, end: 2, reading: 'よし' }], [], '[野𠮷家]'],
    ['a reading starting inside the pair', [{ begin: 2, end: 4, reading: 'け' }], [], '[野𠮷家]'],
    ['a token starting inside the pair, with a whole reading after it', [{ begin: 3, end: 4, reading: 'や' }], [{ begin: 2, end: 3, reading: 'よし' }], '[野𠮷]{家:や}[]'],
    ['whole spans', [{ begin: 1, end: 3, reading: 'よし' }], [{ begin: 0, end: 1, reading: 'の' }], '[]{野:の}[]{𠮷:よし}[家]'],
  ])('leaves out %s and never parts the character', (_, readings, tokens, written) => {
    const out = exportSpans('野𠮷家', readings, tokens, 'all', plain, ruby);
    expect(out).toBe(written);
    expect(out).not.toMatch(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/);
  });
});

describe('exportFileName', () => {
  it.each([
    ['plain', '原稿.txt'],
    ['aozora', '原稿.ruby.txt'],
    ['html', '原稿.ruby.html'],
    ['kana', '原稿.kana.txt'],
    ['csv', '原稿.kana.txt'],
    ['constructor', '原稿.kana.txt'],
  ])('%s', (format, name) => {
    expect(exportFileName('原稿', format)).toBe(name);
  });
});
