#include "json_read.h"

#include "input_limits.h"

namespace sorumika::json_read {
namespace {

std::string ticked(std::string_view s) {
    return "`" + std::string(s) + "`";
}

std::string unexpected(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean " + ticked(v.dump());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer " + ticked(v.dump());
        case json::value_t::number_float:
            return "floating point " + ticked(v.dump());
        case json::value_t::string:
            return "string " + json(input_limits::quoted(v.get_ref<const std::string&>())).dump();
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace

void invalid_type(const json& found, std::string_view expected) {
    throw ReadError("invalid type: " + unexpected(found) + ", expected " + std::string(expected));
}

std::string string(const json& v) {
    if (!v.is_string()) invalid_type(v, "a string");
    return v.get<std::string>();
}

std::uint64_t unsigned_int(const json& v, std::uint64_t max, std::string_view expected) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= max) return n;
    } else if (!v.is_number_integer()) {
        invalid_type(v, expected);
    }
    throw ReadError("invalid value: " + unexpected(v) + ", expected " + std::string(expected));
}

double number(const json& v) {
    if (!v.is_number()) invalid_type(v, "f64");
    return v.get<double>();
}

Fields::Fields(const json& v, std::string_view record, std::initializer_list<std::string_view> keys,
               Positional positional) {
    const std::string record_name = "struct " + std::string(record);
    if (v.is_object()) {
        for (const auto& [key, value] : v.items()) {
            bool known = false;
            for (auto k : keys) known = known || k == key;
            if (!known) {
                std::string names;
                for (auto k : keys) names += (names.empty() ? "" : ", ") + ticked(k);
                throw ReadError("unknown field " + ticked(input_limits::quoted(key)) + ", expected one of " + names);
            }
        }
        for (auto k : keys) {
            auto it = v.find(std::string(k));
            if (it != v.end()) values_[k] = &*it;
        }
    } else if (v.is_array() && positional == Positional::allowed) {
        if (v.size() != keys.size())
            throw ReadError("invalid length " + std::to_string(v.size()) + ", expected " + record_name + " with " +
                            std::to_string(keys.size()) + " elements");
        std::size_t i = 0;
        for (auto k : keys) values_[k] = &v[i++];
    } else {
        invalid_type(v, record_name);
    }
}

const json& Fields::required(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) throw ReadError("missing field " + ticked(key));
    return *it->second;
}

const json* Fields::optional(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second->is_null()) return nullptr;
    return it->second;
}

}  // namespace sorumika::json_read
