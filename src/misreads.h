#pragma once
// The misreads log in misreadings.json: each reading the user corrected, newest first as the
// page sends it. Kept on this machine only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "list_file.h"
#include "strict_json.h"

namespace sorumika::misreads {

struct Misread {
    std::string at;
    std::string sentence;
    std::uint64_t begin = 0;  // UTF-16 code units into `sentence`
    std::uint64_t end = 0;    // exclusive
    std::string surface;
    std::string wrong;
    std::string right;
    std::string how;
    std::string mode;
    std::uint8_t depth = 0;
    std::string dictionary;
    std::string source;
};

// The list of the `records` argument, read by the record reader of the file.
Result<std::vector<Misread>> read_records(const strict_json::Node& v);

Result<void> validate(const std::vector<Misread>& records);

extern const list_file::Format<Misread> format;

}  // namespace sorumika::misreads
