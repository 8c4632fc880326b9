#pragma once
// Saving into a new folder: a numbered folder that did not exist, and files that are all
// created new in it. Nothing that exists is ever replaced, and no link is followed inside it.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace sorumika::files {

inline constexpr std::size_t kMaxManyFiles = 500;
inline constexpr std::uintmax_t kMaxManyBytes = 2'000'000'000;

// Creates parent/<safe name>, or the first free of "<safe name> (2)" to "<safe name> (100)",
// mode 0777 less the umask; the parent must exist. Answers the name created (not the path).
Result<std::string> create_new_folder(const std::filesystem::path& parent, const std::string& name);

// The bytes are borrowed from whoever holds them for the save.
struct NamedFile {
    std::string name;
    std::string_view bytes;
};

// Checks the files, creates the new folder and writes each file into it under its safe name.
// Answers the folder's name.
Result<std::string> write_many(const std::filesystem::path& parent, const std::string& folder,
                               const std::vector<NamedFile>& files);

}  // namespace sorumika::files
