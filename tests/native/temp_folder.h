#pragma once
// The one temporary folder of the native tests: a fresh, empty folder of its own (mkdtemp) under
// the system's temporary folder, removed with everything in it when it goes out of scope, even
// when the test locked a folder inside it.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sorumika {

class TempFolder {
  public:
    // The folder is named "sorumika-<label>-XXXXXX".
    explicit TempFolder(const std::string& label = "test") : path(make(label)) {}
    ~TempFolder() {
        std::error_code ignored;
        unlock(path);
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path path;

  private:
    static std::filesystem::path make(const std::string& label) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("sorumika-" + label + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder: " + pattern);
        return pattern;
    }

    // Gives back the owner's rights on every folder inside, so that all of it can be removed.
    static void unlock(const std::filesystem::path& folder) {
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->symlink_status(ignored).type() == std::filesystem::file_type::directory) unlock(it->path());
    }
};

}  // namespace sorumika
