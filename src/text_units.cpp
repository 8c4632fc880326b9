/*
 * Decodes, measures and trims UTF-8 text. sequence_at judges which bytes form a valid sequence;
 * is_utf8 and utf8_lossy call it directly, while the counting, trimming and checking functions
 * reach it through next_code_point. Each walk keeps a byte position that moves by at least one
 * byte per step, so it ends on any input. Malformed bytes are handled in two ways: utf8_lossy
 * replaces a whole bad sequence at once, next_code_point gives U+FFFD and moves on by a single
 * byte.
 */
#include "text_units.h"

namespace sorumika::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Looks at the sequence starting at `pos`. Returns its length when it is valid UTF-8 (and
// sets `valid`), else the length of its longest valid-looking start, which a lossy reading
// replaces by one U+FFFD.
std::size_t sequence_at(std::string_view s, std::size_t pos, bool& valid) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    valid = true;
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. lo and hi
    // bound the second byte alone, where they shut out longer overlong forms, surrogates and
    // values above U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        valid = false;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (pos + i >= s.size()) {
            valid = false;
            return i;
        }
        const auto b = static_cast<unsigned char>(s[pos + i]);
        // The failing byte is not counted, as it may start a sequence of its own: E2 82 41 stops
        // at i = 2 and returns 2, so 41 is read next as the letter A.
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) {
            valid = false;
            return i;
        }
    }
    return len;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        bool valid;
        pos += sequence_at(bytes, pos, valid);
        if (!valid) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        bool valid;
        const std::size_t len = sequence_at(bytes, pos, valid);
        out.append(valid ? bytes.substr(pos, len) : std::string_view("\xEF\xBF\xBD"));
        pos += len;
    }
    return out;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    bool valid;
    const std::size_t len = sequence_at(text, pos, valid);
    if (!valid) {
        ++pos;
        return kReplacement;
    }
    const auto b0 = static_cast<unsigned char>(text[pos]);
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += len;
    return cp;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
    return count;
}

std::u16string utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = next_code_point(text, pos);
        // Values above U+FFFF become a surrogate pair of 10 bits each: U+1F600 less 0x10000 is
        // 0xF600, which gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::size_t utf16_units(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) n += next_code_point(text, pos) >= 0x10000 ? 2 : 1;
    return n;
}

// The result is a view into text, so it lives only as long as those bytes. For " a b " begin is 1
// and end is 4; if all is white space, both reach text.size() and the view is empty.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    // Walk forward once more to find where the trailing run of white space starts.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_white_space(next_code_point(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

// Does not check c, so the caller must pass a valid code point, neither a surrogate nor above
// U+10FFFF.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Stops at the first character outside the set, which includes the U+FFFD of a malformed byte. An
// empty text passes only when min_len is 0.
bool is_reading(std::string_view text, std::size_t min_len, std::size_t max_len) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_code_point(text, pos);
        if (!((c >= 0x3041 && c <= 0x3096) || c == 0x30FC)) return false;
        ++n;
    }
    return n >= min_len && n <= max_len;
}

}  // namespace sorumika::text
