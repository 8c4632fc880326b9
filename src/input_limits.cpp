/*
 * Builds the short texts used to refuse bad input, counting characters rather than bytes where it
 * cuts.
 */
#include "input_limits.h"

namespace sorumika::input_limits {

std::string too_deep_text() {
    return "nesting deeper than " + std::to_string(kMaxDepth - 1) + " levels is not allowed";
}

std::string quoted(std::string_view value) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Of the bytes E3 81 82 only the first counts, so a cut lands just before a new character.
        const bool starts_char = (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
        if (starts_char && ++chars > kQuotedChars) return std::string(value.substr(0, i)) + "…";
    }
    return std::string(value);
}

}  // namespace sorumika::input_limits
