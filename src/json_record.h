#pragma once
// Reading records out of strict JSON trees, in the two forms the configuration files allow:
// an object (keys matched exactly, unknown keys skipped with their value) or an array of the
// field values in declared order. Messages name what was found and what was expected, and the
// line and column when the tree came from a text.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "strict_json.h"

namespace sorumika::json_record {

using strict_json::Node;

// nullopt when the value was read; else the reason it was refused.
using Refusal = std::optional<std::string>;

std::string wrong_type(const Node& found, std::string_view expected);
std::string invalid_value(const Node& found, std::string_view expected);
std::string missing_field(std::string_view name, const Node& record);

struct Field {
    std::string_view name;
    bool required;  // refused when absent (an absent optional field keeps its default)
    std::function<Refusal(const Node&)> read;
};

// Reads `node` as the record `record_name` (for example "struct Settings"). The array form needs
// at least `min_elements` and at most fields.size() elements.
Refusal read_record(const Node& node, std::string_view record_name, const std::vector<Field>& fields,
                    std::size_t min_elements);

// Reads a unit-only enumeration: the plain string of one of `names`, or an object with exactly
// one key, that name, whose value is null. Sets `index` to the position of the name.
Refusal read_variant(const Node& node, std::string_view enum_name, std::initializer_list<std::string_view> names,
                     std::size_t& index);

Refusal read_string(const Node& node, std::string& out);
Refusal read_double(const Node& node, double& out);

}  // namespace sorumika::json_record
