/*
 * Reads a file the user picked, whole or by ranges, and refuses rich text by its first bytes.
 * Whole reads go through read_plain, which applies the size limit and the rich text test before
 * its callers look at the encoding. open_in_parts makes the same tests on a file it leaves open,
 * using read_part, which can then serve the later ranges. Failures come back as message texts for
 * the user.
 */
#include "file_read.h"

#include <cerrno>
#include <unistd.h>

#include "base64.h"
#include "file_names.h"
#include "regular_file.h"
#include "text_units.h"

namespace sorumika::files {
namespace {

constexpr const char* kCannotOpen = "ファイルを開けません";
constexpr const char* kCannotRead = "ファイルを読めません";
constexpr const char* kRichText =
    "リッチテキスト（RTF）のファイルです。LibreOffice Writer などで開き、「名前を付けて保存」で"
    "ファイルの種類を「テキスト（.txt）」、文字コードを UTF-8 にして保存し直してください";

std::string too_large(std::uintmax_t size, std::uintmax_t limit) {
    return "ファイルが大きすぎます（" + std::to_string(size) + " バイト。上限 " + std::to_string(limit) + "）";
}

regular_file::Texts refusal_texts() {
    return {kCannotOpen, kCannotRead, too_large};
}

// The whole file, within the size limit. Only a regular file is read, and a link is followed:
// the user picked the name in a dialog.
Result<std::string> read_limited(const std::filesystem::path& path, std::uintmax_t limit) {
    return regular_file::read(path, limit, regular_file::Links::follow, refusal_texts());
}

// The content decides, not the name: an RTF file renamed to .txt is still refused.
constexpr std::string_view kRichTextStart = "{\\rtf";

// The file's bytes, unless it is rich text.
Result<std::string> read_plain(const std::filesystem::path& path, std::uintmax_t limit) {
    auto bytes = read_limited(path, limit);
    if (bytes && bytes->starts_with(kRichTextStart)) return fail(kRichText);
    return bytes;
}

}  // namespace

// "a.sorumika.json" gets the project limit, while "a.json" and "a.SORUMIKA.JSON" get the smaller
// 5,000,000 bytes.
std::uintmax_t open_limit(std::string_view name) {
    return name.ends_with(kProjectEnding) ? kMaxProjectBytes : kMaxOpenBytes;
}

ordered_json to_json(const Opened& opened) {
    ordered_json out;
    out["name"] = opened.name;
    out["text"] = opened.text ? ordered_json(*opened.text) : ordered_json(nullptr);
    out["legacy_base64"] = opened.legacy_base64 ? ordered_json(*opened.legacy_base64) : ordered_json(nullptr);
    return out;
}

// Applies kMaxOpenBytes whatever the name, so a large project file that read_for_open accepts is
// refused here.
Result<std::pair<std::string, std::string>> read_text_limited(const std::filesystem::path& path) {
    auto bytes = read_plain(path, kMaxOpenBytes);
    if (!bytes) return fail(bytes.error());
    if (!text::is_utf8(*bytes)) return fail(kNotUtf8);
    return std::pair{last_component(path.string()), std::move(bytes).value()};
}

Result<regular_file::Opened> open_in_parts(const std::filesystem::path& path) {
    auto opened = regular_file::open(path, open_limit(last_component(path.string())), regular_file::Links::follow,
                                     refusal_texts());
    if (!opened) return fail(opened.error());
    // A file shorter than five bytes gives a shorter string, which cannot equal the marker, and so
    // is let through.
    auto start = read_part(opened->fd, 0, kRichTextStart.size());
    if (!start) return fail(start.error());
    if (*start == kRichTextStart) return fail(kRichText);
    return std::move(opened).value();
}

Result<std::string> read_part(const UniqueFd& fd, std::uint64_t at, std::uint64_t length) {
    // The full length is allocated before anything is read, so the caller has to keep it within
    // bounds.
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        // pread takes its own offset and leaves the descriptor's position alone. It may return
        // less than asked, so the loop goes on from at + have. In a 10-byte file, at 8 with length
        // 5 yields 2 bytes.
        const ssize_t n = ::pread(fd.get(), bytes.data() + have, bytes.size() - have, static_cast<off_t>(at + have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(kCannotRead);
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

Result<Opened> read_for_open(const std::filesystem::path& path) {
    // One read serves both answers, so the text and the bytes are of the same file.
    auto bytes = read_plain(path, open_limit(last_component(path.string())));
    if (!bytes) return fail(bytes.error());
    Opened opened{last_component(path.string()), std::nullopt, std::nullopt};
    // The bytes are moved out only on this branch, so the other one can still encode them.
    if (text::is_utf8(*bytes))
        opened.text = std::move(bytes).value();
    else
        opened.legacy_base64 = base64::encode(*bytes);
    return opened;
}

}  // namespace sorumika::files
