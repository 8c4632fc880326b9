#pragma once
// MeCab's output lines as words, and the words placed in the text the page sent.
// Everything here is one pass over its input: no step looks at pairs of words or lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace sorumika::local {

inline constexpr const char* kMismatchText = "MeCab の出力が原稿と合いません（辞書か MeCab の設定を確かめてください）";
inline constexpr const char* kNotUnidicText =
    "辞書の形が合いません（発音形の項目が違うかもしれません。UniDic の形の辞書か確かめてください）";

// One output line: surface, pronunciation (katakana), part of speech, form.
struct Word {
    std::string surface;
    std::optional<std::string> pron;
    std::string pos;
    std::optional<std::string> form;
};

// A word with its place in the text, in UTF-16 code units.
struct LocalToken {
    std::string surface;
    std::optional<std::string> pron;
    std::optional<std::string> form;
    std::string pos;
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const LocalToken&) const = default;
};

// The words of MeCab's output; "EOS" and empty lines are not words.
std::vector<Word> parse(std::string_view output);

// Finds each word in turn, stepping over white space between them.
Result<std::vector<LocalToken>> locate(std::string_view text, std::vector<Word> words);

// Refuses a dictionary whose pronunciation field is mostly not katakana.
Result<void> check_pron(const std::vector<LocalToken>& tokens);

// The answer's JSON text: an array of {surface, pron, form, pos, begin, end}.
std::string tokens_json(const std::vector<LocalToken>& tokens);

// parse, locate, check_pron and tokens_json in one pass over the output, holding no word
// or token list: the answer for a long text is mostly JSON, and every list of 100,000
// small records costs as much memory again.
Result<std::string> answer_json(std::string_view text, std::string_view output);

}  // namespace sorumika::local
