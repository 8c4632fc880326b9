#pragma once
// Limits on what comes from outside (the page's messages, the files of the configuration
// folder): how deep JSON may nest before the reader refuses it, and how much of a bad value an
// error text may quote. Depends on nothing, so the shell can use it too.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorumika::input_limits {

// Arrays and objects nested this deep are refused: every record the program reads is a few
// levels deep, and the readers must never recurse on a depth an outsider chooses.
inline constexpr std::size_t kMaxDepth = 128;

// "nesting deeper than 127 levels is not allowed"
std::string too_deep_text();

// At most this many characters of a value go into an error text.
inline constexpr std::size_t kQuotedChars = 64;

// The value itself when it is short, else its first kQuotedChars characters followed by "…".
// Cuts only between UTF-8 sequences, so valid UTF-8 stays valid.
std::string quoted(std::string_view value);

}  // namespace sorumika::input_limits
