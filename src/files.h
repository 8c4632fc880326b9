#pragma once
// The four file commands of the page: each lets the user choose the place in a native dialog
// first, then opens one file, saves one file, or saves several files into a new folder.
// They keep nothing between calls.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "atomic_file.h"
#include "byte_arg.h"
#include "command_result.h"
#include "result.h"
#include "strict_json.h"
#include "shell/dialogs.h"

namespace sorumika::files {

// One element of file_save_many's `files`: {"name", "body_base64"}; other keys are ignored.
struct NamedBytes {
    std::string name;
    ByteArg body;
};

// Reads the `files` argument; the error is the reader's message. Raw bytes are borrowed from
// `value`.
Result<std::vector<NamedBytes>> read_named_bytes_list(const strict_json::Node& value);

// Asks where to save (proposing the safe form of `suggested_name`, with one filter for
// `extension`) and replaces that file with what `write` writes. True when written, false when
// cancelled.
Result<bool> save(shell::Dialogs& dialogs, const std::string& suggested_name, const std::string& extension,
                  const FileWriter& write);

// The bytes of one part of a file read in parts; the last part may be shorter.
inline constexpr std::uint64_t kPartBytes = 8 * 1024 * 1024;

// The open button's command: file_open_text's dialog and answer, except that a file whose name
// ends in ".json" (a project) is not read here but opened for the page to read a part at a time:
// {"name", "text": null, "legacy_base64": null, "parts": {"id", "size", "part_size"}}, where
// part_size is kPartBytes, so that the page knows every part's offset. It replaces the file
// an earlier open left for reading.
Result<std::optional<ordered_json>> file_open_document(AppState& state, shell::Dialogs& dialogs);

// The bytes of the file the last open left for reading, from `at` on, at most kPartBytes, as one
// gzip stream (gzip.h); `id` must name that file. A part from the end on (`at` at or
// past the size) is empty, not compressed, and lets the file go.
Result<Answer> file_read_part(AppState& state, const std::string& id, std::uint64_t at);

// Reads a part's offset argument: a whole number of at least 0.
Result<std::uint64_t> read_offset(const strict_json::Node& value);

// The bodies of the four commands; a cancelled dialog answers nullopt (or false for a save).
Result<std::optional<ordered_json>> file_open_text(shell::Dialogs& dialogs);
Result<bool> file_save_text(shell::Dialogs& dialogs, const std::string& suggested_name, const std::string& text);
Result<bool> file_save_bytes(shell::Dialogs& dialogs, const std::string& suggested_name, const ByteArg& body);
Result<std::optional<std::string>> file_save_many(shell::Dialogs& dialogs, const std::string& folder,
                                                  const std::vector<NamedBytes>& files);

}  // namespace sorumika::files
