#pragma once
// The pattern shared by the three list files of the configuration folder (user-dict.json,
// misreadings.json, costs.json): a load that never fails and sets an unusable file aside as
// "<name>.json.broken" (never over an earlier copy), and a save that validates the whole list
// and replaces the file atomically. Each file gives its own Format.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_result.h"
#include "json_read.h"

namespace sorumika::list_file {

template <class Record>
struct Format {
    std::string_view list_key;  // "dicts" or "records"
    std::uint64_t version;      // the version a save writes
    // The parsed file as the current list, older versions upgraded; throws json_read::ReadError
    // when the file does not read (a version not accepted included).
    std::vector<Record> (*read_file)(const nlohmann::json& file);
    // The message of the first broken rule.
    std::optional<std::string> (*validate)(const std::vector<Record>& list);
    ordered_json (*write_record)(const Record& record);
    std::vector<Record> (*default_list)();
};

template <class Record>
struct Loaded {
    std::vector<Record> list;
    bool broken = false;  // a file was there but unusable, and has been set aside
};

// --- the parts that do not depend on the record ---

struct Found {
    enum class Kind { missing, unusable, parsed } kind;
    nlohmann::json value;  // set when parsed
};
// Reads and parses the file. A file that cannot be read, is not UTF-8 or is not strict JSON
// is unusable.
Found read(const std::filesystem::path& path);
// Moves an unusable file to its broken name; a failure leaves it where it is and gives the reason.
std::optional<std::string> set_aside(const std::filesystem::path& path);
// The top-level `version` of a file record: present and a non-negative integer (u32).
std::uint64_t version_of(const nlohmann::json& file);
// The list of a file record that must be exactly {version: `accepted`, list_key: [...]}.
const nlohmann::json& versioned_list(const nlohmann::json& file, std::string_view record,
                                     std::string_view list_key, std::uint64_t accepted);
// Writes {version, list_key: list} pretty-printed through the tmp name and a rename.
std::optional<std::string> write(const std::filesystem::path& path, std::uint64_t version,
                                 std::string_view list_key, const ordered_json& list);

// --- the pattern ---

template <class Record>
ordered_json to_json(const Format<Record>& format, const std::vector<Record>& list) {
    ordered_json out = ordered_json::array();
    for (const auto& record : list) out.push_back(format.write_record(record));
    return out;
}

// The list a file holds; nullopt when the file is missing (`missing` set) or unusable.
template <class Record>
std::optional<std::vector<Record>> read_list(const std::filesystem::path& path, const Format<Record>& format,
                                             bool& missing) {
    Found found = read(path);
    missing = found.kind == Found::Kind::missing;
    if (found.kind != Found::Kind::parsed) return std::nullopt;
    try {
        auto list = format.read_file(found.value);
        if (!format.validate(list)) return list;
    } catch (const json_read::ReadError&) {
        // unusable: the caller sets the file aside whole
    }
    return std::nullopt;
}

template <class Record>
Loaded<Record> load(const std::filesystem::path& path, const Format<Record>& format) {
    bool missing = false;
    if (auto list = read_list(path, format, missing)) return {std::move(*list), false};
    if (missing) return {format.default_list(), false};
    set_aside(path);
    return {format.default_list(), true};
}

// A save never replaces an unusable file: it is moved aside first (a load may have failed to),
// and when that fails nothing is written.
template <class Record>
std::optional<std::string> save(const std::filesystem::path& path, const Format<Record>& format,
                                const std::vector<Record>& list) {
    if (auto message = format.validate(list)) return message;
    bool missing = false;
    if (!read_list(path, format, missing) && !missing) {
        if (auto failed = set_aside(path)) return failed;
    }
    return write(path, format.version, format.list_key, to_json(format, list));
}

// The get command: {list_key: [...], "broken": bool}.
template <class Record>
CommandResult get_command(const std::filesystem::path& path, const Format<Record>& format) {
    const Loaded<Record> loaded = load(path, format);
    ordered_json answer;
    answer[std::string(format.list_key)] = to_json(format, loaded.list);
    answer["broken"] = loaded.broken;
    return CommandResult::value(answer);
}

// The set command: answers the list it was given.
template <class Record>
CommandResult set_command(const std::filesystem::path& path, const Format<Record>& format,
                          const std::vector<Record>& list) {
    if (auto failure = save(path, format, list)) return CommandResult::error(*failure);
    return CommandResult::value(to_json(format, list));
}

}  // namespace sorumika::list_file
