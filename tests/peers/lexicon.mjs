// A tiny Japanese lexicon and word splitter shared by the stand-in reading service and the
// stand-in engine. It knows a handful of words, enough to give realistic answers for short
// test texts: kanji words it does not know keep an empty reading, kana read as themselves.
// Offsets are UTF-16 code units, as the service counts them.

// Words with more than one reading; the first is the usual one.
export const homographs = {
  今日: ["きょう", "こんにち"],
  明日: ["あした", "あす", "みょうにち"],
  生物: ["せいぶつ", "なまもの"],
  上手: ["じょうず", "うわて", "かみて"],
  一日: ["いちにち", "ついたち"],
  大家: ["おおや", "たいか"],
  人気: ["にんき", "ひとけ"],
  市場: ["いちば", "しじょう"],
  風車: ["ふうしゃ", "かざぐるま"],
  最中: ["さいちゅう", "もなか"],
  方: ["かた", "ほう"],
  辛い: ["からい", "つらい"],
};

// Words the service settles by one fixed source, so that its answers carry every source the
// page tells apart: the service's cache, the higher AI, the user's own key, its rules, and a
// fallback. Zel and the AI sources answer only above "fast" (in "fast" the analyzer's reading
// stands); the others answer in every mode. `probabilities` marks a doubtful Zel answer.
export const sourcedWords = {
  昨日: { readings: ["きのう", "さくじつ"], source: "cache" },
  紅葉: { readings: ["こうよう", "もみじ"], source: "escalated" },
  寒気: { readings: ["さむけ", "かんき"], source: "llm" },
  頭数: { readings: ["あたまかず", "とうすう"], source: "openai" },
  十分: { readings: ["じゅうぶん", "じっぷん"], source: "rule" },
  日本語: { readings: ["にほんご"], source: "compound" },
  御中: { readings: ["おんちゅう"], source: "style" },
  色紙: { readings: ["しきし", "いろがみ"], source: "fallback_timeout" },
  大事: { readings: ["だいじ", "おおごと"], source: "zel", probabilities: { だいじ: 0.6, おおごと: 0.4 } },
  ＡＩ: { readings: ["えーあい"], source: "zel" },
  Web: { readings: ["うぇぶ"], source: "cache" },
};

/** Sources that need the AI: in "fast" their words keep the analyzer's reading. */
export const askedSources = new Set(["zel", "escalated", "llm", "openai"]);

// Words with one reading.
export const words = {
  私: "わたし",
  猫: "ねこ",
  犬: "いぬ",
  本: "ほん",
  天気: "てんき",
  日本: "にほん",
  東京: "とうきょう",
  学校: "がっこう",
  先生: "せんせい",
  雨: "あめ",
  空: "そら",
  山: "やま",
  川: "かわ",
  人: "ひと",
  吾輩: "わがはい",
  名前: "なまえ",
  読: "よ",
  行: "い",
  見: "み",
  来: "き",
  朝: "あさ",
  夜: "よる",
  海: "うみ",
  声: "こえ",
  音: "おと",
  文章: "ぶんしょう",
  原稿: "げんこう",
  // from the opening of 吾輩は猫である (the corpus), so that the engine reads it whole
  無: "な",
  生: "うま",
  見当: "けんとう",
  何: "なん",
  薄暗: "うすぐら",
  所: "ところ",
  泣: "な",
  事: "こと",
  記憶: "きおく",
  始: "はじ",
  人間: "にんげん",
  聞: "き",
  書生: "しょせい",
  中: "じゅう",
  一番: "いちばん",
  獰悪: "どうあく",
  種族: "しゅぞく",
  時々: "ときどき",
  我々: "われわれ",
  捕: "つかま",
  煮: "に",
  食: "く",
  話: "はなし",
};

const isKanji = (c) => /[\p{Script=Han}\u3005\u3006\u30f5\u30f6]/u.test(c);
const isHiragana = (c) => /[\u3041-\u3096\u30fc]/u.test(c);
const isKatakana = (c) => /[\u30a1-\u30fa\u30fc]/u.test(c);
const isSpace = (c) => /\s/u.test(c);
const isLatin = (c) => /[A-Za-z\uff21-\uff3a\uff41-\uff5a]/u.test(c);

export const toHiragana = (s) => s.replace(/[\u30a1-\u30f6]/gu, (c) => String.fromCharCode(c.charCodeAt(0) - 0x60));
export const toKatakana = (s) => s.replace(/[\u3041-\u3096]/gu, (c) => String.fromCharCode(c.charCodeAt(0) + 0x60));

export function readingsOf(surface) {
  if (homographs[surface]) return [...homographs[surface]];
  if (sourcedWords[surface]) return [...sourcedWords[surface].readings];
  if (words[surface]) return [words[surface]];
  return [];
}

// The longest known word starting at `at` (kanji with optional kana tail such as 辛い).
function longestWord(text, at) {
  for (let end = Math.min(text.length, at + 4); end > at; end -= 1) {
    const s = text.slice(at, end);
    if (homographs[s] || words[s] || sourcedWords[s]) return s;
  }
  return null;
}

// Splits the text into words: {index, surface, begin, end, reading, reading_raw, pos,
// dictionary_form, is_oov}. White space makes no word.
export function tokenize(text) {
  const tokens = [];
  const push = (begin, end, reading, pos, known) => {
    const surface = text.slice(begin, end);
    tokens.push({
      index: tokens.length,
      surface,
      begin,
      end,
      reading,
      reading_raw: toKatakana(reading),
      pos,
      dictionary_form: surface,
      is_oov: !known,
    });
  };
  // one character at `at`: a surrogate pair is one character of two units
  const charAt = (at) => String.fromCodePoint(text.codePointAt(at));
  let i = 0;
  while (i < text.length) {
    const c = charAt(i);
    if (isSpace(c)) {
      i += 1;
      continue;
    }
    if (isKanji(c)) {
      const known = longestWord(text, i);
      if (known) {
        push(i, i + known.length, readingsOf(known)[0], ["名詞", "普通名詞", "一般", "*"], true);
        i += known.length;
      } else {
        let end = i + c.length;
        while (end < text.length && isKanji(charAt(end)) && !longestWord(text, end)) end += charAt(end).length;
        push(i, end, "", ["名詞", "普通名詞", "一般", "*"], false);
        i = end;
      }
      continue;
    }
    const runOf = (test) => {
      let end = i + 1;
      while (end < text.length && test(text[end]) && !longestWord(text, end)) end += 1;
      return end;
    };
    if (isLatin(c)) {
      // a word of Latin letters: known ones have a reading, the others none
      const known = longestWord(text, i);
      if (known) {
        push(i, i + known.length, readingsOf(known)[0], ["名詞", "普通名詞", "一般", "*"], true);
        i += known.length;
      } else {
        let end = i + 1;
        while (end < text.length && isLatin(text[end])) end += 1;
        push(i, end, "", ["名詞", "普通名詞", "一般", "*"], false);
        i = end;
      }
      continue;
    }
    if (isHiragana(c)) {
      const end = runOf(isHiragana);
      push(i, end, text.slice(i, end), ["助詞", "*", "*", "*"], true);
      i = end;
    } else if (isKatakana(c)) {
      const end = runOf(isKatakana);
      push(i, end, toHiragana(text.slice(i, end)), ["名詞", "普通名詞", "一般", "*"], true);
      i = end;
    } else {
      const end = c.codePointAt(0) > 0xffff ? i + 2 : i + 1;
      push(i, end, "", ["補助記号", "*", "*", "*"], true);
      i = end;
    }
  }
  return tokens;
}

// The text with every word that has a reading written in hiragana (line breaks kept).
export function kanaText(text) {
  let out = "";
  let at = 0;
  for (const token of tokenize(text)) {
    out += text.slice(at, token.begin) + (token.reading || token.surface);
    at = token.end;
  }
  return out + text.slice(at);
}
