#pragma once
// The one place that reads UTF-8: checking it, walking it code point by code point, counting it
// the way the stored records and settings do (code points, or UTF-16 code units where the page
// measures offsets), trimming Unicode White_Space and telling readings in hiragana.
// Every function walks malformed bytes too: each such byte reads as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorumika::text {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view bytes);

// Bytes that are not valid UTF-8 become U+FFFD, one per maximal bad sequence.
std::string utf8_lossy(std::string_view bytes);

// Decodes the code point at `pos` and advances `pos` past it. A malformed sequence yields
// U+FFFD and advances by one byte, so every input is walked to its end.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The number of code points (a malformed byte counts as one).
std::size_t code_points(std::string_view utf8);

std::u16string utf16(std::string_view utf8);

// The length the page sees: UTF-16 code units (two for a character above U+FFFF).
std::size_t utf16_units(std::string_view utf8);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view utf8);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

// A reading: min_len to max_len code points, each hiragana U+3041..U+3096 or the long-vowel
// mark U+30FC.
bool is_reading(std::string_view utf8, std::size_t min_len, std::size_t max_len);

}  // namespace sorumika::text
