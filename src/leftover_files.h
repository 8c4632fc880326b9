#pragma once
// The temporary files a save leaves behind when the program is ended in the middle of it
// (killed, or the machine stopped): found by this program's own temporary names only, and
// removed, so that they do not pile up in the configuration folder or in a save folder.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace sorumika {

// "<file>.json.tmp.<random>": the temporary files of the configuration folder's saves.
bool is_config_temp_name(std::string_view name);
// ".sorumika-<random>.part": the temporary file of a save into a folder the user chose.
bool is_save_temp_name(std::string_view name);

// Removes from `folder` (not below it) every regular file whose name `is_ours` accepts and
// whose last change is at least `min_age` ago. Links, folders and every other name are left
// alone; failures are ignored. Answers how many were removed.
std::size_t remove_leftover_files(const std::filesystem::path& folder, bool (*is_ours)(std::string_view),
                                  std::chrono::seconds min_age);

// How old a save folder's leftover must be before a later save there removes it: a save that
// is still running elsewhere is never that old.
inline constexpr std::chrono::hours kSaveLeftoverAge{24};

}  // namespace sorumika
