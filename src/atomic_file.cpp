#include "atomic_file.h"

#include <cerrno>
#include <cstring>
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

std::optional<fs::path> move_aside(const fs::path& file, const std::string& extension) {
    fs::path aside = file;
    aside.replace_extension(extension);
    const fs::path first = aside;
    for (int n = 1; n < 10000; ++n) {
        // link() fails when the name exists, so an earlier copy is never replaced.
        if (::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            sync_folder(file.parent_path());
            return aside;
        }
        if (errno != EEXIST) {
            // Some file systems have no hard links: fall back to a rename onto a free name.
            if (!fs::exists(aside) && ::rename(file.c_str(), aside.c_str()) == 0) {
                sync_folder(file.parent_path());
                return aside;
            }
            if (fs::exists(aside)) { /* try the next name */ } else return std::nullopt;
        }
        aside = first.string() + "." + std::to_string(n);
    }
    return std::nullopt;
}

}  // namespace sorumika
