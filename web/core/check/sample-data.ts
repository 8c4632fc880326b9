// The built-in sample as stored: a three-line manuscript with its check result, in the form of
// a project file, and the text with its decided readings put in. It is read through the project
// reader like any project file (see sample-project.ts).

const text = ['今日の日本では、紙の本を読む人が減っています。', '強い寒気が流れ込んで、朝から寒気がしました。', '他の本も読みました。'].join('\n');

type TokenRow = [surface: string, reading: string, pos: string, dictionaryForm?: string];

const noun = '名詞,普通名詞,一般,*';
const proper = '名詞,固有名詞,地名,国';
const particle = '助詞,格助詞,*,*';
const binding = '助詞,係助詞,*,*';
const conjunctive = '助詞,接続助詞,*,*';
const auxiliary = '助動詞,*,*,*';
const verb = '動詞,一般,*,*';
const bound = '動詞,非自立可能,*,*';
const adjective = '形容詞,一般,*,*';
const comma = '補助記号,読点,*,*';
const period = '補助記号,句点,*,*';

const lines: TokenRow[][] = [
  [
    ['今日', 'きょう', noun],
    ['の', 'の', particle],
    ['日本', 'にっぽん', proper],
    ['で', 'で', particle],
    ['は', 'は', binding],
    ['、', '、', comma],
    ['紙', 'かみ', noun],
    ['の', 'の', particle],
    ['本', 'ほん', noun],
    ['を', 'を', particle],
    ['読む', 'よむ', verb],
    ['人', 'ひと', noun],
    ['が', 'が', particle],
    ['減っ', 'へっ', verb, '減る'],
    ['て', 'て', conjunctive],
    ['い', 'い', bound, 'いる'],
    ['ます', 'ます', auxiliary],
    ['。', '。', period],
  ],
  [
    ['強い', 'つよい', adjective],
    ['寒気', 'さむけ', noun],
    ['が', 'が', particle],
    ['流れ込ん', 'ながれこん', verb, '流れ込む'],
    ['で', 'で', conjunctive],
    ['、', '、', comma],
    ['朝', 'あさ', noun],
    ['から', 'から', particle],
    ['寒気', 'さむけ', noun],
    ['が', 'が', particle],
    ['し', 'し', bound, 'する'],
    ['まし', 'まし', auxiliary, 'ます'],
    ['た', 'た', auxiliary],
    ['。', '。', period],
  ],
  [
    ['他', 'た', noun],
    ['の', 'の', particle],
    ['本', 'ほん', noun],
    ['も', 'も', binding],
    ['読み', 'よみ', verb, '読む'],
    ['まし', 'まし', auxiliary, 'ます'],
    ['た', 'た', auxiliary],
    ['。', '。', period],
  ],
];

const katakana = (reading: string) => reading.replace(/[\u3041-\u3096]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0x60));

function layOut(rows: readonly TokenRow[][]) {
  const tokens = [];
  let at = 0;
  for (const line of rows) {
    for (const [surface, reading, pos, dictionaryForm] of line) {
      tokens.push({
        index: tokens.length,
        surface,
        begin: at,
        end: at + surface.length,
        reading,
        reading_raw: katakana(reading),
        pos: pos.split(','),
        dictionary_form: dictionaryForm ?? surface,
        is_oov: false,
      });
      at += surface.length;
    }
    at += 1; // the line feed
  }
  return tokens;
}

const tokens = layOut(lines);

const kyouKonnichi = [
  { key: 'kyou', reading: 'きょう', description: 'この日。本日', style_key: null },
  { key: 'konnichi', reading: 'こんにち', description: 'このごろ。現代', style_key: null },
];
const samukeKanki = [
  { key: 'samuke', reading: 'さむけ', description: '体に感じる寒さ。悪寒', style_key: null },
  { key: 'kanki', reading: 'かんき', description: '冷たい空気。気象でいう寒さ', style_key: null },
];

export const storedSample = {
  project: {
    version: 2,
    text,
    fixes: [],
    pinned: [],
    checked: {
      decisions: [
        {
          site_id: 's1',
          entry_id: 'kyou_konnichi',
          surface: '今日',
          begin: 0,
          end: 2,
          reading: 'こんにち',
          source: 'zel',
          confidence: 0.53,
          probabilities: { きょう: 0.31, こんにち: 0.69 },
          tokenizer_reading: 'きょう',
          changed_from_tokenizer: true,
          latency_ms: 71,
        },
        {
          site_id: 's2',
          entry_id: 'nihon',
          surface: '日本',
          begin: 3,
          end: 5,
          reading: 'にほん',
          source: 'style',
          confidence: null,
          probabilities: null,
          tokenizer_reading: 'にっぽん',
          changed_from_tokenizer: true,
          latency_ms: null,
        },
        {
          site_id: 's3',
          entry_id: 'samuke_kanki',
          surface: '寒気',
          begin: 26,
          end: 28,
          reading: 'かんき',
          source: 'zel',
          confidence: 0.5,
          probabilities: { さむけ: 0.32, かんき: 0.67 },
          tokenizer_reading: 'さむけ',
          changed_from_tokenizer: true,
          latency_ms: 240,
        },
        {
          site_id: 's4',
          entry_id: 'samuke_kanki',
          surface: '寒気',
          begin: 38,
          end: 40,
          reading: 'さむけ',
          source: 'zel',
          confidence: 0.7,
          probabilities: { さむけ: 0.8, かんき: 0.18 },
          tokenizer_reading: 'さむけ',
          changed_from_tokenizer: false,
          latency_ms: 240,
        },
      ],
      sites: [
        {
          site_id: 's1',
          entry_id: 'kyou_konnichi',
          surface: '今日',
          begin: 0,
          end: 2,
          token_indexes: [0],
          split_across_tokens: false,
          inside_longer_token: false,
          candidates: kyouKonnichi,
          tokenizer_reading: 'きょう',
          resolution: null,
          snippet: '【今日】の日本では、紙の本を読む人が減っています。',
        },
        {
          site_id: 's2',
          entry_id: 'nihon',
          surface: '日本',
          begin: 3,
          end: 5,
          token_indexes: [2],
          split_across_tokens: false,
          inside_longer_token: false,
          candidates: [
            { key: 'nihon', reading: 'にほん', description: 'ふだんの読み', style_key: null },
            { key: 'nippon', reading: 'にっぽん', description: '改まった場や国名で使う読み', style_key: null },
          ],
          tokenizer_reading: 'にっぽん',
          resolution: { reading: 'にほん', source: 'style', rule_id: null },
          snippet: null,
        },
        {
          site_id: 's3',
          entry_id: 'samuke_kanki',
          surface: '寒気',
          begin: 26,
          end: 28,
          token_indexes: [19],
          split_across_tokens: false,
          inside_longer_token: false,
          candidates: samukeKanki,
          tokenizer_reading: 'さむけ',
          resolution: null,
          snippet: '強い【寒気】が流れ込んで、朝から寒気がしました。',
        },
        {
          site_id: 's4',
          entry_id: 'samuke_kanki',
          surface: '寒気',
          begin: 38,
          end: 40,
          token_indexes: [26],
          split_across_tokens: false,
          inside_longer_token: false,
          candidates: samukeKanki,
          tokenizer_reading: 'さむけ',
          resolution: null,
          snippet: '強い寒気が流れ込んで、朝から【寒気】がしました。',
        },
      ],
      tokens,
      degraded: false,
      warnings: [],
    },
    mode: 'standard',
    auto_depth: 0,
    dictionary: 'modern',
    word_dicts: ['mine'],
    second_entries: [],
    domain: null,
    proofread: { records: [], done: [] },
    speaker: null,
    speed: 1,
  },
  kana: [
    'こんにちのにほんでは、紙の本を読む人が減っています。',
    '強いかんきが流れ込んで、朝からさむけがしました。',
    '他の本も読みました。',
  ].join('\n'),
};
