/*
 * Opens a path, proves from the descriptor that it is a regular file, and reads it into memory
 * under a byte cap. The two read functions build on open: the first answers a structured Refusal,
 * the second runs the first and turns its refusal into the caller's wording through explain. The
 * size seen at opening is only a starting point, since the file may grow or shrink while it is
 * read.
 */
#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorumika::regular_file {
namespace fs = std::filesystem;

namespace {

// Why the open of `path` failed with `error`.
Refused open_failure(const fs::path& path, int error, Links links) {
    switch (error) {
        case ENOENT:
            return Refused::missing;
        case ENOTDIR:
            return Refused::folder_unusable;
        // A dangling link also ends here with Links::refuse, while following it gives ENOENT and
        // so "missing".
        case ELOOP:
            // With O_NOFOLLOW the last component is a link; else the links lead round in a loop.
            return links == Links::refuse ? Refused::link : Refused::missing;
        case EACCES: {
            // The folder's fault when it cannot be searched, else the file's own.
            const fs::path folder = path.parent_path();
            return ::access(folder.empty() ? "." : folder.c_str(), X_OK) != 0 ? Refused::folder_unusable
                                                                              : Refused::unreadable;
        }
        default:
            return Refused::unreadable;
    }
}

}  // namespace

Result<Opened, Refusal> open(const fs::path& path, Links links) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(path.c_str(), flags));
    // errno is handed over as a value because the access call inside open_failure may overwrite
    // it.
    if (!fd) return fail(Refusal{open_failure(path, errno, links)});
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(Refusal{Refused::unreadable});
    // The type comes from the descriptor, not from a second look at the path, so replacing the
    // name in the meantime cannot change what was checked.
    if (!S_ISREG(info.st_mode)) return fail(Refusal{Refused::not_regular});
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return Opened{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

Result<std::string, Refusal> read(const fs::path& path, std::uint64_t max_bytes, Links links) {
    auto opened = open(path, links);
    if (!opened) return fail(opened.error());
    const auto& [fd, size] = *opened;
    if (size > max_bytes) return fail(Refusal{Refused::too_large, size});
    // One byte more than the file had when opened, so a read that fills it has seen growth.
    const std::uint64_t ceiling = max_bytes < UINT64_MAX ? max_bytes + 1 : max_bytes;
    // For a file of 100 bytes the buffer has 101: the first read leaves one byte free, so the next
    // can answer 0 for the end. A read into a full buffer would ask for zero bytes and look like
    // the end too.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > max_bytes) return fail(Refusal{Refused::too_large, std::max<std::uint64_t>(have, size)});
            // Growth at least doubles but stops at one byte over the cap. With 101 bytes held and
            // a cap of 1000, grown is 65637 and the buffer becomes 1001.
            const std::uint64_t grown = std::max<std::uint64_t>(2 * have, have + 65536);
            bytes.resize(static_cast<std::size_t>(std::min(grown, ceiling)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Refusal{Refused::unreadable});
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > max_bytes) return fail(Refusal{Refused::too_large, std::max<std::uint64_t>(have, size)});
    }
    // Cuts off the unused zero bytes, also when the file shrank after it was opened.
    bytes.resize(have);
    return bytes;
}

std::string explain(const Refusal& refusal, std::uint64_t max_bytes, const Texts& texts) {
    switch (refusal.why) {
        case Refused::missing:
        case Refused::folder_unusable:
        case Refused::link:
            return texts.absent;
        case Refused::too_large:
            return texts.too_large(refusal.size, max_bytes);
        case Refused::not_regular:
        case Refused::unreadable:
            break;
    }
    return texts.unreadable;
}

Result<std::string> read(const fs::path& path, std::uint64_t max_bytes, Links links, const Texts& texts) {
    auto bytes = read(path, max_bytes, links);
    if (bytes) return std::move(bytes).value();
    return fail(explain(bytes.error(), max_bytes, texts));
}

}  // namespace sorumika::regular_file
