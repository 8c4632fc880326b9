#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sorumika {
namespace fs = std::filesystem;

std::string os_error_text(int errnum) {
    return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

namespace {

std::optional<std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error_text(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> write_file_atomically(const fs::path& target, std::string_view bytes,
                                                 const std::string& temp_extension) {
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return os_error_text(ec.value());
    }
    fs::path temp = target;
    temp.replace_extension(temp_extension);

    // O_NOFOLLOW: never write through a link someone left in the folder.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return os_error_text(errno);
    auto failed = write_all(fd, bytes);
    if (!failed && ::fsync(fd) != 0) failed = os_error_text(errno);
    if (::close(fd) != 0 && !failed) failed = os_error_text(errno);
    if (!failed && ::rename(temp.c_str(), target.c_str()) != 0) failed = os_error_text(errno);
    if (failed) {
        ::unlink(temp.c_str());
        return failed;
    }
    sync_folder(folder);
    return std::nullopt;
}

namespace {

// Renames without ever replacing an existing name. RENAME_NOREPLACE where the file system
// has it; else a hard link (which also never replaces), then the old name removed.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

Result<fs::path> move_aside(const fs::path& file, const std::string& extension) {
    fs::path first = file;
    first.replace_extension(extension);
    fs::path aside = first;
    for (int n = 1;; ++n) {
        const int err = rename_no_replace(file, aside);
        if (err == 0) {
            sync_folder(file.parent_path());
            return aside;
        }
        if (err != EEXIST || n > 9999) return fail(os_error_text(err));
        aside = first.string() + "." + std::to_string(n);
    }
}

}  // namespace sorumika
