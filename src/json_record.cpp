#include "json_record.h"

#include "input_limits.h"

namespace sorumika::json_record {

using strict_json::Kind;
using strict_json::where;

std::string wrong_type(const Node& found, std::string_view expected) {
    return "invalid type: " + strict_json::describe(found) + ", expected " + std::string(expected) +
           where(found.position);
}

std::string invalid_value(const Node& found, std::string_view expected) {
    return "invalid value: " + strict_json::describe(found) + ", expected " + std::string(expected) +
           where(found.position);
}

std::string missing_field(std::string_view name, const Node& record) {
    return "missing field `" + std::string(name) + "`" + where(record.position);
}

Refusal read_record(const Node& node, std::string_view record_name, const std::vector<Field>& fields,
                    std::size_t min_elements) {
    if (node.kind == Kind::object) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : node.members) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (key != fields[i].name) continue;
                if (auto refusal = fields[i].read(value)) return refusal;
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!seen[i] && fields[i].required) return missing_field(fields[i].name, node);
        return std::nullopt;
    }
    if (node.kind == Kind::array) {
        const std::size_t count = node.items.size();
        for (std::size_t i = 0; i < count && i < fields.size(); ++i)
            if (auto refusal = fields[i].read(node.items[i])) return refusal;
        if (count > fields.size())
            return "invalid length " + std::to_string(count) + ", expected fewer elements in array" +
                   where(node.items[fields.size()].position);
        if (count < min_elements)
            return "invalid length " + std::to_string(count) + ", expected " + std::string(record_name) + " with " +
                   std::to_string(fields.size()) + " elements" + where(node.position);
        return std::nullopt;
    }
    return wrong_type(node, record_name);
}

Refusal read_variant(const Node& node, std::string_view enum_name, std::initializer_list<std::string_view> names,
                     std::size_t& index) {
    const auto expected_names = [&] {
        std::string list;
        std::size_t i = 0;
        for (auto name : names) {
            if (i > 0) list += (i + 1 == names.size()) ? " or " : ", ";
            list += "`" + std::string(name) + "`";
            ++i;
        }
        return list;
    };
    const auto find = [&](const std::string& text, const Node& at) -> Refusal {
        std::size_t i = 0;
        for (auto name : names) {
            if (text == name) {
                index = i;
                return std::nullopt;
            }
            ++i;
        }
        return "unknown variant `" + input_limits::quoted(text) + "`, expected " + expected_names() +
               where(at.position);
    };
    if (node.kind == Kind::string) return find(node.text, node);
    if (node.kind == Kind::object) {
        if (node.members.size() != 1)
            return "invalid value: map with " + std::to_string(node.members.size()) +
                   " keys, expected a map with a single key" + where(node.position);
        const auto& [key, value] = node.members.front();
        if (auto refusal = find(key, node)) return refusal;
        if (value.kind != Kind::null) return wrong_type(value, "null");
        return std::nullopt;
    }
    return wrong_type(node, "a string or a map (" + std::string(enum_name) + ")");
}

Refusal read_string(const Node& node, std::string& out) {
    if (node.kind != Kind::string) return wrong_type(node, "a string");
    out = node.text;
    return std::nullopt;
}

Refusal read_double(const Node& node, double& out) {
    const auto value = strict_json::as_double(node);
    if (!value) return wrong_type(node, "f64");
    out = *value;
    return std::nullopt;
}

}  // namespace sorumika::json_record
