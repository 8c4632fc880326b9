/*
 * Turns MeCab's tab-separated output into words, gives each its UTF-16 range in the original text,
 * and writes the result as JSON. Lines splits the output, Locator keeps a position that only moves
 * forward, and PronCheck counts pronunciations for a verdict after the last word. parse, locate,
 * check_pron and tokens_json take these steps one at a time over lists, while answer_json takes
 * them in a single loop over views into the output. A change to one way must be made to the other,
 * or the two would answer differently.
 */
#include "local_words.h"

#include <algorithm>
#include <charconv>

#include "text_units.h"

namespace sorumika::local {
namespace {

// An asterisk is how MeCab dictionaries mark a feature without a value; it becomes null just as an
// empty field does.
bool is_blank(std::string_view field) {
    return field.empty() || field == "*";
}

std::optional<std::string> unless_blank(std::string_view field) {
    if (is_blank(field)) return std::nullopt;
    return std::string(field);
}

// Cuts the front of `rest` up to the next tab; the last field keeps any further tabs.
std::string_view next_field(std::string_view& rest, bool last) {
    // From "a", tab, "b", the first call returns "a" and leaves "b". Without a tab the field takes
    // everything and leaves `rest` empty, so a short line gives empty later fields instead of an
    // error.
    const std::size_t tab = last ? std::string_view::npos : rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
    return field;
}

bool is_pron_char(char32_t c) {
    // The katakana letters and the long vowel mark; the middle dot, 0x30FB, lies between them and
    // is left out.
    return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC;
}

bool all_pron_chars(std::string_view s) {
    // next_code_point moves `pos` past the character it reads, so the loop has no step of its own.
    for (std::size_t pos = 0; pos < s.size();)
        if (!is_pron_char(text::next_code_point(s, pos))) return false;
    return true;
}

// One output line's fields, pointing into the output.
struct Fields {
    std::string_view surface, pron, pos, form;
};

// Walks the output line by line; each call gives the next line that holds a word.
class Lines {
  public:
    explicit Lines(std::string_view output) : rest_(output) {}

    std::optional<Fields> next() {
        while (!rest_.empty()) {
            const std::size_t lf = rest_.find('\n');
            std::string_view line = rest_.substr(0, lf);
            rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
            // A carriage return is dropped only as part of a line ending; on a last line without a
            // line feed it stays in the field.
            if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            // The whole line is compared, so the word "EOS" in the text is kept: its line goes on
            // with a tab and more fields.
            if (line.empty() || line == "EOS") continue;
            Fields f;
            f.surface = next_field(line, false);
            f.pron = next_field(line, false);
            f.pos = next_field(line, false);
            f.form = next_field(line, true);
            // An empty surface would match at any place and give an empty range, so such a line is
            // passed over.
            if (!f.surface.empty()) return f;
        }
        return std::nullopt;
    }

  private:
    std::string_view rest_;
};

// Places surfaces one after another in the text.
class Locator {
  public:
    explicit Locator(std::string_view text) : text_(text) {}

    // The surface's [begin, end) in UTF-16 units, after any white space before it.
    std::optional<std::pair<std::size_t, std::size_t>> place(std::string_view surface) {
        // The surface is tried before a character is skipped, so one that itself begins with white
        // space is found at its start. In "a 𠮷", "a" gets [0, 1), the space moves units_ to 2, and
        // "𠮷" gets [2, 4) while at_ goes from byte 2 to 6.
        while (at_ < text_.size() && !text_.substr(at_).starts_with(surface)) {
            std::size_t next = at_;
            const char32_t c = text::next_code_point(text_, next);
            // Any other character means the output has left the text. Stopping here, not searching
            // ahead, reports the mismatch and keeps the pass linear.
            if (!text::is_white_space(c)) break;
            units_ += c > 0xFFFF ? 2 : 1;
            at_ = next;
        }
        if (!text_.substr(at_).starts_with(surface)) return std::nullopt;
        const std::size_t begin = units_;
        // Both positions must move by the same surface, or every later range would be shifted.
        units_ += text::utf16_units(surface);
        at_ += surface.size();
        return std::pair{begin, units_};
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;     // bytes
    std::size_t units_ = 0;  // the same place in UTF-16 code units
};

class PronCheck {
  public:
    void add(std::string_view pron) {
        ++prons_;
        if (!all_pron_chars(pron)) ++odd_;
    }
    Result<void> verdict() const {
        // Three pronunciations or fewer are too few to judge. Of four, two odd ones pass (4 > 4 is
        // false) and three are refused (6 > 4).
        if (prons_ > 3 && odd_ * 2 > prons_) return fail(kNotUnidicText);
        return done();
    }

  private:
    std::size_t prons_ = 0;
    std::size_t odd_ = 0;
};

// Copies runs of plain bytes whole and stops only at quotes, backslashes and control characters.
// The bytes of longer UTF-8 characters are 0x80 or above and pass unchanged; without the unsigned
// cast they could be negative and be taken for control characters.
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
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                // The two hex digits complete the escape: byte 0x1f ends in "1f".
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(s, plain);
    out += '"';
}

void append_optional(std::string& out, std::optional<std::string_view> s) {
    if (s)
        append_json_string(out, *s);
    else
        out += "null";
}

void append_number(std::string& out, std::size_t n) {
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void append_token(std::string& out, std::string_view surface, std::optional<std::string_view> pron,
                  std::optional<std::string_view> form, std::string_view pos, std::size_t begin, std::size_t end) {
    // More than the opening bracket in `out` means a token came before and a comma is needed; the
    // caller must therefore start with exactly "[".
    out += out.size() > 1 ? ",{\"surface\":" : "{\"surface\":";
    append_json_string(out, surface);
    out += ",\"pron\":";
    append_optional(out, pron);
    out += ",\"form\":";
    append_optional(out, form);
    out += ",\"pos\":";
    append_json_string(out, pos);
    out += ",\"begin\":";
    append_number(out, begin);
    out += ",\"end\":";
    append_number(out, end);
    out += '}';
}

// The view points into the given string and must not outlive it.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

}  // namespace

std::vector<Word> parse(std::string_view output) {
    std::vector<Word> words;
    words.reserve(static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')));
    Lines lines(output);
    while (const auto f = lines.next())
        words.push_back({std::string(f->surface), unless_blank(f->pron), std::string(f->pos), unless_blank(f->form)});
    return words;
}

Result<std::vector<LocalToken>> locate(std::string_view text, std::vector<Word> words) {
    std::vector<LocalToken> tokens;
    tokens.reserve(words.size());
    Locator locator(text);
    for (Word& word : words) {
        const auto span = locator.place(word.surface);
        if (!span) return fail(kMismatchText);
        tokens.push_back({std::move(word.surface), std::move(word.pron), std::move(word.form), std::move(word.pos),
                          span->first, span->second});
    }
    return tokens;
}

Result<void> check_pron(const std::vector<LocalToken>& tokens) {
    PronCheck check;
    // Words without a pronunciation, such as unknown ones, count neither for nor against the
    // dictionary.
    for (const LocalToken& token : tokens)
        if (token.pron) check.add(*token.pron);
    return check.verdict();
}

std::string tokens_json(const std::vector<LocalToken>& tokens) {
    std::string out = "[";
    for (const LocalToken& t : tokens) append_token(out, t.surface, view(t.pron), view(t.form), t.pos, t.begin, t.end);
    out += ']';
    return out;
}

Result<std::string> answer_json(std::string_view text, std::string_view output) {
    std::string out;
    out.reserve(output.size() * 4 + 64);  // about 3.6 bytes of JSON a byte of MeCab's output
    out += '[';
    Lines lines(output);
    Locator locator(text);
    PronCheck check;
    while (const auto f = lines.next()) {
        const auto span = locator.place(f->surface);
        if (!span) return fail(kMismatchText);
        std::optional<std::string_view> pron, form;
        if (!is_blank(f->pron)) {
            pron = f->pron;
            check.add(f->pron);
        }
        if (!is_blank(f->form)) form = f->form;
        append_token(out, f->surface, pron, form, f->pos, span->first, span->second);
    }
    // The verdict needs the whole output, so it comes after the loop and a refusal throws the
    // finished JSON away. A mismatch is thus reported first, as when locate runs before
    // check_pron.
    if (auto checked = check.verdict(); !checked) return fail(checked.error());
    out += ']';
    return out;
}

}  // namespace sorumika::local
