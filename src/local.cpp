#include "local.h"

namespace sorumika {
namespace fs = std::filesystem;

Result<LocalPaths> local_paths(AppState& state) {
    const auto settings = state.settings.copy();
    if (!settings) return fail(kPoisonedLockText);
    if (!settings->unidic_dir) return fail(kNoDictionaryFolderText);
    return LocalPaths{settings->mecab_path, *settings->unidic_dir};
}

std::optional<std::string> check_dicdir(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(folder / "dicrc", ec)) return kNoDicrcText;
    return std::nullopt;
}

CommandResult local_check(AppState& state) {
    const auto paths = local_paths(state);
    if (!paths) return CommandResult::error(paths.error());
    std::error_code ec;
    if (!fs::is_regular_file(paths->mecab_path, ec)) return CommandResult::error(kMecabMissingText);
    if (auto missing = check_dicdir(paths->unidic_dir)) return CommandResult::error(*missing);
    return CommandResult::null();
}

}  // namespace sorumika
