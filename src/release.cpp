/*
 * Fetches a small JSON manifest over the shared HTTP client and answers with it only when its
 * version is higher than the running program's. The body passes through a chain in which each step
 * relies on the one before: bytes become UTF-8 text, the text becomes a checked LatestRelease, and
 * the checked version is compared as three numbers. A step that cannot go on gives an empty
 * optional, which latest_release turns into a successful null answer, not an error. The one state
 * kept between calls is the parsed running version.
 */
#include "release.h"

#include <cerrno>
#include <chrono>
#include <limits>

#include <iconv.h>

#include "app_info.h"
#include "http.h"
#include "strict_json.h"
#include "text_units.h"

namespace sorumika::release {
namespace {

using namespace std::chrono_literals;
using strict_json::Kind;
using strict_json::Node;

constexpr std::chrono::milliseconds kTimeout = 10s;
// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxNotes = 200;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The limit is tested after each digit, so the 64-bit value stays below about 43 billion and
// cannot wrap: "4294967295" passes and "4294967296" is refused at its last digit. Only one "+" is
// dropped, so "++1" fails on the second, and a bare "+" fails as empty.
std::optional<std::uint32_t> parse_u32(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Checks length and characters only and consults no calendar, so the result is text to display,
// not a date to calculate with.
bool valid_date(std::string_view date) {
    if (date.size() > 10) return false;
    for (char c : date)
        if (!((c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// The first `max` characters of valid UTF-8 text.
std::string first_characters(const std::string& text, std::size_t max) {
    std::size_t end = 0;
    // The end moves in bytes while the count runs in characters, so the cut falls between
    // characters: 200 characters of three bytes each keep 600 bytes.
    for (std::size_t count = 0; end < text.size() && count < max; ++count) text::next_code_point(text, end);
    return text.substr(0, end);
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The charset parameter of a media type ("text/plain; charset=shift_jis").
std::optional<std::string> charset_of(std::string_view media_type) {
    for (std::size_t start = media_type.find(';'); start != std::string_view::npos;) {
        const std::size_t end = media_type.find(';', start + 1);
        // For the last parameter end is npos and the length comes out huge; substr cuts it to what
        // is left of the text.
        const std::string_view param = trim(media_type.substr(start + 1, end - start - 1));
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && lower_ascii(trim(param.substr(0, eq))) == "charset") {
            std::string_view value = trim(param.substr(eq + 1));
            // The size test keeps a lone quote mark from being taken as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        start = end;
    }
    return std::nullopt;
}

// Gives nullopt only when iconv does not know the charset; bad bytes never make it fail.
std::optional<std::string> convert_to_utf8(const std::string& charset, std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &in_left, &dst, &dst_left);
        // Output made before an error is kept, so this comes ahead of the error handling. E2BIG
        // only means the 4096-byte buffer filled up; the next round goes on from where iconv left
        // the input pointer.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that does not decode (or a sequence cut short at the end): replace and go on.
            out.append(kReplacement);
            ++in;
            --in_left;
            // Puts the converter back in its initial state, so a broken sequence does not affect
            // the decoding of the bytes after it.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    Version version{};
    std::size_t part = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        if (part == version.size()) return std::nullopt;
        auto number = parse_u32(text.substr(0, dot));
        if (!number) return std::nullopt;
        version[part++] = *number;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // Catches too few parts: "1.2" leaves the loop with part at 2. A trailing dot, as in "1.2.",
    // has already failed on its empty last part.
    if (part != version.size()) return std::nullopt;
    return version;
}

std::optional<LatestRelease> parse(std::string_view text) {
    const Result<Node> value = strict_json::parse(text);
    if (!value || value->kind != Kind::object) return std::nullopt;
    const Node* version = strict_json::member(*value, "version");
    const Node* date = strict_json::member(*value, "date");
    const Node* notes = strict_json::member(*value, "notes");
    if (!version || version->kind != Kind::string || !date || date->kind != Kind::string) return std::nullopt;
    // Notes may be missing and then become an empty string, but notes of another type, null
    // included, make the whole manifest invalid.
    if (notes && notes->kind != Kind::string) return std::nullopt;

    LatestRelease release{version->text, date->text, notes ? notes->text : std::string()};
    // latest_release dereferences parse_version on this version without a test, so a release must
    // not leave here with a version that does not parse.
    if (!parse_version(release.version) || !valid_date(release.date)) return std::nullopt;
    release.notes = first_characters(release.notes, kMaxNotes);
    return release;
}

std::string decode_text(const std::optional<std::string>& content_type, std::string_view body) {
    const auto charset = content_type ? charset_of(*content_type) : std::nullopt;
    const bool utf8 = !charset || lower_ascii(*charset) == "utf-8" || lower_ascii(*charset) == "utf8";
    // Empty in two cases, a UTF-8 body and a charset iconv does not know; both are then read as
    // UTF-8 with bad bytes replaced.
    auto converted = utf8 ? std::nullopt : convert_to_utf8(*charset, body);
    std::string text = converted ? std::move(*converted) : text::utf8_lossy(body);
    // A byte-order mark only says how the text is written.
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    return text;
}

bool follow_redirect(const RedirectHop& hop) {
    return hop.to.scheme == "https" || hop.from.scheme == "http";
}

ordered_json to_json(const LatestRelease& release) {
    ordered_json out;
    out["version"] = release.version;
    out["date"] = release.date;
    out["notes"] = release.notes;
    return out;
}

Result<std::optional<ordered_json>> latest_release(AppState& state) {
    HttpRequest request;
    request.url = state.peers.release_url;
    request.timeout = std::chrono::milliseconds(state.peers.scaled_ms(kTimeout.count()));
    request.max_body = kMaxManifestBytes;
    request.follow_redirect = follow_redirect;
    HttpResult result = state.http_client->send(request);
    // Points into result, which must therefore outlive it. A failed exchange becomes a null
    // pointer, so one test covers it and a status outside 200 to 299.
    const HttpResponse* answer = result ? &result.value() : nullptr;
    if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;

    auto manifest = parse(decode_text(printable_content_type(*answer), answer->body));
    if (!manifest) return std::nullopt;
    // Parsed once, on the first call that gets this far. The built-in version must have three
    // valid parts, because the optional is dereferenced untested.
    static const Version running = *parse_version(app_info::kVersion);
    // Arrays compare part by part as numbers, so 1.10.0 is newer than 1.9.9 although it sorts
    // lower as text. An equal version answers null too.
    if (*parse_version(manifest->version) <= running) return std::nullopt;
    return to_json(*manifest);
}

}  // namespace sorumika::release
