#pragma once
// The pattern shared by the three list files of the configuration folder (user-dict.json,
// misreadings.json, costs.json): a load that never fails and sets an unusable file aside as
// "<name>.json.broken" (never over an earlier copy), and a save that validates the whole list
// and replaces the file atomically. Each file gives its own Format.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_result.h"
#include "json_record.h"
#include "result.h"
#include "strict_json.h"

namespace sorumika::list_file {

template <class Record>
struct Format {
    std::string_view list_key;  // "dicts" or "records"
    std::uint64_t version;      // the version a save writes
    // The parsed file as the current list, older versions upgraded; the reader's message when
    // the file does not read (a version not accepted included).
    Result<std::vector<Record>> (*read_file)(const strict_json::Node& file);
    // The message of the first broken rule.
    Result<void> (*validate)(const std::vector<Record>& list);
    ordered_json (*write_record)(const Record& record);
    std::vector<Record> (*default_list)();
    // Above what the largest list the validation allows takes on disk; a bigger file is not read.
    std::size_t max_file_bytes;
};

template <class Record>
struct Loaded {
    std::vector<Record> list;
    bool broken = false;                     // a file was there but unusable, and has been set aside
    std::optional<std::string> broken_copy;  // with `broken`: the name it was set aside under
    bool folder_unusable = false;            // the folder could not be read, or the file not moved
};

// The list files whose unusable file a save could not move aside. The first such save is
// refused; the next one replaces the file (keeping a copy of its bytes when it can).
class RefusedOnce {
  public:
    // True the first time it is asked for a path since the path was last forgotten.
    bool first(const std::filesystem::path& path);
    void forget(const std::filesystem::path& path);

  private:
    std::mutex mutex_;
    std::set<std::filesystem::path> refused_;
};

// --- the parts that do not depend on the record ---

struct Found {
    enum class Kind { missing, unusable, parsed, folder_unusable } kind;
    strict_json::Node value;  // set when parsed
};
// Reads and parses the file through the one reader of regular files. A file that cannot be
// read, is a link or not a regular file, is over `max_bytes`, or is not strict JSON (UTF-8
// included) is unusable.
Found read(const std::filesystem::path& path, std::size_t max_bytes);

struct SetAside {
    std::optional<std::filesystem::path> copy;  // where the file went
    std::string error;                          // else why it could not be moved
    bool folder_error = false;                  // ... because of the folder
};
// Moves an unusable file to its broken name, never over an earlier copy.
SetAside set_aside(const std::filesystem::path& path);
// For a file that cannot be moved: keeps its bytes (when they can be read) under a free
// broken name, so that replacing the file loses nothing.
void keep_copy(const std::filesystem::path& path, std::size_t max_bytes);
// The top-level `version` of a file record: present and a non-negative integer (u32).
std::uint64_t version_of(json_record::Reader& reader, const strict_json::Node& file);
// The list of a file record that must be exactly {version: `accepted`, list_key: [...]}.
const strict_json::Node& versioned_list(json_record::Reader& reader, const strict_json::Node& file,
                                        std::string_view record, std::string_view list_key, std::uint64_t accepted);
// Writes {version, list_key: list} pretty-printed through the tmp name and a rename.
Result<void> write(const std::filesystem::path& path, std::uint64_t version, std::string_view list_key,
                   const ordered_json& list);

// --- the pattern ---

template <class Record>
ordered_json to_json(const Format<Record>& format, const std::vector<Record>& list) {
    ordered_json out = ordered_json::array();
    for (const auto& record : list) out.push_back(format.write_record(record));
    return out;
}

// The list a file holds; nullopt when the file is missing, unusable or out of reach (`kind`).
template <class Record>
std::optional<std::vector<Record>> read_list(const std::filesystem::path& path, const Format<Record>& format,
                                             Found::Kind& kind) {
    Found found = read(path, format.max_file_bytes);
    kind = found.kind;
    if (found.kind != Found::Kind::parsed) return std::nullopt;
    // A list that does not read or is not valid is unusable: the caller sets the file aside whole.
    auto list = format.read_file(found.value);
    if (list && format.validate(*list)) return std::move(list).value();
    kind = Found::Kind::unusable;
    return std::nullopt;
}

template <class Record>
Loaded<Record> load(const std::filesystem::path& path, const Format<Record>& format) {
    Found::Kind kind{};
    if (auto list = read_list(path, format, kind)) return {std::move(*list), false, {}, false};
    Loaded<Record> loaded{format.default_list(), false, {}, false};
    if (kind == Found::Kind::folder_unusable) {
        loaded.folder_unusable = true;
    } else if (kind == Found::Kind::unusable) {
        const SetAside aside = set_aside(path);
        loaded.broken = aside.copy.has_value();
        if (aside.copy) loaded.broken_copy = aside.copy->filename().string();
        loaded.folder_unusable = aside.folder_error;
    }
    return loaded;
}

// A save never replaces an unusable file unseen: it is moved aside first (a load may have
// failed to). When that fails the save is refused once with the reason; the next save
// replaces the file, after keeping a copy of its bytes where one can be made.
template <class Record>
Result<void> save(const std::filesystem::path& path, const Format<Record>& format, const std::vector<Record>& list,
                  RefusedOnce& refused) {
    if (auto valid = format.validate(list); !valid) return valid;
    Found::Kind kind{};
    if (!read_list(path, format, kind) && kind == Found::Kind::unusable) {
        const SetAside aside = set_aside(path);
        if (!aside.copy) {
            if (refused.first(path)) return fail(aside.error);
            keep_copy(path, format.max_file_bytes);
        }
    }
    refused.forget(path);
    return write(path, format.version, format.list_key, to_json(format, list));
}

// The get command: {list_key: [...], "broken": bool}, followed by "broken_copy" (the name the
// file was set aside under) when it was, and "folder_unusable": true when the folder could not
// be read or the file could not be moved.
template <class Record>
Result<ordered_json> get_command(const std::filesystem::path& path, const Format<Record>& format) {
    const Loaded<Record> loaded = load(path, format);
    ordered_json answer;
    answer[std::string(format.list_key)] = to_json(format, loaded.list);
    answer["broken"] = loaded.broken;
    if (loaded.broken_copy) answer["broken_copy"] = *loaded.broken_copy;
    if (loaded.folder_unusable) answer["folder_unusable"] = true;
    return answer;
}

// The set command: answers the list it was given.
template <class Record>
Result<ordered_json> set_command(const std::filesystem::path& path, const Format<Record>& format,
                                 const std::vector<Record>& list, RefusedOnce& refused) {
    if (auto saved = save(path, format, list, refused); !saved) return fail(saved.error());
    return to_json(format, list);
}

}  // namespace sorumika::list_file
