/*
 * Checks that input_limits::quoted leaves a value of up to 64 characters unchanged and cuts a
 * longer one after the 64th, adding an ellipsis.
 */
#include <gtest/gtest.h>

#include <string>

#include "input_limits.h"

using namespace sorumika;

TEST(InputLimits, QuotesAShortPrefixOfALongValue) {
    // Each あ takes three bytes in UTF-8, so these 192 bytes still count as 64; a limit in bytes
    // would cut after 21 of them.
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
