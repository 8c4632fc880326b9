#pragma once
// Typed reading of parsed JSON into the program's records, with one message for the first
// thing that does not read ("invalid type: null, expected a string", "missing field `id`").
// The command table puts that message into its invalid-argument text; a list file whose
// content does not read is set aside as broken.
#include <cstdint>
#include <initializer_list>
#include <map>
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
// A JSON integer from 0 to `max`; `expected` names the type in messages ("u8", "u32", "u64").
std::uint64_t unsigned_int(const json& v, std::uint64_t max, std::string_view expected);
// Any JSON number.
double number(const json& v);

template <class Fn>
auto list(const json& v, Fn read_item) -> std::vector<decltype(read_item(v))> {
    if (!v.is_array()) invalid_type(v, "a sequence");
    std::vector<decltype(read_item(v))> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(read_item(item));
    return out;
}

// The fields of one record: a JSON object holding only the record's keys or, where the record
// allows it, a JSON array with exactly one value per key in key order.
class Fields {
  public:
    enum class Positional { refused, allowed };
    Fields(const json& v, std::string_view record, std::initializer_list<std::string_view> keys,
           Positional positional = Positional::refused);

    // Throws "missing field `key`" when the key is absent.
    const json& required(std::string_view key) const;
    // nullptr when the key is absent or its value is null.
    const json* optional(std::string_view key) const;

  private:
    std::map<std::string_view, const json*> values_;
};

}  // namespace sorumika::json_read
