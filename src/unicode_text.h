#pragma once
// Small UTF-8 helpers for the rules that count characters (code points) and trim the
// Unicode White_Space characters, as the settings and the secret stores do.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorumika::unicode {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// Decodes the code point at `pos` and advances `pos` past it. A malformed sequence yields
// U+FFFD and advances by one byte, so every input is walked to its end.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The number of code points (a malformed byte counts as one).
std::size_t code_point_count(std::string_view text);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace sorumika::unicode
