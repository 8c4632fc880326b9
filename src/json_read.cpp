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

Failure<> invalid_type(const json& found, std::string_view expected) {
    return fail("invalid type: " + unexpected(found) + ", expected " + std::string(expected));
}

Result<std::string> string(const json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

}  // namespace sorumika::json_read
