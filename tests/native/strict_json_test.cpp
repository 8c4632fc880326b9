/*
 * Feeds texts to strict_json::parse and compares the whole error, position included, or inspects
 * the resulting tree. Nodes keep numbers as written, members in text order and the place where
 * each value stood; with Positions::dropped, both errors and nodes come without places. Further
 * tests cover same_value, which ignores places, and the nesting limit of 127 levels.
 */
#include <gtest/gtest.h>

#include <string>

#include <cstdint>
#include <memory>
#include <vector>

#include "strict_json.h"

using namespace sorumika;
using strict_json::Kind;

namespace {

struct Refused {
    const char* name;
    std::string text;
    std::string message;  // the whole error, position included
};

// nested(2) is "[[]]": the brackets are balanced, so depth is the only thing that can be refused.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// objects(2) is {"a":{"a":1}}; the number in the middle adds no level of its own.
std::string objects(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "1" + std::string(depth, '}');
}

}  // namespace

TEST(StrictJson, RefusesWhatAStockParserLetsThrough) {
    // Columns count from 1 and point at the start of the offending item: for the key given twice,
    // column 13 is the opening quote of the second "a". Nesting of 128 and of 20000 report the
    // same column, since parsing stops at the first bracket that is too deep. The long key is cut
    // to 64 characters plus an ellipsis in the message, but its position, column 109, still
    // reflects the full 100.
    const Refused cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark is not allowed at line 1 column 1"},
        {"key twice", "{\"a\": null, \"a\": 1}", "duplicate key `a` at line 1 column 13"},
        {"key twice in a nested object", "{\"x\": [{\"k\": 1,\n  \"k\": 2}]}", "duplicate key `k` at line 2 column 3"},
        {"not UTF-8", "{\"a\": \"\xff\"}", "the text is not UTF-8 at line 1 column 8"},
        {"nesting 128 deep", nested(128), "nesting deeper than 127 levels is not allowed at line 1 column 128"},
        {"nesting 20000 deep", nested(20000), "nesting deeper than 127 levels is not allowed at line 1 column 128"},
        {"a long key twice", "{\"" + std::string(100, 'k') + "\": 1, \"" + std::string(100, 'k') + "\": 2}",
         "duplicate key `" + std::string(64, 'k') + "…` at line 1 column 109"},
        {"number beyond a double", "[1e400]", "number out of range at line 1 column 2"},
        {"lone surrogate", "\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 2"},
        {"trailing surrogate", "\"\\udc00x\"", "lone trailing surrogate in hex escape at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto result = strict_json::parse(c.text);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

TEST(StrictJson, RefusesMalformedText) {
    // An unexpected end is reported one past the last character: the four characters of an
    // unclosed "abc give column 5. In "[01]" the 0 is already a complete number, so the fault is
    // the 1 at column 3, where a comma or bracket should stand. "[1.]" instead points at the start
    // of the number.
    const Refused cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 1"},
        {"only space", " \n ", "EOF while parsing a value at line 2 column 2"},
        {"second value", "{} {}", "trailing characters at line 1 column 4"},
        {"trailing text", "{}x", "trailing characters at line 1 column 3"},
        {"trailing comma", "[1,]", "expected value at line 1 column 4"},
        {"leading zero", "[01]", "expected `,` or `]` at line 1 column 3"},
        {"plus sign", "[+1]", "expected value at line 1 column 2"},
        {"bare fraction", "[.5]", "expected value at line 1 column 2"},
        {"dot without digits", "[1.]", "invalid number at line 1 column 2"},
        {"NaN", "[NaN]", "expected value at line 1 column 2"},
        {"single quotes", "{'a': 1}", "key must be a string at line 1 column 2"},
        {"raw line feed in a string", "\"a\nb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"unknown escape", "\"\\x\"", "invalid escape at line 1 column 2"},
        {"unclosed string", "\"abc", "EOF while parsing a string at line 1 column 5"},
        {"unclosed object", "{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
        {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"misspelt literal", "[nul]", "expected value at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto result = strict_json::parse(c.text);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

TEST(StrictJson, KeepsNumbersAsWrittenAndMembersInTextOrder) {
    auto result =
        strict_json::parse(" {\"z\": 3.0, \"a\": [1e2, -0, 42, 0.15], \"m\": \"\\u65e5\\ud83d\\ude00\\n\"}\r\n");
    ASSERT_TRUE(result) << result.error();
    const auto& root = *result;
    ASSERT_EQ(root.kind, Kind::object);
    // The indexing below relies on this count, so it must stop the test when it fails.
    ASSERT_EQ(root.members.size(), 3u);
    EXPECT_EQ(root.members[0].first, "z");
    EXPECT_EQ(root.members[1].first, "a");
    EXPECT_EQ(root.members[2].first, "m");
    // The text is kept instead of a converted value; otherwise 3.0 could not be told from 3.
    EXPECT_EQ(root.members[0].second.text, "3.0");
    const auto& numbers = root.members[1].second.items;
    EXPECT_EQ(numbers[0].text, "1e2");
    EXPECT_EQ(numbers[1].text, "-0");
    // The spelling decides, not the value: 1e2 is 100, but the exponent rules it out, and the
    // minus sign rules out -0.
    EXPECT_FALSE(strict_json::is_plain_unsigned(numbers[0]));
    EXPECT_FALSE(strict_json::is_plain_unsigned(numbers[1]));
    EXPECT_TRUE(strict_json::is_plain_unsigned(numbers[2]));
    EXPECT_EQ(strict_json::as_double(numbers[3]), 0.15);
    EXPECT_EQ(root.members[2].second.text, "日😀\n");
    // The position is that of the value, here the opening bracket at column 18, not that of its
    // key at column 13.
    EXPECT_EQ(root.members[1].second.position.column, 18u);
}

TEST(StrictJson, AcceptsTheDeepestNestingBelowTheLimitAndTinyNumbers) {
    EXPECT_TRUE(strict_json::parse(nested(127)));
    // Too small a number rounds to 0.0 and is accepted, while one too large, such as 1e400, is
    // refused.
    auto tiny = strict_json::parse("1e-400");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(strict_json::as_double(*tiny), 0.0);
}

// The page's messages are one line the page wrote: neither values nor faults name places there.
TEST(StrictJson, PageMessagesReadWithoutPlaces) {
    const auto node = strict_json::parse(R"({"b": 3.0, "a": -1})", strict_json::Positions::dropped);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->members[0].first, "b");  // in the order of the text
    EXPECT_EQ(strict_json::where(node->members[1].second.position), "");
    EXPECT_EQ(strict_json::parse(nested(200), strict_json::Positions::dropped).error(),
              "nesting deeper than 127 levels is not allowed");
    EXPECT_EQ(strict_json::parse("{\"a\":1,\"a\":2}", strict_json::Positions::dropped).error(), "duplicate key `a`");
}

// The chunks of one call compare by value: where a value stood, or how space was written, does not
// matter; how a number was written does.
TEST(StrictJson, SameValueComparesValuesNotTheirPlaces) {
    const auto value = [](const char* text) { return strict_json::parse(text).value(); };
    EXPECT_TRUE(strict_json::same_value(value(R"({"a":[1,"x",null]})"), value("{ \"a\" :\n [1, \"x\", null] }")));
    // Besides the spelling of numbers, the order of members counts: the same two members swapped
    // are a different value.
    const struct {
        const char* a;
        const char* b;
    } different[] = {{"3", "3.0"}, {R"({"a":1,"b":2})", R"({"b":2,"a":1})"}, {"[1]", "[1,1]"}, {"true", "false"}};
    for (const auto& [a, b] : different) EXPECT_FALSE(strict_json::same_value(value(a), value(b))) << a << " " << b;

    // Built by hand, since JSON text has no notation for a node of raw bytes.
    strict_json::Node bytes;
    bytes.kind = strict_json::Kind::bytes;
    bytes.raw = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
    strict_json::Node copy = bytes;
    // A second buffer with equal content: comparing the shared pointers instead of the bytes would
    // make this pair differ.
    copy.raw = std::make_shared<const std::vector<std::uint8_t>>(*bytes.raw);
    EXPECT_TRUE(strict_json::same_value(bytes, copy));
    EXPECT_EQ(strict_json::describe(bytes), "bytes");
}

// Depth counts arrays and objects alike, and only outside strings.
TEST(StrictJson, CountsDepthOutsideStringsOnly) {
    // Rows marked false need not parse. The last one opens 200 brackets but never goes deeper than
    // 100; its second value is an error of another kind. The unclosed row shows that the depth is
    // refused before the missing ends matter.
    const struct {
        const char* name;
        std::string text;
        bool too_deep;
    } cases[] = {
        {"flat", R"({"cmd":"settings_get","args":{}})", false},
        {"127 arrays", nested(127), false},
        {"128 arrays", nested(128), true},
        {"127 objects", objects(127), false},
        {"128 objects", objects(128), true},
        {"20000 deep, never closed", std::string(20000, '['), true},
        {"brackets inside strings do not count", "[\"" + std::string(500, '[') + "\"]", false},
        {"an escaped quote does not end the string", "[\"\\\"" + std::string(500, '{') + "\"]", false},
        {"depth counts back down", nested(100) + nested(100), false},
    };
    for (const auto& c : cases) {
        const auto parsed = strict_json::parse(c.text);
        // Only the start is compared, because the full error goes on with the position.
        const bool refused_as_deep = !parsed && parsed.error().starts_with(input_limits::too_deep_text());
        EXPECT_EQ(refused_as_deep, c.too_deep) << c.name;
    }
}
