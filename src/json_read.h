#pragma once
// Typed reading of the page's arguments as the IPC message carried them (nlohmann values, raw
// bytes included): strings and lists, refused in the words json_record uses ("invalid type:
// null, expected a string"). The command table puts that message into its
// invalid-argument text. Records (lists, settings) are read by json_record.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorumika::json_read {

using json = nlohmann::json;

// A value that does not read as what was expected; what() is the message.
class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void invalid_type(const json& found, std::string_view expected);

std::string string(const json& v);

template <class Fn>
auto list(const json& v, Fn read_item) -> std::vector<decltype(read_item(v))> {
    if (!v.is_array()) invalid_type(v, "a sequence");
    std::vector<decltype(read_item(v))> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(read_item(item));
    return out;
}

}  // namespace sorumika::json_read
