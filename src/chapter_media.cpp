/*
 * Plays chapter WAVs through random tokens in place of file paths. chapters_listen checks a
 * chapter and issues its token; serve later turns the token back into folder and name, opens the
 * file anew and lets plan_range choose the bytes to send. The tokens live in state.media_tokens
 * behind a mutex, and serve also compares a token's folder with the one chosen now.
 */
#include "chapter_media.h"

#include <cerrno>
#include <sys/random.h>

#include "app_state.h"
#include "chapters.h"

namespace sorumika::chapter_media {
namespace {

constexpr std::size_t kTokenBytes = 16;

// Each byte becomes two hex digits, high half first: 0x4f gives "4f", so 16 bytes make 32
// characters.
std::optional<std::string> random_token() {
    unsigned char bytes[kTokenBytes];
    std::size_t have = 0;
    // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from what
    // it already has.
    while (have < kTokenBytes) {
        const ssize_t n = ::getrandom(bytes + have, kTokenBytes - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        have += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 0xF];
    }
    return token;
}

// A run of decimal digits that fits in 63 bits; nullopt otherwise (empty, a sign, too long).
std::optional<std::uint64_t> parse_number(std::string_view digits) {
    // Eighteen digits reach at most 10^18 - 1, below 2^63, so the sum below cannot overflow.
    // Leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

Piece unsatisfiable(std::uint64_t size) {
    return {416, 0, 0, "bytes */" + std::to_string(size)};
}

Piece ranged(std::uint64_t start, std::uint64_t end, std::uint64_t size) {
    return {206, start, end - start + 1,
            "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size)};
}

}  // namespace

// The lock covers both the search and the insert, so two calls for the same chapter at once end up
// with one token.
Result<std::string> Tokens::issue(const std::filesystem::path& folder, const std::string& name) {
    std::lock_guard lock(mutex_);
    for (const auto& [token, entry] : entries_)
        if (entry.folder == folder && entry.name == name) return token;
    auto token = random_token();
    if (!token) return fail("再生の準備ができませんでした");
    entries_.emplace(*token, Entry{folder, name});
    return *token;
}

// Answers a copy of the entry, which stays usable after another thread calls clear().
std::optional<Entry> Tokens::find(std::string_view token) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(std::string(token));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

void Tokens::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// With 1000 bytes, "bytes=200-299" gives start 200 and length 100. In "bytes=0-1,5-6" the text
// after the first dash is "1,5-6", which is no number, so a list of ranges ends as 416.
Piece plan_range(std::optional<std::string_view> header, std::uint64_t size) {
    if (!header) return {200, 0, size, ""};
    std::string_view asked = *header;
    constexpr std::string_view kUnit = "bytes=";
    if (!asked.starts_with(kUnit)) return unsatisfiable(size);
    asked.remove_prefix(kUnit.size());
    const std::size_t dash = asked.find('-');
    if (dash == std::string_view::npos) return unsatisfiable(size);
    const std::string_view first = asked.substr(0, dash);
    const std::string_view last = asked.substr(dash + 1);
    if (first.empty()) {
        // The last n bytes.
        const auto count = parse_number(last);
        if (!count || *count == 0 || size == 0) return unsatisfiable(size);
        // With 1000 bytes, "-200" gives 800 to 999; a count above the size gives the whole file,
        // still as 206.
        return ranged(size - std::min(*count, size), size - 1, size);
    }
    const auto start = parse_number(first);
    // Past this check size is at least 1, so size - 1 below cannot wrap.
    if (!start || *start >= size) return unsatisfiable(size);
    if (last.empty()) return ranged(*start, size - 1, size);
    const auto end = parse_number(last);
    if (!end || *end < *start) return unsatisfiable(size);
    return ranged(*start, std::min(*end, size - 1), size);
}

// Served starts out as 404, so the early returns that set no status answer "not found" without
// saying which check failed.
Served serve(AppState& state, std::string_view method, std::string_view path, std::optional<std::string_view> range) {
    Served out;
    if (method != "GET") {
        out.status = 403;
        return out;
    }
    if (!path.starts_with(kPathPrefix)) return out;
    const auto entry = state.media_tokens.find(path.substr(kPathPrefix.size()));
    if (!entry) return out;
    // A token lives only as long as the folder it was issued for is the chosen one.
    const auto folder = chapters::current(state);
    if (!folder || *folder != entry->folder) return out;
    auto opened = chapters::open_wav(entry->folder, entry->name);
    if (!opened) return out;
    regular_file::Opened file = std::move(opened).value();
    out.size = file.size;
    out.piece = plan_range(range, out.size);
    out.status = out.piece.status;
    if (out.status != 416) out.file = std::move(file.fd);
    return out;
}

Result<std::string> chapters_listen(AppState& state, const std::string& name) {
    auto folder = chapters::current(state);
    if (!folder) return fail(folder.error());
    // Opened just to check it: a missing or refused chapter gives its own message here, where
    // serve could answer only 404.
    if (auto opened = chapters::open_wav(*folder, name); !opened) return fail(opened.error());
    auto token = state.media_tokens.issue(*folder, name);
    if (!token) return fail(token.error());
    return std::string(kUrlPrefix) + *token;
}

}  // namespace sorumika::chapter_media
