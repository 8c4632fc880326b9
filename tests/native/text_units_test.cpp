/*
 * Checks the UTF-8 helpers on valid, cut and malformed text: replacing bad bytes, counting,
 * trimming, checking readings and walking by code point. Two replacement rules stand side by side:
 * utf8_lossy turns a cut sequence into a single U+FFFD, while next_code_point yields one for each
 * of its bytes.
 */
#include <gtest/gtest.h>

#include "text_units.h"

using namespace sorumika;

TEST(TextUnits, LossyUtf8ReplacesEachBadSequenceOnce) {
    const std::pair<std::string, std::string> rows[] = {
        {"/home/u/辞書", "/home/u/辞書"},       {"/d/\xff\xfe", "/d/\uFFFD\uFFFD"},
        {"/d/\xe8\xbe", "/d/\uFFFD"},            // a cut three-byte sequence
        {"\xe0\x80x", "\uFFFD\uFFFDx"},          // overlong start: each byte on its own
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"a\xf0\x9f\x98", "a\uFFFD"},
    };
    for (const auto& [bytes, expected] : rows) {
        EXPECT_EQ(text::utf8_lossy(bytes), expected) << bytes;
        // Valid text is exactly what utf8_lossy leaves alone; this shortcut works because no input
        // row contains U+FFFD itself.
        EXPECT_EQ(text::is_utf8(bytes), bytes == expected) << bytes;
    }
}

TEST(TextUnits, CountsCodePointsAndUtf16Units) {
    EXPECT_EQ(text::code_points("𠮷野家"), 3u);
    EXPECT_EQ(text::utf16("𠮷野家").size(), 4u);
    // U+20BB7 minus 0x10000 is 0x10BB7: its upper bits 0x42 added to 0xD800 give 0xD842, and its
    // low ten bits 0x3B7 added to 0xDC00 give 0xDFB7.
    EXPECT_EQ(text::utf16("𠮷")[0], 0xD842);
    EXPECT_EQ(text::utf16("𠮷")[1], 0xDFB7);
    for (const char* s : {"", "a", "\u00e9", "野", "𠮷野家", "a\u3000\r\n\U0001F600b"})
        EXPECT_EQ(text::utf16_units(s), text::utf16(s).size()) << s;
}

TEST(TextUnits, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(text::trim_white_space("\u3000 \t名前\u00a0\u2028"), "名前");
    EXPECT_EQ(text::trim_white_space(" a b "), "a b");
    EXPECT_EQ(text::trim_white_space("\u200b名\u200b"), "\u200b名\u200b");  // zero width space is not white space
    EXPECT_EQ(text::trim_white_space("  "), "");
}

TEST(TextUnits, ReadingsAreHiraganaAndTheLongVowelMark) {
    // The two numbers are the least and greatest length: an empty text passes from 0 but not from
    // 1, and three characters fail a maximum of 2.
    EXPECT_TRUE(text::is_reading("ぁゔゕゖー", 1, 32));
    EXPECT_TRUE(text::is_reading("", 0, 32));
    EXPECT_FALSE(text::is_reading("", 1, 32));
    EXPECT_FALSE(text::is_reading("ゝ", 1, 32));
    EXPECT_FALSE(text::is_reading("カ", 1, 32));
    EXPECT_FALSE(text::is_reading("か な", 1, 32));
    EXPECT_FALSE(text::is_reading("あああ", 1, 2));
}

TEST(TextUnits, MalformedBytesWalkAsOneReplacementEach) {
    // The first literal is split because a hex escape takes every hex digit after it and would
    // swallow the "b".
    const struct {
        std::string bytes;
        std::u32string code_points;
    } rows[] = {
        {"a\x80"
         "b",
         U"a\uFFFDb"},
        {"\xe8\xbe", U"\uFFFD\uFFFD"},                      // a cut sequence: one per byte, so the walk reaches the end
        {"\xc0\xaf", U"\uFFFD\uFFFD"},                      // overlong slash
        {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\x80\x89", U"\uFFFD\uFFFD"},                      // a stray continuation byte never decodes as a tab
        {"𠮷", U"𠮷"},
    };
    for (const auto& row : rows) {
        std::u32string walked;
        // next_code_point advances `pos` itself, so a call that did not move it would make this
        // loop endless.
        for (std::size_t pos = 0; pos < row.bytes.size();) walked += text::next_code_point(row.bytes, pos);
        EXPECT_EQ(walked, row.code_points) << row.bytes;
        EXPECT_EQ(text::code_points(row.bytes), row.code_points.size()) << row.bytes;
        // No row has white space at its ends, so trimming must return even malformed bytes
        // untouched.
        EXPECT_EQ(text::trim_white_space(row.bytes), row.bytes) << row.bytes;
    }
}

TEST(TextUnits, AppendsEachUtf8Length) {
    // One character for each encoded length, from 1 to 4 bytes.
    for (const char32_t c : {U'a', U'é', U'名', U'𠮷'}) {
        std::string out;
        text::append_utf8(out, c);
        std::size_t pos = 0;
        EXPECT_EQ(text::next_code_point(out, pos), c);
        // One call must consume the whole encoding, with no bytes left over.
        EXPECT_EQ(pos, out.size());
    }
}
