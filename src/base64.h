#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding to a multiple of four), the
// form bytes take between the page and the native side.
#include <optional>
#include <string>
#include <string_view>

namespace sorumika::base64 {

std::string encode(std::string_view bytes);
// The same text appended to `out`, written in place (no copy of an encoded whole).
void append(std::string& out, std::string_view bytes);

// `encode` with `before` and `after` around the text, made in one allocation of the final
// size: a JSON string of Base64 for bytes of a GB is built without a second copy.
std::string encode_between(char before, std::string_view bytes, char after);

// The bytes of a canonical standard Base64 text; nullopt for anything else: a character
// outside the alphabet (white space included), a length that is not a multiple of four,
// padding that is missing, misplaced or too long, or padding bits that are not zero.
std::optional<std::string> decode(std::string_view text);

}  // namespace sorumika::base64
