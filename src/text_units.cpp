#include "text_units.h"

#include <algorithm>
#include <vector>

namespace sorumika::text {
namespace {

// Looks at the sequence at the front of `s`. Returns its length when it is valid UTF-8 (and
// sets `valid`), else the length of its longest valid-looking start, which a lossy reading
// replaces by one U+FFFD.
std::size_t sequence_at(std::string_view s, bool& valid) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    valid = true;
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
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
        const auto b = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
        if (i >= s.size() || b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) {
            valid = false;
            return i;
        }
    }
    return len;
}

// Decodes the code point at the front of valid UTF-8 and advances past it.
char32_t next_code_point(std::string_view& s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    len = std::min(len, s.size());
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    s.remove_prefix(len);
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        std::string_view rest = s;
        next_code_point(rest);
        out.push_back(s.substr(0, s.size() - rest.size()));
        s = rest;
    }
    return out;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        bool valid;
        const std::size_t len = sequence_at(bytes, valid);
        if (!valid) return false;
        bytes.remove_prefix(len);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        bool valid;
        const std::size_t len = sequence_at(bytes, valid);
        out.append(valid ? bytes.substr(0, len) : std::string_view("\xEF\xBF\xBD"));
        bytes.remove_prefix(len);
    }
    return out;
}

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::u16string utf16(std::string_view s) {
    std::u16string out;
    while (!s.empty()) {
        char32_t cp = next_code_point(s);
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

std::size_t utf16_units(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::string_view trim_white_space(std::string_view s) {
    auto chars = characters(s);
    auto white = [](std::string_view ch) {
        std::string_view rest = ch;
        return is_white_space(next_code_point(rest));
    };
    auto first = std::find_if_not(chars.begin(), chars.end(), white);
    if (first == chars.end()) return {};
    auto last = std::find_if_not(chars.rbegin(), chars.rend(), white);
    const char* begin = first->data();
    const char* end = last->data() + last->size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

bool is_reading(std::string_view s, std::size_t min_len, std::size_t max_len) {
    std::size_t n = 0;
    while (!s.empty()) {
        const char32_t c = next_code_point(s);
        if (!((c >= 0x3041 && c <= 0x3096) || c == 0x30FC)) return false;
        ++n;
    }
    return n >= min_len && n <= max_len;
}

}  // namespace sorumika::text
