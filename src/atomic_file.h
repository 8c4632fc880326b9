#pragma once
// Durable file writes for the configuration folder: every file is written to a temporary file
// beside it, flushed to disk and renamed over the target, and the folder is synced, so a crash
// leaves either the old or the new complete file. A file that cannot be used is moved aside,
// never overwritten.
#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace sorumika {

// The operating system's text for an error number, as the commands report it:
// "{description} (os error {number})".
std::string os_error_text(int errnum);

// The random part of every temporary name this program makes: this many of [0-9a-z].
inline constexpr std::size_t kTempSuffixLength = 12;

// Flushes a folder's entries (a rename in it) to disk; best effort.
void sync_folder(const std::filesystem::path& folder);

// Writes `bytes` to `target` atomically. The temporary file is `target` with its extension
// replaced by `temp_extension` and a random suffix ("costs.json.tmp.k3x9q2m0a7zd"), created
// exclusively, so two writers never share one. Missing parent folders are created.
// Fails with the os_error_text of the failing step.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   const std::string& temp_extension);

// Renames `file` to the same name with `extension` (for example "json.broken"). When that name
// is taken, the next free one of "<name>.1", "<name>.2", ... is used, so an earlier copy is never
// overwritten. Returns the new path, or the os_error_text of the failed rename (its number in
// `error` when given).
Result<std::filesystem::path> move_aside(const std::filesystem::path& file, const std::string& extension,
                                         int* error = nullptr);

// Writes `bytes` to the first free name that move_aside would use, created exclusively, for a
// file that cannot be moved. Returns the new path or the os_error_text.
Result<std::filesystem::path> copy_aside(const std::filesystem::path& file, std::string_view bytes,
                                         const std::string& extension);

// True when a failed rename or open of this number is the folder's fault (no permission,
// read-only, not a folder) rather than the file's.
bool is_folder_error(int errnum);

// Writes all of `bytes` to the open descriptor `fd`; fails with the os_error_text.
Result<void> write_fully(int fd, std::string_view bytes);
// The same, `at` bytes into the file, whatever the descriptor's position.
Result<void> write_fully_at(int fd, std::string_view bytes, std::uint64_t at);

// A new file with a unique name (".sorumika-<random>.part") in `folder`, created exclusively
// and never through a link, open for writing; `mode` is reduced by the umask as usual.
struct TempFile {
    int fd;
    std::filesystem::path path;
};
Result<TempFile> create_temp_file(const std::filesystem::path& folder, mode_t mode);

// A file being written right now. When the program ends before the write is done, the file
// is removed on the way out (remove_unfinished_files), so a save cut short by closing the
// window leaves no half-written file. Drop it once the file is complete or gone.
class UnfinishedFile {
  public:
    explicit UnfinishedFile(std::filesystem::path path);
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  private:
    std::filesystem::path path_;
};

// Removes every file still being written. Called once, as the program ends.
void remove_unfinished_files();

// Replaces the file at `target` with `bytes` as a whole, for saves the user chose the place of:
// the bytes go to a temporary file in the same folder, are flushed and renamed over the target,
// so a failed save leaves the old file as it was and removes its temporary file. A link is
// followed to the file it names, which is replaced and the link kept. A new file gets 0666 less
// the umask; an existing one keeps its permission bits. Only a regular file is ever replaced.
// Fails with a text saying which step failed.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes);
// The same, with the content written by `write_content` into the open temporary file (for bytes that
// are still arriving while the file is written).
using FileWriter = std::function<Result<void>(int fd)>;
Result<void> replace_file(const std::filesystem::path& target, const FileWriter& write_content);

}  // namespace sorumika
