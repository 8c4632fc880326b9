#pragma once
// Typed reading of the page's arguments as the IPC message carried them (nlohmann values, raw
// bytes included): strings and lists, refused in the words json_record uses ("invalid type:
// null, expected a string"). The command table puts that message into its
// invalid-argument text. Records (lists, settings) are read by json_record.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace sorumika::json_read {

using json = nlohmann::json;

// The refusal of a value that is not of the expected type; it answers any reader's Result.
Failure<> invalid_type(const json& found, std::string_view expected);

Result<std::string> string(const json& v);

// An array, each item read by `read_item` (which answers a Result); the first item that does
// not read ends the list with its message.
template <class Fn>
auto list(const json& v, Fn read_item) -> Result<std::vector<typename decltype(read_item(v))::value_type>> {
    using Item = typename decltype(read_item(v))::value_type;
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<Item> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        auto read = read_item(item);
        if (!read) return fail(read.error());
        out.push_back(std::move(read).value());
    }
    return out;
}

}  // namespace sorumika::json_read
