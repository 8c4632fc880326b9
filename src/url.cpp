/*
 * Parses an absolute URL into a Url and writes it back as text, following the WHATWG URL rules
 * with no base URL. parse_url cleans the input with preprocess, then a Parser walks it byte by
 * byte through the states of State and fills in the parts from scheme to fragment. Host text goes
 * to parse_host, which picks the IPv6, opaque, IPv4 or domain rule. Parts are stored in their
 * final, encoded form, so pathname and href only join them. A failure at any step gives nullopt,
 * not a partly filled Url.
 */
#include "url.h"

#include <array>
#include <cstdio>

#include <glib.h>

#include "text_units.h"

namespace sorumika {
namespace {

constexpr int kEof = -1;

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Needs a hex digit, as it checks nothing itself. Setting bit 0x20 folds upper case into lower: F
// is 0x46, becomes 0x66 and gives 15.
int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Percent-encode sets; every byte of a non-ASCII character is in all of them.
bool in_c0_control_set(unsigned char c) {
    return c < 0x20 || c > 0x7E;
}
bool in_fragment_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) {
    return in_query_set(c) || c == '\'';
}
bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
           c == '|';
}

// The percent sign is in none of the sets above, so escapes already present in the input pass
// through and are not encoded twice.
template <class InSet>
void percent_encode(std::string& out, unsigned char c, InSet in_set) {
    if (!in_set(c)) {
        out += static_cast<char>(c);
        return;
    }
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    out += buf;
}

template <class InSet>
std::string percent_encode_all(std::string_view s, InSet in_set) {
    std::string out;
    for (unsigned char c : s) percent_encode(out, c, in_set);
    return out;
}

// Makes a single pass: %2541 becomes %41, not A. A percent sign without two hex digits after it
// stays as it is.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && is_hex_digit(s[i + 1]) && is_hex_digit(s[i + 2])) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Returns at least one part, which lets callers use back() without a test: an empty text gives one
// empty part, and "a." gives "a" and "". The parts are views into s.
std::vector<std::string_view> split_on_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// The IPv4 number parser; values are capped just above 2^32 so that overflow cannot wrap.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // The prefix decides the radix. 0x alone leaves no digits and reads as 0, a lone 0 stays
    // decimal, and 08 fails because 8 is no octal digit.
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (radix == 16 && is_hex_digit(c))
            digit = hex_value(c);
        else if (radix == 10 && is_digit(c))
            digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return std::nullopt;
        value = value * radix + digit;
        // The cap lies above every limit parse_ipv4 tests, so a capped value is still refused
        // there. One more step from it reaches at most 2^37 + 15, well inside 64 bits.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

bool ends_in_a_number(std::string_view s) {
    auto parts = split_on_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
    auto parts = split_on_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Takes the text between the brackets and returns the address with brackets around it. Groups are
// written into address from the left; compress holds the group index just after a double colon, or
// -1 if there was none, and the groups behind it are moved to the right end afterwards.
std::optional<std::string> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    int group_index = 0;
    int compress = -1;
    std::size_t p = 0;
    const auto c = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof; };

    if (c(p) == ':') {
        if (c(p + 1) != ':') return std::nullopt;
        p += 2;
        // The double colon takes up one group itself, so it stands for at least one zero group.
        compress = ++group_index;
    }
    while (c(p) != kEof) {
        if (group_index == 8) return std::nullopt;
        if (c(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++group_index;
            continue;
        }
        int value = 0;
        int length = 0;
        while (length < 4 && is_hex_digit(c(p))) {
            value = value * 16 + hex_value(c(p));
            ++p, ++length;
        }
        if (c(p) == '.') {
            if (length == 0) return std::nullopt;
            // These digits were read as hex, so step back and read them again as the first decimal
            // octet. An embedded IPv4 part needs two free groups, hence the limit of 6.
            p -= length;
            if (group_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (c(p) != kEof) {
                int octet = -1;
                if (numbers_seen > 0) {
                    if (c(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_digit(c(p))) return std::nullopt;
                while (is_digit(c(p))) {
                    const int number = c(p) - '0';
                    // -1 means no digit yet, which tells a missing octet from 0. A digit after a
                    // leading 0 is refused, so 0 passes and 01 does not.
                    if (octet == -1)
                        octet = number;
                    else if (octet == 0)
                        return std::nullopt;
                    else
                        octet = octet * 10 + number;
                    if (octet > 255) return std::nullopt;
                    ++p;
                }
                // Two octets share a group: 1 and 2 give 1 * 256 + 2 = 0x102. group_index moves on
                // after the second and the fourth.
                address[group_index] = static_cast<std::uint16_t>(address[group_index] * 0x100 + octet);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++group_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (c(p) == ':') {
            // A single colon must be followed by something. If that is a second colon, the next
            // round of the loop handles it as compression.
            ++p;
            if (c(p) == kEof) return std::nullopt;
        } else if (c(p) != kEof) {
            return std::nullopt;
        }
        address[group_index++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        // For 1::2 the groups read are 1, 0, 2 with compress = 2 and group_index = 3, so one swap
        // moves the 2 from index 2 to index 7 and leaves zeros between.
        int swaps = group_index - compress;
        group_index = 7;
        while (group_index != 0 && swaps > 0) {
            std::swap(address[group_index], address[compress + swaps - 1]);
            --group_index, --swaps;
        }
    } else if (group_index != 8) {
        return std::nullopt;
    }

    // Serialize, compressing the first longest run of two or more zero groups.
    int best_start = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        // Strictly greater keeps the earlier of two equal runs, and the starting length of 1 means
        // that a lone zero group is written out.
        if (j - i > best_length) best_start = i, best_length = j - i;
        i = j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", address[i]);
        out += buf;
        if (i != 7) out += ':';
    }
    return out + "]";
}

// Domain to ASCII with UTS #46 as the standard asks for non-strict parsing. ASCII names are
// only lower-cased; names with other characters (or ACE labels to verify) go through GLib's IDNA.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (unsigned char c : domain) ascii = ascii && c < 0x80;
    if (ascii) {
        std::string lower;
        for (char c : domain) lower += to_lower(c);
        for (auto label : split_on_dots(lower)) {
            if (label.substr(0, 4) != "xn--") continue;
            // GLib wants a NUL-terminated string, which a view into lower is not, hence the copy.
            // The decoded text only shows whether the label is valid; the ASCII form is what gets
            // returned, and decoded must be freed here.
            gchar* decoded = g_hostname_to_unicode(std::string(label).c_str());
            const bool valid = decoded != nullptr && decoded[0] != '\0';
            g_free(decoded);
            if (!valid) return std::nullopt;
        }
        return lower;
    }
    // Percent-decoding can yield any bytes: %FF arrives here as a lone FF and is refused before
    // GLib sees it.
    if (!text::is_utf8(domain)) return std::nullopt;
    gchar* converted = g_hostname_to_ascii(domain.c_str());
    if (converted == nullptr) return std::nullopt;
    std::string result(converted);
    g_free(converted);
    if (result.empty()) return std::nullopt;
    return result;
}

// Hosts of non-special schemes are neither decoded nor lower-cased; only control and non-ASCII
// bytes are encoded. An empty input gives an empty host, which href treats differently from no
// host.
std::optional<std::string> parse_opaque_host(std::string_view input) {
    for (unsigned char c : input)
        if (is_forbidden_host_code_point(c)) return std::nullopt;
    return percent_encode_all(input, in_c0_control_set);
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque) return parse_opaque_host(input);
    // The order matters. Decoding comes first, so an escaped slash, %2F, turns into a real one and
    // is caught by the forbidden check below, and the IPv4 test sees the ASCII form of the name.
    const std::string domain = percent_decode(input);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    for (unsigned char c : *ascii)
        if (is_forbidden_domain_code_point(c)) return std::nullopt;
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

bool is_single_dot(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}

// Path segments reach this test percent-encoded, never decoded, so escaped dots have to be matched
// by their spelling.
bool is_double_dot(std::string_view s) {
    std::string lower;
    for (char c : s) lower += to_lower(c);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The stages of Parser::run. A state that wants the next one to see the same byte steps p_ back by
// one, which cancels the loop's own ++p_.
enum class State {
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Meant for one use: run moves url_ out at the end, so each input needs its own Parser. The input
// must have been through preprocess, as the states do not filter tabs or line breaks.
class Parser {
  public:
    explicit Parser(std::string input) : input_(std::move(input)) {}

    // buffer collects the part being read. A state that stores it must also clear it before the
    // next part starts; the one exception is a drive letter found in FileHost, which is handed on
    // to Path.
    std::optional<Url> run() {
        State state = State::SchemeStart;
        std::string buffer;
        bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
        std::string query_buffer;

        for (p_ = 0;; ++p_) {
            const int c = at(p_);
            switch (state) {
                case State::SchemeStart:
                    if (is_alpha(c)) {
                        buffer += to_lower(static_cast<char>(c));
                        state = State::Scheme;
                    } else {
                        return std::nullopt;  // no scheme, and there is no base URL
                    }
                    break;

                case State::Scheme:
                    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                        buffer += to_lower(static_cast<char>(c));
                    } else if (c == ':') {
                        url_.scheme = buffer;
                        buffer.clear();
                        if (url_.scheme == "file") {
                            state = State::File;
                        } else if (url_.is_special()) {
                            state = State::SpecialAuthoritySlashes;
                        } else if (at(p_ + 1) == '/') {
                            state = State::PathOrAuthority;
                            ++p_;
                        } else {
                            url_.has_opaque_path = true;
                            state = State::OpaquePath;
                        }
                    } else {
                        return std::nullopt;  // no scheme, and there is no base URL
                    }
                    break;

                case State::SpecialAuthoritySlashes:
                    // Slashes are optional for special schemes. Two are skipped here, further ones
                    // and backslashes in the next state, so one, two or three slashes before a
                    // host all lead to the same result.
                    if (c == '/' && at(p_ + 1) == '/') {
                        ++p_;
                    } else {
                        --p_;
                    }
                    state = State::SpecialAuthorityIgnoreSlashes;
                    break;

                case State::SpecialAuthorityIgnoreSlashes:
                    if (c != '/' && c != '\\') {
                        state = State::Authority;
                        --p_;
                    }
                    break;

                case State::PathOrAuthority:
                    if (c == '/') {
                        state = State::Authority;
                    } else {
                        state = State::Path;
                        --p_;
                    }
                    break;

                case State::Authority:
                    if (c == '@') {
                        // The earlier @ turns out to belong to the credentials: a@b@host stores a
                        // first and then %40b, giving the user name a%40b.
                        if (at_sign_seen) buffer = "%40" + buffer;
                        at_sign_seen = true;
                        for (unsigned char b : buffer) {
                            // Only the first colon parts the user name from the password; later
                            // ones are encoded as %3A.
                            if (b == ':' && !password_token_seen) {
                                password_token_seen = true;
                                continue;
                            }
                            percent_encode(password_token_seen ? url_.password : url_.username, b, in_userinfo_set);
                        }
                        buffer.clear();
                    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
                        if (at_sign_seen && buffer.empty()) return std::nullopt;
                        // What follows the last @ is host text, so it is read again. For host/ the
                        // buffer holds 4 bytes: p_ drops by 5, the loop adds 1, and Host starts at
                        // the h. This works because buffer is cleared at each @ and holds raw
                        // bytes, one for each byte of input.
                        p_ -= buffer.size() + 1;
                        buffer.clear();
                        state = State::Host;
                    } else {
                        buffer += static_cast<char>(c);
                    }
                    break;

                case State::Host:
                    // Colons inside brackets belong to an IPv6 address; the first one outside them
                    // ends the host.
                    if (c == ':' && !inside_brackets) {
                        if (buffer.empty()) return std::nullopt;
                        auto host = parse_host(buffer, !url_.is_special());
                        if (!host) return std::nullopt;
                        url_.host = std::move(*host);
                        buffer.clear();
                        state = State::Port;
                    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
                        --p_;
                        // Special schemes need a host. Others may have an empty one, which
                        // parse_opaque_host accepts.
                        if (url_.is_special() && buffer.empty()) return std::nullopt;
                        auto host = parse_host(buffer, !url_.is_special());
                        if (!host) return std::nullopt;
                        url_.host = std::move(*host);
                        buffer.clear();
                        state = State::PathStart;
                    } else {
                        if (c == '[') inside_brackets = true;
                        if (c == ']') inside_brackets = false;
                        buffer += static_cast<char>(c);
                    }
                    break;

                case State::Port:
                    if (is_digit(c)) {
                        buffer += static_cast<char>(c);
                    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
                        if (!buffer.empty()) {
                            std::uint32_t port = 0;
                            for (char d : buffer) {
                                port = port * 10 + (d - '0');
                                if (port > 65535) return std::nullopt;
                            }
                            // A scheme without a default port compares as different, so its port
                            // is stored. https with 443 is stored without a port, and so is a
                            // colon with no digits after it.
                            if (default_port(url_.scheme) != static_cast<std::uint16_t>(port))
                                url_.port = static_cast<std::uint16_t>(port);
                            buffer.clear();
                        }
                        state = State::PathStart;
                        --p_;
                    } else {
                        return std::nullopt;
                    }
                    break;

                case State::File:
                    url_.scheme = "file";
                    // A file URL has a host even if it is empty, so href writes the two slashes.
                    url_.host = "";
                    if (c == '/' || c == '\\') {
                        state = State::FileSlash;
                    } else {
                        state = State::Path;
                        --p_;
                    }
                    break;

                case State::FileSlash:
                    if (c == '/' || c == '\\') {
                        state = State::FileHost;
                    } else {
                        state = State::Path;
                        --p_;
                    }
                    break;

                case State::FileHost:
                    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                        --p_;
                        // A drive such as C: after two slashes is not a host. p_ is already back
                        // before the delimiter, so Path ends the segment at once with the drive in
                        // buffer.
                        if (is_windows_drive_letter(buffer, false)) {
                            state = State::Path;  // the buffer stays and becomes the first segment
                        } else if (buffer.empty()) {
                            url_.host = "";
                            state = State::PathStart;
                        } else {
                            auto host = parse_host(buffer, false);
                            if (!host) return std::nullopt;
                            // localhost and an empty host are stored alike for files. No port is
                            // split off in this state, so a colon outside an IPv6 address stays in
                            // buffer and makes parse_host refuse it.
                            url_.host = (*host == "localhost") ? std::string() : std::move(*host);
                            buffer.clear();
                            state = State::PathStart;
                        }
                    } else {
                        buffer += static_cast<char>(c);
                    }
                    break;

                case State::PathStart:
                    if (url_.is_special()) {
                        state = State::Path;
                        // Special URLs get a path in every case: even at the end of input p_ steps
                        // back, so Path runs once and stores an empty segment, which prints as a
                        // slash. Other schemes may end here with no path.
                        if (c != '/' && c != '\\') --p_;
                    } else if (c == '?') {
                        url_.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        state = State::Path;
                        if (c != '/') --p_;
                    }
                    break;

                case State::Path: {
                    const bool slash = c == '/' || (url_.is_special() && c == '\\');
                    if (c == kEof || slash || c == '?' || c == '#') {
                        // buffer is now a whole segment. The segments a, b, .., c leave a and c.
                        // When a dot segment ends the path, an empty segment is added to keep the
                        // closing slash, so /a/.. becomes /.
                        if (is_double_dot(buffer)) {
                            shorten_path();
                            if (!slash) url_.path.emplace_back();
                        } else if (is_single_dot(buffer) && !slash) {
                            url_.path.emplace_back();
                        } else if (!is_single_dot(buffer)) {
                            // Only the first segment of a file path can be a drive. C| is stored
                            // as C:, the form that shorten_path looks for.
                            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer, false)) {
                                url_.host = "";
                                buffer[1] = ':';
                            }
                            url_.path.push_back(buffer);
                        }
                        buffer.clear();
                        if (c == '?') {
                            // Set to empty, not left out, so that a bare question mark survives in
                            // href. The Query state also relies on the value being there when it
                            // appends.
                            url_.query = "";
                            state = State::Query;
                        } else if (c == '#') {
                            url_.fragment = "";
                            state = State::Fragment;
                        }
                    } else {
                        percent_encode(buffer, static_cast<unsigned char>(c), in_path_set);
                    }
                    break;
                }

                case State::OpaquePath:
                    if (c == '?') {
                        url_.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        percent_encode(url_.opaque_path, static_cast<unsigned char>(c), in_c0_control_set);
                    }
                    break;

                case State::Query:
                    if (c == kEof || c == '#') {
                        *url_.query += url_.is_special() ? percent_encode_all(query_buffer, in_special_query_set)
                                                         : percent_encode_all(query_buffer, in_query_set);
                        query_buffer.clear();
                        if (c == '#') {
                            url_.fragment = "";
                            state = State::Fragment;
                        }
                    } else {
                        query_buffer += static_cast<char>(c);
                    }
                    break;

                case State::Fragment:
                    if (c != kEof) percent_encode(*url_.fragment, static_cast<unsigned char>(c), in_fragment_set);
                    break;
            }
            // A state that stepped back at the end runs once more on the end.
            if (p_ >= input_.size()) break;
        }
        return std::move(url_);
    }

  private:
    // Reading past the end gives kEof, so the states can look ahead with p_ + 1 without a bounds
    // test.
    int at(std::size_t i) const { return i < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof; }

    void shorten_path() {
        // A lone drive such as C: is the root of a file path, so a double dot cannot remove it.
        if (url_.scheme == "file" && url_.path.size() == 1 && is_windows_drive_letter(url_.path[0], true)) return;
        if (!url_.path.empty()) url_.path.pop_back();
    }

    std::string input_;
    std::size_t p_ = 0;
    Url url_;
};

// Leading and trailing C0 controls and spaces go, and every tab and newline inside.
std::string preprocess(std::string_view input) {
    // This has to happen before Parser runs, since a tab or line break may stand in the middle of
    // a scheme or of an escape such as %2F.
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    std::string out;
    for (char c : input.substr(begin, end - begin))
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

}  // namespace

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::string Url::pathname() const {
    if (has_opaque_path) return opaque_path;
    std::string out;
    for (const auto& segment : path) out += "/" + segment;
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
        // Without a host, an empty first segment would make the path start with two slashes and be
        // read back as a host. a:/.//x is held as the segments "" and x, and this puts the dot
        // back so that it prints the same again.
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<Url> parse_url(std::string_view input) {
    return Parser(preprocess(input)).run();
}

}  // namespace sorumika
