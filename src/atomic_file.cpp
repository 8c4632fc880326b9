#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <random>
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

// A new file beside `target` named "<name>.<temp_extension>.<6 random letters>", created
// exclusively (O_EXCL also refuses to follow a link left under the name). -1 with errno set.
int create_temp(const fs::path& target, const std::string& temp_extension, fs::path& temp) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path base = target;
    base.replace_extension(temp_extension);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix = ".";
        for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
        temp = base.string() + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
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
    fs::path temp;
    const int fd = create_temp(target, temp_extension, temp);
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

Result<fs::path> move_aside(const fs::path& file, const std::string& extension, int* error) {
    fs::path first = file;
    first.replace_extension(extension);
    fs::path aside = first;
    for (int n = 1;; ++n) {
        const int err = rename_no_replace(file, aside);
        if (err == 0) {
            sync_folder(file.parent_path());
            return aside;
        }
        if (err != EEXIST || n > 9999) {
            if (error) *error = err;
            return fail(os_error_text(err));
        }
        aside = first.string() + "." + std::to_string(n);
    }
}

Result<fs::path> copy_aside(const fs::path& file, std::string_view bytes, const std::string& extension) {
    fs::path first = file;
    first.replace_extension(extension);
    fs::path aside = first;
    for (int n = 1;; ++n) {
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            auto failed = write_all(fd, bytes);
            if (!failed && ::fsync(fd) != 0) failed = os_error_text(errno);
            if (::close(fd) != 0 && !failed) failed = os_error_text(errno);
            if (failed) {
                ::unlink(aside.c_str());
                return fail(*failed);
            }
            sync_folder(file.parent_path());
            return aside;
        }
        if (errno != EEXIST || n > 9999) return fail(os_error_text(errno));
        aside = first.string() + "." + std::to_string(n);
    }
}

bool is_folder_error(int errnum) { return errnum == EACCES || errnum == EROFS || errnum == ENOTDIR; }

}  // namespace sorumika
