#pragma once
// Page arguments as the channels hand them to the command table: a value written with
// nlohmann's builder and read back by the program's JSON reader, as the page's message is, and
// bytes as the byte road puts them in an argument's place.
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "strict_json.h"

namespace sorumika {

inline strict_json::Node page_value(const nlohmann::json& value) {
    return strict_json::parse(value.dump(), strict_json::Positions::dropped).value();
}

inline strict_json::Node raw_bytes_value(std::vector<std::uint8_t> bytes) {
    strict_json::Node value;
    value.kind = strict_json::Kind::bytes;
    value.raw = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return value;
}

}  // namespace sorumika
