#pragma once
// The chapter folder of this run: the user picks or creates it in a native dialog, and from then
// on the page writes, reads and joins the chapter files in it by name only. Every name the page
// sends must be one of the fixed chapter names, so it can neither leave the folder nor touch
// anything but chapter files; nothing is ever written through a link.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.h"
#include "byte_arg.h"
#include "command_result.h"
#include "regular_file.h"
#include "result.h"
#include "shell/dialogs.h"

namespace sorumika::chapters {

inline constexpr std::uintmax_t kMaxCsvBytes = 1'000'000;
inline constexpr std::uintmax_t kMaxSubtitleBytes = 16'777'216;
inline constexpr std::uintmax_t kMaxWavBytes = 1'000'000'000;
// A chapter's format block is a few dozen bytes; a longer one is refused unread.
inline constexpr std::uint64_t kMaxFormatBytes = 4096;
// The summed data of a join must stay below this: 2^32 - 64.
inline constexpr std::uint64_t kMaxJoinedData = 4'294'967'232;

inline constexpr const char* kWholeWav = "全体.wav";

struct FileSize {
    std::string name;
    std::uint64_t size = 0;
};

// What chapters_open_folder answers: the folder's own name, its chapters.csv and its chapter WAVs.
struct Existing {
    std::string folder;
    std::string csv;
    std::vector<FileSize> files;  // sorted by the bytes of the name
};

// {"folder", "csv", "files": [{"name", "size"}]}, in this order.
ordered_json to_json(const Existing& existing);

// 01_title.wav: two or three digits, "_", at least one character, ".wav"; no "/", "\", control
// character or "..".
bool is_chapter_wav(std::string_view name);
// A chapter WAV name with ".srt" or ".vtt" in place of ".wav".
bool is_chapter_subtitle(std::string_view name);

// The chosen folder, or the text saying why there is none.
Result<std::filesystem::path> current(AppState& state);

// chapters.csv and the chapter WAVs (regular files only, links not followed) of `folder`.
Result<Existing> read_existing(const std::filesystem::path& folder);

Result<void> write_file(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);
Result<std::string> read_file(const std::filesystem::path& folder, const std::string& name);
// Opens a chapter WAV of `folder` for reading in pieces, with the checks read_file makes: a
// chapter name, a regular file (a link counts as missing), at most kMaxWavBytes.
Result<regular_file::Opened> open_wav(const std::filesystem::path& folder, const std::string& name);
// Joins the chapters' audio, in the order of `names`, into 全体.wav. Every chapter's header is
// read and checked before anything is written.
Result<void> concat(const std::filesystem::path& folder, const std::vector<std::string>& names);

Result<std::optional<ordered_json>> chapters_open_folder(AppState& state, shell::Dialogs& dialogs);
Result<std::optional<std::string>> chapters_new_folder(AppState& state, shell::Dialogs& dialogs,
                                                       const std::string& folder);
Result<void> chapters_write(AppState& state, const std::string& name, const ByteArg& body);
Result<Answer> chapters_read(AppState& state, const std::string& name);
Result<void> chapters_concat(AppState& state, const std::vector<std::string>& names);

}  // namespace sorumika::chapters
