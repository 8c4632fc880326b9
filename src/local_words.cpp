#include "local_words.h"

#include <charconv>

#include "text_units.h"
#include "unicode_text.h"

namespace sorumika::local {
namespace {

std::optional<std::string> unless_blank(std::string_view field) {
    if (field.empty() || field == "*") return std::nullopt;
    return std::string(field);
}

// Cuts the front of `rest` up to the next tab; the last field keeps any further tabs.
std::string_view next_field(std::string_view& rest, bool last) {
    const std::size_t tab = last ? std::string_view::npos : rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
    return field;
}

bool is_pron_char(char32_t c) { return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC; }

bool all_pron_chars(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();)
        if (!is_pron_char(unicode::next_code_point(s, pos))) return false;
    return true;
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(s, plain);
    out += '"';
}

void append_optional(std::string& out, const std::optional<std::string>& s) {
    if (s)
        append_json_string(out, *s);
    else
        out += "null";
}

void append_number(std::string& out, std::size_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

}  // namespace

std::vector<Word> parse(std::string_view output) {
    std::vector<Word> words;
    while (!output.empty()) {
        const std::size_t lf = output.find('\n');
        std::string_view line = output.substr(0, lf);
        output.remove_prefix(lf == std::string_view::npos ? output.size() : lf + 1);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line == "EOS") continue;

        const std::string_view surface = next_field(line, false);
        const std::string_view pron = next_field(line, false);
        const std::string_view pos = next_field(line, false);
        const std::string_view form = next_field(line, true);
        if (surface.empty()) continue;
        words.push_back({std::string(surface), unless_blank(pron), std::string(pos), unless_blank(form)});
    }
    return words;
}

Result<std::vector<LocalToken>> locate(std::string_view text, std::vector<Word> words) {
    std::vector<LocalToken> tokens;
    tokens.reserve(words.size());
    std::size_t at = 0;     // bytes into the text
    std::size_t units = 0;  // the same place in UTF-16 code units
    for (Word& word : words) {
        while (at < text.size() && !text.substr(at).starts_with(word.surface)) {
            std::size_t next = at;
            const char32_t c = unicode::next_code_point(text, next);
            if (!unicode::is_white_space(c)) break;
            units += c > 0xFFFF ? 2 : 1;
            at = next;
        }
        if (!text.substr(at).starts_with(word.surface)) return fail(kMismatchText);
        const std::size_t length = text::utf16_units(word.surface);
        at += word.surface.size();
        tokens.push_back({std::move(word.surface), std::move(word.pron), std::move(word.form),
                          std::move(word.pos), units, units + length});
        units += length;
    }
    return tokens;
}

std::optional<std::string> check_pron(const std::vector<LocalToken>& tokens) {
    std::size_t prons = 0;
    std::size_t odd = 0;
    for (const LocalToken& token : tokens) {
        if (!token.pron) continue;
        ++prons;
        if (!all_pron_chars(*token.pron)) ++odd;
    }
    if (prons > 3 && odd * 2 > prons) return kNotUnidicText;
    return std::nullopt;
}

std::string tokens_json(const std::vector<LocalToken>& tokens) {
    std::string out;
    out.reserve(tokens.size() * 96 + 2);
    out += '[';
    for (const LocalToken& t : tokens) {
        if (out.size() > 1) out += ',';
        out += "{\"surface\":";
        append_json_string(out, t.surface);
        out += ",\"pron\":";
        append_optional(out, t.pron);
        out += ",\"form\":";
        append_optional(out, t.form);
        out += ",\"pos\":";
        append_json_string(out, t.pos);
        out += ",\"begin\":";
        append_number(out, t.begin);
        out += ",\"end\":";
        append_number(out, t.end);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace sorumika::local
