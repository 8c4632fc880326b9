#include "input_limits.h"

namespace sorumika::input_limits {

bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth >= kMaxDepth) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

std::string too_deep_text() {
    return "nesting deeper than " + std::to_string(kMaxDepth - 1) + " levels is not allowed";
}

std::string quoted(std::string_view value) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool starts_char = (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
        if (starts_char && ++chars > kQuotedChars) return std::string(value.substr(0, i)) + "…";
    }
    return std::string(value);
}

}  // namespace sorumika::input_limits
