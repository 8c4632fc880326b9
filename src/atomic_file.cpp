/*
 * Writes, renames and copies files so that a failure part-way leaves the previous content in
 * place. The replacing writers share one sequence: create a temporary file exclusively, write it,
 * fsync it, close it, rename it over the target, then sync the folder. write_file_atomically
 * creates missing folders and replaces the name it is given, whereas replace_file follows links
 * first and keeps permission bits. Temporary files of replace_file are also listed in a
 * process-wide, mutex-guarded set, so they can be removed when the program ends during a save.
 */
#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "leftover_files.h"

namespace sorumika {
namespace fs = std::filesystem;

std::string os_error_text(int errnum) {
    return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

namespace {

// One write call may take only part of the bytes, so the view is shortened by what was accepted
// and the rest is tried again. An interrupted call (EINTR) wrote nothing and is simply repeated.
Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return done();
}

// The step that failed first wins; a later step only runs while every earlier one worked.
Result<void> os_step(bool worked) {
    // errno is read here, so the system call must be made directly in the argument; another call
    // in between could change the number.
    return worked ? done() : fail(os_error_text(errno));
}

std::string random_suffix() {
    // One generator per thread, seeded once, so threads can make names at the same time without a
    // lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (std::size_t i = 0; i < kTempSuffixLength; ++i) out += kDigits[generator() % 36];
    return out;
}

// A new file beside `target` named "<name>.<temp_extension>.<random>", created exclusively
// (O_EXCL also refuses to follow a link left under the name). -1 with errno set.
int create_temp(const fs::path& target, const std::string& temp_extension, fs::path& temp) {
    fs::path base = target;
    // The old extension is replaced, so a caller who wants "costs.json.tmp" must pass "json.tmp";
    // passing "tmp" would give "costs.tmp".
    base.replace_extension(temp_extension);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = base.string() + "." + random_suffix();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        // Only a taken name is worth another random suffix. Other errors, such as a missing
        // permission, would repeat and are returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

void sync_folder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Result<void> write_file_atomically(const fs::path& target, std::string_view bytes, const std::string& temp_extension) {
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail(os_error_text(ec.value()));
    }
    fs::path temp;
    const int fd = create_temp(target, temp_extension, temp);
    if (fd < 0) return fail(os_error_text(errno));
    Result<void> written = write_all(fd, bytes);
    // The content must reach the disk before the rename; otherwise a crash could leave the new
    // name on a file whose bytes were never stored.
    if (written) written = os_step(::fsync(fd) == 0);
    // The close runs even after a failed write, so the descriptor is not leaked, but its error
    // counts only when nothing failed earlier.
    if (const Result<void> closed = os_step(::close(fd) == 0); written && !closed) written = closed;
    if (written) written = os_step(::rename(temp.c_str(), target.c_str()) == 0);
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    // The rename is an entry in the folder, so the folder needs its own sync for the new name to
    // survive a crash.
    sync_folder(folder);
    return done();
}

namespace {

// Renames without ever replacing an existing name. RENAME_NOREPLACE where the file system
// has it; else a hard link (which also never replaces), then the old name removed.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two numbers mean that the kernel or file system lacks the flag. Others, EEXIST among
    // them, are real answers and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

// With extension "json.broken", "costs.json" goes to "costs.json.broken", then to
// "costs.json.broken.1" if that is taken, and so on up to ".9999", after which EEXIST is reported.
// Each try is itself the test for a free name, so no other program can take the name between a
// check and the rename.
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

// Tries the same names as move_aside, with O_EXCL in place of the non-replacing rename. The
// original file is not touched, and a copy that could not be completed is unlinked so that it is
// not mistaken for a full one.
Result<fs::path> copy_aside(const fs::path& file, std::string_view bytes, const std::string& extension) {
    fs::path first = file;
    first.replace_extension(extension);
    fs::path aside = first;
    for (int n = 1;; ++n) {
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            Result<void> written = write_all(fd, bytes);
            if (written) written = os_step(::fsync(fd) == 0);
            if (const Result<void> closed = os_step(::close(fd) == 0); written && !closed) written = closed;
            if (!written) {
                ::unlink(aside.c_str());
                return fail(written.error());
            }
            sync_folder(file.parent_path());
            return aside;
        }
        if (errno != EEXIST || n > 9999) return fail(os_error_text(errno));
        aside = first.string() + "." + std::to_string(n);
    }
}

bool is_folder_error(int errnum) {
    return errnum == EACCES || errnum == EROFS || errnum == ENOTDIR;
}

namespace {

// Where `path` leads after its links: the path of the file itself (which may not exist yet)
// and its status when it exists.
struct Resolved {
    fs::path path;
    std::optional<struct stat> status;
};

// Follows at most 40 links, so a loop ends in ELOOP. A link to a missing file yields the missing
// path without a status, which lets a save create the file the link names.
Result<Resolved> follow_links(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return Resolved{path, std::nullopt};
            return fail(os_error_text(errno));
        }
        if (!S_ISLNK(st.st_mode)) return Resolved{path, st};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return fail(os_error_text(errno));
        // readlink cuts off silently, so a completely filled buffer may hold a shortened path and
        // is refused.
        if (static_cast<std::size_t>(n) == link.size()) return fail(os_error_text(ENAMETOOLONG));
        link.resize(static_cast<std::size_t>(n));
        const fs::path next(link);
        // A relative link counts from the folder that holds it: "/a/book" pointing to "../b/book"
        // becomes "/a/../b/book".
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return fail(os_error_text(ELOOP));
}

}  // namespace

Result<void> write_fully(int fd, std::string_view bytes) {
    return write_all(fd, bytes);
}

Result<void> write_fully_at(int fd, std::string_view bytes, std::uint64_t at) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        // The offset moves together with the view: if 4 of 10 bytes meant for offset 100 are
        // taken, the next call writes 6 bytes at 104.
        at += static_cast<std::uint64_t>(n);
    }
    return done();
}

namespace {

struct Unfinished {
    std::mutex mutex;
    // A multiset, so that two entries for the same path are counted separately.
    std::multiset<fs::path> paths;
};

// Never destroyed: writers on other threads may still hold entries while the program ends.
Unfinished& unfinished() {
    static auto* files = new Unfinished;
    return *files;
}

}  // namespace

UnfinishedFile::UnfinishedFile(fs::path path) : path_(std::move(path)) {
    std::lock_guard lock(unfinished().mutex);
    unfinished().paths.insert(path_);
}

UnfinishedFile::~UnfinishedFile() {
    std::lock_guard lock(unfinished().mutex);
    // Erasing through the iterator removes one entry; erasing by path would drop every equal one.
    if (auto it = unfinished().paths.find(path_); it != unfinished().paths.end()) unfinished().paths.erase(it);
}

void remove_unfinished_files() {
    // The lock is kept: the program ends right after, and no writer finishes in between.
    unfinished().mutex.lock();
    // Because the mutex stays locked, a second call, or creating or destroying an UnfinishedFile
    // afterwards, would wait forever.
    for (const fs::path& path : unfinished().paths) ::unlink(path.c_str());
}

Result<TempFile> create_temp_file(const fs::path& folder, mode_t mode) {
    const fs::path base = folder.empty() ? fs::path(".") : folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = base / (".sorumika-" + random_suffix() + ".part");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return TempFile{fd, std::move(temp)};
        if (errno != EEXIST) return fail(os_error_text(errno));
    }
    return fail(os_error_text(EEXIST));
}

Result<void> replace_file(const fs::path& target, std::string_view bytes) {
    return replace_file(target, [bytes](int fd) { return write_all(fd, bytes); });
}

// The temporary file is made in the folder of the resolved path, not of the link, because rename
// works only within one file system. Missing folders are not created here. `write_content` must
// leave the descriptor open, since it is synced and closed afterwards.
Result<void> replace_file(const fs::path& target, const FileWriter& write_content) {
    auto resolved = follow_links(target);
    if (!resolved) return fail(resolved.error());
    const auto& [path, status] = resolved.value();
    if (status && !S_ISREG(status->st_mode)) return fail("not a regular file");

    // Temporary files of saves into this folder that were cut short long ago go first.
    remove_leftover_files(path.parent_path().empty() ? fs::path(".") : path.parent_path(), is_save_temp_name,
                          kSaveLeftoverAge);
    auto temp = create_temp_file(path.parent_path(), 0666);
    if (!temp) return fail(temp.error());
    // The entry lasts until the function returns, after the temporary name has been renamed or
    // unlinked.
    const UnfinishedFile unfinished_temp(temp->path);
    const int fd = temp->fd;
    // Permissions are set before any content is written, so the bytes of a 0600 file are not
    // readable by others meanwhile. fchmod ignores the umask, and the 0777 mask leaves out set-id
    // and sticky bits.
    Result<void> written = status ? os_step(::fchmod(fd, status->st_mode & 0777) == 0) : done();
    if (written) written = write_content(fd);
    if (written) written = os_step(::fsync(fd) == 0);
    if (const Result<void> closed = os_step(::close(fd) == 0); written && !closed) written = closed;
    if (written) written = os_step(::rename(temp->path.c_str(), path.c_str()) == 0);
    if (!written) {
        ::unlink(temp->path.c_str());
        return written;
    }
    sync_folder(path.parent_path());
    return done();
}

}  // namespace sorumika
