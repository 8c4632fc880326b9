#pragma once
// The local MeCab analyzer: where its program and dictionary are, and whether it can run.
#include <filesystem>
#include <optional>
#include <string>

#include "app_state.h"
#include "command_result.h"
#include "result.h"

namespace sorumika {

inline constexpr const char* kNoDictionaryFolderText =
    "辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください）";
inline constexpr const char* kMecabMissingText =
    "MeCab が見つかりません（sudo apt install mecab unidic-mecab のあと、設定で場所を確かめてください）";
inline constexpr const char* kNoDicrcText =
    "辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）";

struct LocalPaths {
    std::string mecab_path;
    std::string unidic_dir;
};

// The program path and dictionary folder from the current settings, unchanged and untested.
Result<LocalPaths> local_paths(AppState& state);

// Succeeds when the folder holds a file named "dicrc" (a symbolic link to a file counts).
std::optional<std::string> check_dicdir(const std::filesystem::path& folder);

// The body of local_check: null when the program exists and the folder is a dictionary.
CommandResult local_check(AppState& state);

}  // namespace sorumika
