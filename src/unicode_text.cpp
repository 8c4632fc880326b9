/*
 * Decodes, checks, counts, trims and encodes UTF-8. decode holds the validity rules and reports
 * failure as length 0; is_valid_utf8 stops there, while next_code_point turns it into U+FFFD and
 * one byte of progress. Counting and trimming walk the text through next_code_point.
 */
#include "unicode_text.h"

namespace sorumika::unicode {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed sequence at `pos`; returns its length, or 0 when malformed.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t c;
    // The smallest value that needs this length; anything below it is an overlong form. C0 80
    // decodes to 0, which is under 0x80, and is refused.
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed as a whole, so a final E2 82 is
    // walked as two U+FFFD.
    if (pos + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Checked on the finished value, because the lead byte masks also let through F5 to F7 and the
    // surrogates: ED A0 80 gives 0xD800 and fails here. out is left untouched on failure.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    char32_t c;
    while (pos < bytes.size()) {
        const std::size_t n = decode(bytes, pos, c);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    char32_t c;
    const std::size_t n = decode(text, pos, c);
    if (n == 0) {
        ++pos;
        return kReplacement;
    }
    pos += n;
    return c;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
    return count;
}

// Returns a view into text, valid only while those bytes are. White space between other characters
// stays, since end moves up again after each character that is not white space.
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

// c is not checked, so it must be a valid code point. U+3042 becomes E3 81 82.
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

}  // namespace sorumika::unicode
