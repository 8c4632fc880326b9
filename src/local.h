#pragma once
// The local MeCab analyzer: where its program and dictionary are, whether it can run, and
// the analysis itself (MeCab as a child process, its words placed in the text).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state.h"
#include "command_result.h"
#include "local_words.h"
#include "result.h"

namespace sorumika {

inline constexpr const char* kNoDictionaryFolderText =
    "辞書のフォルダが設定されていません（設定で「このパソコンの辞書」のフォルダを選んでください）";
inline constexpr const char* kMecabMissingText =
    "MeCab が見つかりません（sudo apt install mecab unidic-mecab のあと、設定で場所を確かめてください）";
inline constexpr const char* kNoDicrcText =
    "辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）";
inline constexpr const char* kMecabNotFoundText =
    "MeCab が見つかりません（sudo apt install mecab unidic-mecab のあと、設定で MeCab の場所を確かめてください）";
inline constexpr const char* kCannotRunText = "MeCab を動かせませんでした";

// The longest text one analysis takes, in Unicode scalar values.
inline constexpr std::size_t kMaxLocalChars = 200000;
// One run of MeCab, before the test host's time scale.
inline constexpr std::chrono::milliseconds kMecabTimeout{30000};

struct LocalPaths {
    std::string mecab_path;
    std::string unidic_dir;
};

// The program path and dictionary folder from the current settings, unchanged and untested.
Result<LocalPaths> local_paths(AppState& state);

// Succeeds when the folder holds a file named "dicrc" (a symbolic link to a file counts).
Result<void> check_dicdir(const std::filesystem::path& folder);

// Runs MeCab on the text and answers its words with their UTF-16 offsets in the text, or
// the first failure's text. Blocks until MeCab has ended or been killed at the time-out.
Result<std::vector<local::LocalToken>> run_mecab(const std::string& mecab_path, const std::string& dicdir,
                                                 const std::string& text, std::chrono::milliseconds timeout);

// run_mecab's steps up to MeCab's output, checked to be UTF-8.
Result<std::string> mecab_output(const std::string& mecab_path, const std::string& dicdir, const std::string& text,
                                 std::chrono::milliseconds timeout);

// MeCab's command line for a dictionary folder (without the program).
std::vector<std::string> mecab_arguments(const std::string& dicdir);

// The body of analyze_local; it blocks, so it runs on the pool for blocking work.
Result<Answer> analyze_local(AppState& state, const std::string& text);

// The body of local_check: null when the program exists and the folder is a dictionary.
Result<void> local_check(AppState& state);

}  // namespace sorumika
