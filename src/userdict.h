#pragma once
// The user's dictionaries in user-dict.json: an ordered list of dictionaries (first wins), the
// dictionary "mine" always among them. The rules here are the last word on what is stored.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "list_file.h"
#include "strict_json.h"

namespace sorumika::userdict {

struct UserEntry {
    std::string surface;
    std::optional<std::vector<std::string>> candidates;
    std::optional<std::string> fixed;
};

struct WordDict {
    std::string id;
    std::string name;
    std::vector<UserEntry> entries;
};

// The list of the `dicts` argument, read by the record reader of the file.
Result<std::vector<WordDict>> read_dicts(const strict_json::Node& v);

Result<void> validate_dicts(const std::vector<WordDict>& dicts);
// The entries of one dictionary.
Result<void> validate(const std::vector<UserEntry>& entries);

// The list used when there is no usable file: only "mine", empty.
std::vector<WordDict> empty();

extern const list_file::Format<WordDict> format;

}  // namespace sorumika::userdict
