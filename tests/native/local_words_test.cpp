// MeCab's output lines as words, their places in the text, the pronunciation check and the
// answer's JSON, each on hand-made input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "local_words.h"
#include "step_failure.h"

using namespace sorumika;
using local::LocalToken;
using local::Word;

namespace {

// Follows MeCab's output through the steps that turn it into an answer: parse splits lines into
// words, locate finds each word's UTF-16 range in the text, check_pron judges the pronunciations
// and tokens_json writes the result. Each step is first tested alone on hand-made input, without
// starting MeCab. The last test then runs the steps in that order and demands the same result or
// the same error from answer_json, which takes the text and the raw output directly. A change to
// one step's rules therefore has to be made in answer_json too.
Word word(std::string surface) {
    return {std::move(surface), std::nullopt, "名詞", std::nullopt};
}

std::vector<Word> words(std::initializer_list<const char*> surfaces) {
    std::vector<Word> out;
    for (const char* s : surfaces) out.push_back(word(s));
    return out;
}

using Span = std::pair<std::size_t, std::size_t>;

// Drops all but the offsets, so that a table row can state its expected result as plain pairs.
std::vector<Span> spans(const std::vector<LocalToken>& tokens) {
    std::vector<Span> out;
    for (const auto& t : tokens) out.emplace_back(t.begin, t.end);
    return out;
}

}  // namespace

TEST(LocalParse, ReadsFourTabFieldsALineAndSkipsTheRest) {
    const std::string output =
        "吾輩\tワガハイ\t代名詞\tワガハイ\n"
        "は\tワ\t助詞\tハ\r\n"  // a carriage return before the line feed ends the line too
        "EOS\n"
        "\n"
        "qwerty\t\tUNK\t\n"              // an unknown word
        "。\t*\t補助記号\t*\n"           // "*" is no value
        "\tイ\t名詞\tイ\n"               // no surface: not a word
        "短い\tミジカイ\n"               // missing fields are empty
        "a\tb\tc\td\te\tf\n"             // the fourth field keeps further tabs
        "EOS \n"                         // only the exact line "EOS" ends a sentence
        "末尾\tマツビ\t名詞\tマツビ\r";  // no line feed: the carriage return stays in the field
    // The fields are surface, pron, pos and form. An empty field or "*" turns into no value for
    // pron and form, but pos is a plain string and stays empty: "短い" with only two fields gets pos
    // "" and no form.
    const std::vector<Word> expected = {
        {"吾輩", "ワガハイ", "代名詞", "ワガハイ"},    {"は", "ワ", "助詞", "ハ"},
        {"qwerty", std::nullopt, "UNK", std::nullopt}, {"。", std::nullopt, "補助記号", std::nullopt},
        {"短い", "ミジカイ", "", std::nullopt},        {"a", "b", "c", "d\te\tf"},
        {"EOS ", std::nullopt, "", std::nullopt},      {"末尾", "マツビ", "名詞", "マツビ\r"},
    };
    const auto parsed = local::parse(output);
    ASSERT_EQ(parsed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parsed[i].surface, expected[i].surface) << i;
        EXPECT_EQ(parsed[i].pron, expected[i].pron) << i;
        EXPECT_EQ(parsed[i].pos, expected[i].pos) << i;
        EXPECT_EQ(parsed[i].form, expected[i].form) << i;
    }
    // Sentence ends and blank lines alone give no words, and that is not an error.
    EXPECT_TRUE(local::parse("EOS\nEOS\n\n").empty());
}

TEST(LocalLocate, OffsetsAreUtf16UnitsAndWhiteSpaceBetweenWordsIsSkipped) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Word> words;
        std::vector<Span> expected;
    };
    // Offsets count UTF-16 units, not bytes or characters: 𠮷 takes two, so 野家 starts at 2. In the
    // long white space row, 14 characters of one unit each follow "a", which puts "b" at 15. Each
    // search starts where the last word ended, so the second は in "はは" gets 1 to 2 and not 0 to 1
    // again.
    const Case cases[] = {
        {"plain", "吾輩は猫", words({"吾輩", "は", "猫"}), {{0, 2}, {2, 3}, {3, 4}}},
        {"astral kanji", "𠮷野家", words({"𠮷", "野家"}), {{0, 2}, {2, 4}}},
        {"line feeds and CRLF", "a\nb\r\nc", words({"a", "b", "c"}), {{0, 1}, {2, 3}, {5, 6}}},
        {"a carriage return MeCab gives as a word", "a\r\nb", words({"a", "\r", "b"}), {{0, 1}, {1, 2}, {3, 4}}},
        {"every white space character",
         "a\t\v\f \u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000b",
         words({"a", "b"}),
         {{0, 1}, {15, 16}}},
        {"U+3000 inside a surface is matched whole", "東\u3000京", words({"東\u3000京"}), {{0, 3}}},
        {"U+3000 given as a word", "東\u3000京", words({"東", "\u3000", "京"}), {{0, 1}, {1, 2}, {2, 3}}},
        {"white space before the first word", "\u3000 𠮷", words({"𠮷"}), {{2, 4}}},
        {"the text after the last word is not looked at", "ab 字?", words({"a"}), {{0, 1}}},
        {"no words", "何か", {}, {}},
        {"the same surface twice", "はは", words({"は", "は"}), {{0, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        const auto tokens = local::locate(c.text, c.words);
        ASSERT_TRUE(tokens) << c.name << ": " << tokens.error();
        EXPECT_EQ(spans(*tokens), c.expected) << c.name;
        // The token must carry the surface of the word at the same index; equal offsets alone
        // wouldn't show a mix-up.
        for (std::size_t i = 0; i < tokens->size(); ++i) EXPECT_EQ((*tokens)[i].surface, c.words[i].surface);
    }
}

TEST(LocalLocate, AWordThatIsNotNextInTheTextFails) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Word> words;
    };
    // Only white space may be stepped over. With 東 and 都 in "東京都", 京 is in the way, so locate
    // fails instead of searching on and finding 都 at 2.
    const Case cases[] = {
        {"another word", "東京", words({"西"})},
        {"a word skipped over", "東京都", words({"東", "都"})},
        {"a zero width space is not white space", "a\u200bb", words({"a", "b"})},
        {"more words than text", "a b", words({"a", "b", "c"})},
        {"out of order", "ab", words({"b", "a"})},
    };
    for (const auto& c : cases) {
        const auto tokens = local::locate(c.text, c.words);
        ASSERT_FALSE(tokens) << c.name;
        EXPECT_EQ(tokens.error(), local::kMismatchText) << c.name;
    }
}

TEST(LocalCheckPron, MoreThanThreePronunciationsMostlyNotKatakanaFail) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> prons;
        bool passes;
    };
    // A failure needs more than three pronunciations and more than half of them not katakana.
    // Three of four fail, two of four pass, and three of three pass because there are too few to
    // judge. In the row with missing values, three of the four present are hiragana; counting the
    // two missing ones would make it three of six, exactly half, and let it pass. One middle dot
    // makes the whole of "ダ・ヴィンチ" count as not katakana, giving three of five.
    const Case cases[] = {
        {"katakana and the long-vowel mark", {"ワガハイ", "ヴァ", "トーキョー", "ヵヶ"}, true},
        {"three hiragana never fail", {"わがはい", "ねこ", "である"}, true},
        {"three of four hiragana", {"わがはい", "ねこ", "である", "ナ"}, false},
        {"half exactly", {"わがはい", "ねこ", "ナ", "ナ"}, true},
        {"words without a pronunciation are not counted", {"わ", "ね", "で", std::nullopt, std::nullopt, "ナ"}, false},
        {"the middle dot is not katakana", {"・", "・", "ダ・ヴィンチ", "ナ", "ナ"}, false},
        {"kanji", {"東", "京", "都", "区"}, false},
        {"no words", {}, true},
    };
    for (const auto& c : cases) {
        std::vector<LocalToken> tokens;
        // Only the pronunciation differs between these tokens; the other fields are fillers.
        for (const auto& p : c.prons) tokens.push_back({"語", p, std::nullopt, "名詞", 0, 1});
        EXPECT_EQ(failure_of(local::check_pron(tokens)),
                  c.passes ? std::nullopt : std::optional<std::string>(local::kNotUnidicText))
            << c.name;
    }
}

TEST(LocalTokensJson, WritesWhatTheJsonLibraryWritesForTheSameRecords) {
    // The rows aim at the edges of the format: quotes, backslashes and control characters, an
    // empty pronunciation that must be written as "" and not null, and offsets from 4294967296 (2
    // to the power of 32), which would be wrong if cut to 32 bits.
    const std::vector<LocalToken> tokens = {
        {"吾輩", "ワガハイ", "ワガハイ", "代名詞", 0, 2},
        {"qwerty", std::nullopt, std::nullopt, "UNK", 2, 8},
        {"\r", std::nullopt, std::nullopt, "UNK", 8, 9},
        {"\"\\/\b\f\n\t\x01\x1f\x7f", "", std::nullopt, "", 9, 19},
        {"𠮷", std::nullopt, "*", "UNK", 4294967296, 4294967298},
    };
    // ordered_json keeps keys in the order they are added, where plain json would sort them. As
    // the strings are compared whole, the key order below is part of what is tested, and so is the
    // lack of spaces.
    nlohmann::ordered_json expected = nlohmann::ordered_json::array();
    for (const auto& t : tokens) {
        nlohmann::ordered_json o;
        o["surface"] = t.surface;
        o["pron"] = t.pron ? nlohmann::ordered_json(*t.pron) : nullptr;
        o["form"] = t.form ? nlohmann::ordered_json(*t.form) : nullptr;
        o["pos"] = t.pos;
        o["begin"] = t.begin;
        o["end"] = t.end;
        expected.push_back(o);
    }
    EXPECT_EQ(local::tokens_json(tokens), expected.dump());
    EXPECT_EQ(local::tokens_json({}), "[]");
}

TEST(LocalAnswerJson, GivesWhatTheStepsGiveOneByOne) {
    struct Case {
        const char* name;
        std::string text;
        std::string output;
    };
    // In the first row an EOS stands between two sentences and a word's line ends in CRLF. Offsets
    // run on across the sentence end: 猫 is at 4 to 5, the line break takes 5 and 6, and 𠮷 is at 7
    // to 9. The two hiragana rows lie on either side of the limit, with four pronunciations
    // refused and three accepted.
    const Case cases[] = {
        {"words, white space and an astral kanji", "吾輩は\u3000猫\r\n𠮷",
         "吾輩\tワガハイ\t代名詞\tワガハイ\nは\tワ\t助詞\t*\n猫\tネコ\t名詞\tネコ\r\nEOS\n𠮷\t\tUNK\t\nEOS\n"},
        {"nothing", "", "EOS\n"},
        {"characters JSON escapes", "\"a\\b\"", "\"a\\b\"\t\tUNK\t\n"},
        {"a surface not in the text", "東京", "西\tニシ\t名詞\tニシ\nEOS\n"},
        {"hiragana pronunciations", "吾輩は猫だ",
         "吾輩\tわがはい\t代名詞\t*\nは\tわ\t助詞\t*\n猫\tねこ\t名詞\t*\nだ\tだ\t助動詞\t*\n"},
        {"three hiragana pronunciations", "吾輩は猫",
         "吾輩\tわがはい\t代名詞\t*\nは\tわ\t助詞\t*\n猫\tねこ\t名詞\t*\n"},
    };
    for (const auto& c : cases) {
        auto tokens = local::locate(c.text, local::parse(c.output));
        // Pronunciations are checked only once all words have been located, so a mismatch with the
        // text is the error that counts when locate fails.
        std::optional<std::string> refused = tokens ? failure_of(local::check_pron(*tokens)) : tokens.error();
        const auto answer = local::answer_json(c.text, c.output);
        if (refused) {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_EQ(answer.error(), *refused) << c.name;
        } else {
            ASSERT_TRUE(answer) << c.name << ": " << answer.error();
            EXPECT_EQ(*answer, local::tokens_json(*tokens)) << c.name;
            // Agreement with tokens_json would not reveal a mistake both share, so the answer must
            // also parse as JSON.
            EXPECT_TRUE(nlohmann::json::accept(*answer)) << c.name;
        }
    }
}
