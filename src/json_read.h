#pragma once
// Typed reading of the page's arguments as its message carried them (the strict reader's tree,
// with the byte road's raw bytes): strings and lists, refused in the words json_record uses
// ("invalid type: null, expected a string"). The command table puts that message into its
// invalid-argument text. Records (lists, settings) are read by json_record.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"
#include "strict_json.h"

namespace sorumika::json_read {

using strict_json::Node;

// The refusal of a value that is not of the expected type; it answers any reader's Result.
Failure<> invalid_type(const Node& found, std::string_view expected);

Result<std::string> string(const Node& v);

// An array, each item read by `read_item` (which answers a Result); the first item that does
// not read ends the list with its message.
template <class Fn>
auto list(const Node& v, Fn read_item) -> Result<std::vector<typename decltype(read_item(v))::value_type>> {
    using Item = typename decltype(read_item(v))::value_type;
    if (v.kind != strict_json::Kind::array) return invalid_type(v, "a sequence");
    std::vector<Item> out;
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        auto read = read_item(item);
        if (!read) return fail(read.error());
        out.push_back(std::move(read).value());
    }
    return out;
}

}  // namespace sorumika::json_read
