#include <gtest/gtest.h>

#include <string>

#include "input_limits.h"

using namespace sorumika;

namespace {
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}
std::string objects(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "1" + std::string(depth, '}');
}
}  // namespace

TEST(InputLimits, TellsTextsNestedTooDeep) {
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
        {"closing brackets do not go below zero", std::string(500, ']') + nested(127), false},
        {"depth counts back down", nested(100) + nested(100), false},
    };
    for (const auto& c : cases) EXPECT_EQ(input_limits::nests_too_deep(c.text), c.too_deep) << c.name;
}

TEST(InputLimits, QuotesAShortPrefixOfALongValue) {
    const std::string kana64 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "あ";
        return s;
    }();
    const struct {
        const char* name;
        std::string value;
        std::string quoted;
    } cases[] = {
        {"short", "mine", "mine"},
        {"exactly the limit", std::string(64, 'x'), std::string(64, 'x')},
        {"one over", std::string(65, 'x'), std::string(64, 'x') + "…"},
        {"ten megabytes", std::string(10'000'000, 'x'), std::string(64, 'x') + "…"},
        {"counted in characters, cut between them", kana64 + "いう", kana64 + "…"},
        {"a character outside the BMP counts once", std::string(63, 'x') + "\xF0\xA0\xAE\xB7" + "yz",
         std::string(63, 'x') + "\xF0\xA0\xAE\xB7…"},
    };
    for (const auto& c : cases) EXPECT_EQ(input_limits::quoted(c.value), c.quoted) << c.name;
}
