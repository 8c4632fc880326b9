#pragma once
// Listening to a chapter WAV without copying it into the page: the page asks for a chapter by
// name (the chapter folder's own checks), gets back an address on its own origin holding a
// random token, and fetches the file from there in pieces, with byte ranges, as it plays.
// The page never names a path on that address: a token stands for one file of the folder chosen
// when it was issued, and no token outlives a change of folder.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "result.h"
#include "unique_fd.h"

namespace sorumika {
struct AppState;
}

namespace sorumika::chapter_media {

// Where the chapter files are served under the page origin, and the page's address for them.
inline constexpr std::string_view kPathPrefix = "/media/";
inline constexpr std::string_view kUrlPrefix = "sorumika://app/media/";

struct Entry {
    std::filesystem::path folder;
    std::string name;
};

// The tokens issued in this run. Thread-safe.
class Tokens {
  public:
    // The token of `name` in `folder`: the one issued before, else a new one of 128 bits from the
    // system's random source, as 32 lowercase hex digits. Fails only when that source fails.
    Result<std::string> issue(const std::filesystem::path& folder, const std::string& name);
    std::optional<Entry> find(std::string_view token) const;
    // Forgets every token (the folder changed).
    void clear();

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// One byte range of a file of `size` bytes, as the answer gives it.
struct Piece {
    int status = 200;  // 200 whole file, 206 one range, 416 not satisfiable
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::string content_range;  // "bytes a-b/size" with 206, "bytes */size" with 416
};

// The piece a Range header asks for. No header: the whole file. One range "bytes=a-b",
// "bytes=a-" or "bytes=-n" (the last n bytes): that range, its end cut to the file. Anything
// else (malformed, several ranges, a start at or past the end): 416.
Piece plan_range(std::optional<std::string_view> header, std::uint64_t size);

// What the route answers one request with. `file` is open (positioned nowhere: read with pread)
// only with 200 and 206.
struct Served {
    int status = 404;
    Piece piece;
    std::uint64_t size = 0;
    UniqueFd file;
};

// Answers a request for `path` (under kPathPrefix) with method `method`: 403 for anything but
// GET, 404 for an unknown token, a token of a folder no longer chosen, or a file the chapter
// folder refuses now (gone, a link, too large); else the piece of the file the range asks for.
Served serve(AppState& state, std::string_view method, std::string_view path, std::optional<std::string_view> range);

// The command: checks `name` as a chapter read does and answers the address to play it from.
Result<std::string> chapters_listen(AppState& state, const std::string& name);

}  // namespace sorumika::chapter_media
