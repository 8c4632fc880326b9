#include "new_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_file.h"
#include "file_names.h"

namespace sorumika::files {
namespace {

constexpr int kNamesTried = 100;
constexpr const char* kCannotSave = "保存できませんでした";

// Creates `name` in the open folder `dir` as a new file (never through a link) and writes it
// whole. A file that fails part way is removed again: it was ours, and a cut file must not
// pass for a saved one.
bool write_new_file(int dir, const std::filesystem::path& folder, const std::string& name, std::string_view bytes) {
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const UnfinishedFile unfinished(folder / name);
    bool written = write_fully(fd, bytes).ok();
    if (::close(fd) != 0) written = false;
    if (!written) ::unlinkat(dir, name.c_str(), 0);
    return written;
}

}  // namespace

Result<std::string> create_new_folder(const std::filesystem::path& parent, const std::string& name) {
    const std::string safe = suggested_file_name(name);
    for (int n = 1; n <= kNamesTried; ++n) {
        std::string candidate = n == 1 ? safe : safe + " (" + std::to_string(n) + ")";
        if (::mkdir((parent / candidate).c_str(), 0777) == 0) return candidate;
        if (errno != EEXIST) return fail("フォルダを作れませんでした");
    }
    return fail("フォルダを作れませんでした（同じ名前が多すぎます）");
}

Result<std::string> write_many(const std::filesystem::path& parent, const std::string& folder,
                               const std::vector<NamedFile>& files) {
    if (files.empty() || files.size() > kMaxManyFiles)
        return fail("保存するファイルは 1〜" + std::to_string(kMaxManyFiles) + " 個です");
    std::uintmax_t total = 0;
    for (const NamedFile& file : files) total += file.bytes.size();
    if (total > kMaxManyBytes) return fail("保存するデータが大きすぎます");
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const NamedFile& file : files) {
        names.push_back(suggested_file_name(file.name));
        if (!seen.insert(names.back()).second) return fail("同じ名前のファイルが 2 つあります");
    }

    auto created = create_new_folder(parent, folder);
    if (!created) return created;
    // The folder as it was just made: should something put a link in its place, nothing is
    // written through it.
    const int dir = ::open((parent / *created).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        ::rmdir((parent / *created).c_str());
        return fail(kCannotSave);
    }
    std::size_t count = 0;
    while (count < files.size() && write_new_file(dir, parent / *created, names[count], files[count].bytes)) ++count;
    if (count == files.size()) {
        ::close(dir);
        return created;
    }
    // A save cut short (a full disk) leaves no partial folder: the files written so far and the
    // folder were all made by this save. Should anything stay, the message says what.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < count; ++i)
        if (::unlinkat(dir, names[i].c_str(), 0) != 0 && errno != ENOENT) kept.push_back(names[i]);
    ::close(dir);
    if (::rmdir((parent / *created).c_str()) == 0 || errno == ENOENT) return fail(kCannotSave);
    std::string message = std::string(kCannotSave) + "（フォルダ「" + *created + "」が残っています";
    if (!kept.empty()) {
        message += "。書けたファイル: " + kept.front();
        if (kept.size() > 1) message += " ほか " + std::to_string(kept.size() - 1) + " 個";
    }
    return fail(message + "）");
}

}  // namespace sorumika::files
