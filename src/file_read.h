#pragma once
// Reading one manuscript, project or dictionary file the user chose: limited in size, regular
// files only, rich text refused; a file that is not UTF-8 is handed back as its bytes for the
// page to read as Shift_JIS.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "command_result.h"
#include "regular_file.h"
#include "result.h"

namespace sorumika::files {

inline constexpr std::uintmax_t kMaxOpenBytes = 5'000'000;
// A project file carries the manuscript with its whole check result, many times the text's size.
inline constexpr std::uintmax_t kMaxProjectBytes = 536'870'912;
inline constexpr std::string_view kProjectEnding = ".sorumika.json";

// How many bytes file_open_text reads of a file of this name.
std::uintmax_t open_limit(std::string_view name);

// The answer of file_open_text: exactly one of `text` and `legacy_base64` is set.
struct Opened {
    std::string name;
    std::optional<std::string> text;
    std::optional<std::string> legacy_base64;
};

// {"name", "text", "legacy_base64"}, all three keys always written, in this order.
ordered_json to_json(const Opened& opened);

inline constexpr const char* kNotUtf8 = "UTF-8 のテキストではありません";

// The file's name and its whole text when it is UTF-8; else the error text.
Result<std::pair<std::string, std::string>> read_text_limited(const std::filesystem::path& path);

// A project file opened to be read a part at a time: refused for the same reasons as a whole
// read (size limit by name, not a regular file, rich text), but not read here.
Result<regular_file::Opened> open_in_parts(const std::filesystem::path& path);

// Up to `length` bytes of the opened file from `at`; fewer only at its end.
Result<std::string> read_part(const UniqueFd& fd, std::uint64_t at, std::uint64_t length);

// read_text_limited, except that a file that is not UTF-8 comes back as its bytes in Base64.
Result<Opened> read_for_open(const std::filesystem::path& path);

}  // namespace sorumika::files
