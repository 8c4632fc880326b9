/*
 * Reads a JSON text into a tree of nodes by recursive descent, and compares, searches and
 * describes such trees. parse refuses text that is not UTF-8 first, then lets Parser move one
 * index, i_, forward through the text; value picks a branch by the first character, and array and
 * object call back into it. A fault is thrown as a ParseError with a byte offset, which parse
 * catches and turns into a failed result. Line and column come from a second cursor that also only
 * moves forward.
 */
#include "strict_json.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "text_units.h"

namespace sorumika::strict_json {
namespace {

// Thrown inside Parser and caught in parse. The offset counts bytes and becomes a line and column
// only there.
struct ParseError {
    std::string message;
    std::size_t offset;
};

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// JSON numbers are read in the "C" locale whatever locale the program runs in.
std::optional<double> number_value(const std::string& text) {
    // Created once and kept for the life of the program. Under a locale with a decimal comma,
    // plain strtod would stop at the dot of 1.5, and the end check below would refuse the number.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    char* end = nullptr;
    const double value = ::strtod_l(text.c_str(), &end, c_locale);
    // The whole text must be used up and the result finite: 1e999 becomes infinity and is refused,
    // while 1e-999 merely underflows and passes.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

class Parser {
  public:
    Parser(std::string_view text, Positions positions) : text_(text), keep_positions_(positions == Positions::kept) {}

    Node document() {
        // The mark is valid UTF-8, so the check in parse lets it through and it needs its own test
        // here.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") throw ParseError{"byte-order mark is not allowed", 0};
        skip_space();
        if (at_end()) throw ParseError{"EOF while parsing a value", i_};
        Node root = value(0);
        skip_space();
        // A text such as "1 2" stops here with offset 2.
        if (!at_end()) throw ParseError{"trailing characters", i_};
        return root;
    }

    // Line and column of a byte offset; offsets are asked for in increasing order.
    Position position(std::size_t offset) {
        for (; scanned_ < offset && scanned_ < text_.size(); ++scanned_) {
            const unsigned char c = static_cast<unsigned char>(text_[scanned_]);
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column_;
            }
        }
        return {line_, column_};
    }

  private:
    bool at_end() const { return i_ >= text_.size(); }
    // Does no bounds check, so callers make sure first that a character is left.
    char peek() const { return text_[i_]; }

    void skip_space() {
        while (!at_end() && is_json_space(peek())) ++i_;
    }

    // Expects a character at i_. The depth counts the containers around this value, 0 for the
    // root.
    Node value(std::size_t depth) {
        Node node;
        // Taken before any child is parsed, which keeps the offsets given to position in
        // increasing order.
        if (keep_positions_) node.position = position(i_);
        switch (peek()) {
            case '{':
                object(node, depth + 1);
                break;
            case '[':
                array(node, depth + 1);
                break;
            case '"':
                node.kind = Kind::string;
                node.text = string();
                break;
            case 't':
                literal("true");
                node.kind = Kind::boolean;
                node.boolean = true;
                break;
            case 'f':
                literal("false");
                node.kind = Kind::boolean;
                break;
            case 'n':
                literal("null");
                // A fresh node is already of kind null.
                break;
            default:
                if (peek() == '-' || is_digit(peek())) {
                    node.kind = Kind::number;
                    node.text = number();
                } else {
                    throw ParseError{"expected value", i_};
                }
        }
        return node;
    }

    void literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off "tru" compares unequal without reading
        // past it.
        if (text_.substr(i_, word.size()) != word) throw ParseError{"expected value", i_};
        i_ += word.size();
    }

    std::string number() {
        const std::size_t start = i_;
        if (peek() == '-') ++i_;
        if (at_end() || !is_digit(peek())) throw ParseError{"invalid number", start};
        // A zero ends the integer part. In 01 the number is 0, and the 1 is left over for the
        // caller to refuse.
        if (peek() == '0') {
            ++i_;
        } else {
            while (!at_end() && is_digit(peek())) ++i_;
        }
        if (!at_end() && peek() == '.') {
            ++i_;
            if (at_end() || !is_digit(peek())) throw ParseError{"invalid number", start};
            while (!at_end() && is_digit(peek())) ++i_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++i_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            if (at_end() || !is_digit(peek())) throw ParseError{"invalid number", start};
            while (!at_end() && is_digit(peek())) ++i_;
        }
        const std::string written(text_.substr(start, i_ - start));
        // The conversion only tests the range. The node keeps the written form, so 1.0 and 1 stay
        // distinct.
        if (!number_value(written)) throw ParseError{"number out of range", start};
        return written;
    }

    // Starts just after the "u" of an escape and moves past four digits, each adding four bits:
    // 00e9 gives 0xE9.
    unsigned hex4() {
        if (i_ + 4 > text_.size()) throw ParseError{"EOF while parsing a string", text_.size()};
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[i_++];
            value <<= 4;
            if (is_digit(c))
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                throw ParseError{"invalid escape", i_ - 1};
        }
        return value;
    }

    std::string string() {
        ++i_;  // the opening quote
        std::string out;
        for (;;) {
            if (at_end()) throw ParseError{"EOF while parsing a string", i_};
            const char c = text_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                throw ParseError{"control character (\\u0000-\\u001F) found while parsing a string", i_};
            if (c != '\\') {
                // Plain characters are copied a run at a time: page messages carry whole manuscripts.
                const std::size_t start = i_;
                while (i_ < text_.size() && text_[i_] != '"' && text_[i_] != '\\' &&
                       static_cast<unsigned char>(text_[i_]) >= 0x20)
                    ++i_;
                // The run holds at least one character, because the quote, backslash and control
                // cases were ruled out above, so the loop always advances.
                out.append(text_.data() + start, i_ - start);
                continue;
            }
            // Remembered so that a bad escape or lone surrogate is reported at its backslash and
            // not where reading stopped.
            const std::size_t escape_at = i_;
            ++i_;
            if (at_end()) throw ParseError{"EOF while parsing a string", i_};
            switch (text_[i_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t code = hex4();
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        throw ParseError{"lone trailing surrogate in hex escape", escape_at};
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (text_.substr(i_, 2) != "\\u")
                            throw ParseError{"lone leading surrogate in hex escape", escape_at};
                        i_ += 2;
                        const char32_t low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF)
                            throw ParseError{"lone leading surrogate in hex escape", escape_at};
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    text::append_utf8(out, code);
                    break;
                }
                default:
                    throw ParseError{"invalid escape", escape_at};
            }
        }
    }

    // Bounds the recursion, and so the stack a hostile nesting could use. The outermost container
    // has depth 1, so with a limit of 128, 127 nested containers pass and the next is refused.
    void enter(std::size_t depth) {
        if (depth >= kMaxDepth) throw ParseError{input_limits::too_deep_text(), i_};
    }

    void array(Node& node, std::size_t depth) {
        enter(depth);
        node.kind = Kind::array;
        ++i_;
        skip_space();
        if (at_end()) throw ParseError{"EOF while parsing a list", i_};
        // Only an array with nothing in it may close here. After a comma the loop expects a value,
        // so "[1,]" fails at the bracket with "expected value".
        if (peek() == ']') {
            ++i_;
            return;
        }
        for (;;) {
            skip_space();
            if (at_end()) throw ParseError{"EOF while parsing a list", i_};
            node.items.push_back(value(depth));
            skip_space();
            if (at_end()) throw ParseError{"EOF while parsing a list", i_};
            if (peek() == ']') {
                ++i_;
                return;
            }
            if (peek() != ',') throw ParseError{"expected `,` or `]`", i_};
            ++i_;
        }
    }

    void object(Node& node, std::size_t depth) {
        enter(depth);
        node.kind = Kind::object;
        ++i_;
        skip_space();
        if (at_end()) throw ParseError{"EOF while parsing an object", i_};
        if (peek() == '}') {
            ++i_;
            return;
        }
        std::unordered_set<std::string> keys;
        for (;;) {
            skip_space();
            if (at_end()) throw ParseError{"EOF while parsing an object", i_};
            // This also refuses a comma before the closing brace, as in {"a":1,}.
            if (peek() != '"') throw ParseError{"key must be a string", i_};
            const std::size_t key_at = i_;
            std::string key = string();
            // The set takes a copy of the key, since the original is moved into the member below.
            if (!keys.insert(key).second) throw ParseError{"duplicate key `" + input_limits::quoted(key) + "`", key_at};
            skip_space();
            if (at_end()) throw ParseError{"EOF while parsing an object", i_};
            if (peek() != ':') throw ParseError{"expected `:`", i_};
            ++i_;
            skip_space();
            if (at_end()) throw ParseError{"EOF while parsing a value", i_};
            Node member = value(depth);
            node.members.emplace_back(std::move(key), std::move(member));
            skip_space();
            if (at_end()) throw ParseError{"EOF while parsing an object", i_};
            if (peek() == '}') {
                ++i_;
                return;
            }
            if (peek() != ',') throw ParseError{"expected `,` or `}`", i_};
            ++i_;
        }
    }

    // Only a view: the caller's text must outlive the parser. The nodes copy what they need from
    // it.
    std::string_view text_;
    bool keep_positions_;
    std::size_t i_ = 0;
    // The cursor of position, separate from i_. line_ and column_ always describe the character at
    // this offset.
    std::size_t scanned_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

// Returns the byte offset of the first fault, or the text's size when there is none. An ASCII
// character also advances by one byte, so the test needs a byte of 0x80 or above as well.
std::size_t first_invalid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        text::next_code_point(text, pos);
        // A malformed sequence is stepped over one byte at a time.
        if (pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) return start;
    }
    return text.size();
}

}  // namespace

Result<Node> parse(std::string_view text, Positions positions) {
    Parser parser(text, positions);
    const bool kept = positions == Positions::kept;
    // Done before parsing, so string can copy runs of bytes without checking their encoding.
    if (!text::is_utf8(text)) {
        const Position at = kept ? parser.position(first_invalid_utf8(text)) : Position{};
        return fail("the text is not UTF-8" + where(at));
    }
    try {
        return parser.document();
    } catch (const ParseError& error) {
        return fail(error.message + (kept ? where(parser.position(error.offset)) : ""));
    }
}

// Numbers are compared as written, so 1 and 1.0 differ, and members in order, so the same keys in
// another order differ too. Positions are ignored.
bool same_value(const Node& a, const Node& b) {
    if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.items.size() != b.items.size() ||
        a.members.size() != b.members.size() || a.incoming != b.incoming)
        return false;
    // Equal when both share one buffer or both are absent; otherwise both must exist and hold
    // equal bytes. Bytes still arriving were compared above by pointer alone.
    if (a.raw != b.raw && (!a.raw || !b.raw || *a.raw != *b.raw)) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!same_value(a.items[i], b.items[i])) return false;
    for (std::size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].first != b.members[i].first || !same_value(a.members[i].second, b.members[i].second))
            return false;
    return true;
}

// Searches from the front. The pointer leads into the object's own member list, so it is valid
// only while that list is unchanged.
const Node* member(const Node& object, std::string_view key) {
    for (const auto& [name, value] : object.members)
        if (name == key) return &value;
    return nullptr;
}

std::string where(const Position& position) {
    if (position.line == 0) return "";
    return " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
}

std::string describe(const Node& node) {
    switch (node.kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return node.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::number:
            // The written form decides the name: 1e2 is a floating point although its value is
            // whole, and -0 is an integer.
            return (node.text.find_first_of(".eE") == std::string::npos ? "integer `" : "floating point `") +
                   input_limits::quoted(node.text) + "`";
        case Kind::string:
            return "string \"" + input_limits::quoted(node.text) + "\"";
        case Kind::array:
            return "sequence";
        case Kind::object:
            return "map";
        case Kind::bytes:
            return "bytes";
    }
    return "value";
}

// Says nothing about size: a number of thirty digits passes, so a caller that converts to an
// integer type must still check the range.
bool is_plain_unsigned(const Node& node) {
    return node.kind == Kind::number && !node.text.empty() &&
           node.text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits beyond a double's precision are rounded: 9007199254740993 comes back as 9007199254740992.
std::optional<double> as_double(const Node& node) {
    if (node.kind != Kind::number) return std::nullopt;
    return number_value(node.text);
}

}  // namespace sorumika::strict_json
