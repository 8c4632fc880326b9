/*
 * Reads one configuration file into memory and sorts each failure into a status the caller can act
 * on. The open tells apart a missing file, an unusable one and trouble with the folder. After
 * that, only a read that reaches end of file within the cap turns the result to ok.
 */
#include "config_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorumika::config_file {
namespace fs = std::filesystem;
using Status = Read::Status;

namespace {

// Permission refused: the folder's fault when it cannot be searched, else the file's own.
Status refused(const fs::path& path) {
    // A bare name such as "a.json" has an empty parent, so the current directory is tested
    // instead.
    const fs::path folder = path.parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), X_OK) != 0 ? Status::folder_unusable : Status::unusable;
}

}  // namespace

Read read(const fs::path& path, std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        switch (errno) {
            // A folder that does not exist gives ENOENT too, so it counts as missing, not as
            // folder_unusable.
            case ENOENT:
                return {Status::missing, {}};
            case ENOTDIR:
                return {Status::folder_unusable, {}};
            case EACCES:
                return {refused(path), {}};
            default:
                return {Status::unusable, {}};
        }
    }
    // Starts as unusable, so each early way out of the loop reports failure without setting it.
    Read result{Status::unusable, {}};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= max_bytes) {
        result.bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                result.bytes.append(buffer, static_cast<std::size_t>(n));
                if (result.bytes.size() > max_bytes) break;  // grew while being read
            } else if (n == 0) {
                result.status = Status::ok;
                break;
            } else if (errno != EINTR) {
                break;
            }
        }
        // A failed or oversized read hands back no partial bytes.
        if (result.status != Status::ok) result.bytes.clear();
    }
    ::close(fd);
    return result;
}

}  // namespace sorumika::config_file
