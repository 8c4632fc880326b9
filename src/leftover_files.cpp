/*
 * Clears temporary files left in one folder by interrupted saves. The two name tests recognise the
 * forms such files take, and a caller passes one to remove_leftover_files, which applies it first
 * and then checks file type and age before deleting. Both tests rely on kTempSuffixLength, so they
 * must change together with the code that makes the names.
 */
#include "leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

#include "atomic_file.h"

namespace sorumika {
namespace {

bool is_random_part(std::string_view text) {
    if (text.size() != kTempSuffixLength) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

}  // namespace

bool is_config_temp_name(std::string_view name) {
    constexpr std::string_view kMiddle = ".json.tmp.";
    // At least one character must stand before the middle part, which also keeps the subtraction
    // below from wrapping.
    if (name.size() <= kMiddle.size() + kTempSuffixLength) return false;
    const std::size_t middle = name.size() - kTempSuffixLength - kMiddle.size();
    return name.substr(middle, kMiddle.size()) == kMiddle && is_random_part(name.substr(middle + kMiddle.size()));
}

bool is_save_temp_name(std::string_view name) {
    constexpr std::string_view kStart = ".sorumika-";
    constexpr std::string_view kEnd = ".part";
    // The exact length is checked first, so the pieces cannot overlap and each substr stays in
    // range.
    return name.size() == kStart.size() + kTempSuffixLength + kEnd.size() && name.substr(0, kStart.size()) == kStart &&
           name.substr(name.size() - kEnd.size()) == kEnd &&
           is_random_part(name.substr(kStart.size(), kTempSuffixLength));
}

std::size_t remove_leftover_files(const std::filesystem::path& folder, bool (*is_ours)(std::string_view),
                                  std::chrono::seconds min_age) {
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return 0;
    // Once fdopendir succeeds, closedir also closes dir_fd; only its failure leaves the descriptor
    // to be closed by hand.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dir_fd), ::closedir);
    if (!dir) {
        ::close(dir_fd);
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!is_ours(entry->d_name)) continue;
        struct stat info {};
        // Without AT_SYMLINK_NOFOLLOW a link to a regular file would pass as one.
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // With a 24-hour minimum, a file changed 3600 seconds ago is kept, since 3600 is below
        // 86400.
        if (now - info.st_mtime < min_age.count()) continue;
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
    }
    return removed;
}

}  // namespace sorumika
