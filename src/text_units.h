#pragma once
// Counting and checking text the way the stored records define it: lengths in Unicode code
// points (or UTF-16 code units where the page measures offsets), readings in hiragana.
// Every function but is_utf8 and utf8_lossy expects valid UTF-8 (text parsed from JSON is).
#include <cstddef>
#include <string>
#include <string_view>

namespace sorumika::text {

bool is_utf8(std::string_view bytes);

// Bytes that are not valid UTF-8 become U+FFFD, one per maximal bad sequence.
std::string utf8_lossy(std::string_view bytes);

std::size_t code_points(std::string_view utf8);

std::u16string utf16(std::string_view utf8);

// The length the page sees: UTF-16 code units (two for a character above U+FFFF).
std::size_t utf16_units(std::string_view utf8);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view utf8);

// A reading: min_len to max_len code points, each hiragana U+3041..U+3096 or the long-vowel
// mark U+30FC.
bool is_reading(std::string_view utf8, std::size_t min_len, std::size_t max_len);

}  // namespace sorumika::text
