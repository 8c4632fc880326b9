#pragma once
// The four file commands of the page: each lets the user choose the place in a native dialog
// first, then opens one file, saves one file, or saves several files into a new folder.
// They keep nothing between calls.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// The bodies of the four commands; a cancelled dialog answers nullopt (or false for a save).
Result<std::optional<ordered_json>> file_open_text(shell::Dialogs& dialogs);
Result<bool> file_save_text(shell::Dialogs& dialogs, const std::string& suggested_name, const std::string& text);
Result<bool> file_save_bytes(shell::Dialogs& dialogs, const std::string& suggested_name, const ByteArg& body);
Result<std::optional<std::string>> file_save_many(shell::Dialogs& dialogs, const std::string& folder,
                                                  const std::vector<NamedBytes>& files);

}  // namespace sorumika::files
