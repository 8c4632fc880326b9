#pragma once
// The one record reader: records out of strict JSON trees, from the files of the configuration
// folder and from the page's record arguments. Two styles share the messages: read_record (an
// object whose unknown keys are skipped with their value, or an array of the field values in
// declared order, as settings.json allows) and Reader (the list records: unknown keys refused,
// the array form only where the record allows it). Messages name what was found and what was
// expected ("invalid type: null, expected a string", "missing field `id`"), and the line and
// column when the tree came from a text.
#include <cstddef>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "strict_json.h"

namespace sorumika::json_record {

using strict_json::Node;

std::string wrong_type(const Node& found, std::string_view expected);
std::string invalid_value(const Node& found, std::string_view expected);
std::string missing_field(std::string_view name, const Node& record);

struct Field {
    std::string_view name;
    bool required;  // refused when absent (an absent optional field keeps its default)
    std::function<Result<void>(const Node&)> read;
};

// Reads `node` as the record `record_name` (for example "struct Settings"). The array form needs
// at least `min_elements` and at most fields.size() elements.
Result<void> read_record(const Node& node, std::string_view record_name, const std::vector<Field>& fields,
                         std::size_t min_elements);

// Reads a unit-only enumeration: the plain string of one of `names`, or an object with exactly
// one key, that name, whose value is null. Answers the position of the name.
Result<std::size_t> read_variant(const Node& node, std::string_view enum_name,
                                 std::initializer_list<std::string_view> names);

Result<std::string> read_string(const Node& node);
// A text that may be null: null leaves `slot` as it is.
Result<void> read_nullable_string(const Node& node, std::optional<std::string>& slot);
Result<double> read_double(const Node& node);

// Reads values one after another and keeps the first refusal: a value that does not read gives
// the empty value of its type, and once one is refused every later read gives that too, so a
// whole record is read as one expression and checked once at the end.
class Reader {
  public:
    bool ok() const { return state_.ok(); }
    // Keeps `why` unless an earlier refusal is kept.
    void refuse(std::string why);
    // `value` when everything read, else the first refusal.
    template <class T>
    Result<T> result(T value) const {
        if (!state_) return fail(state_.error());
        return value;
    }

    std::string string(const Node& node);
    // An integer from 0 to `max`; `expected` names the type in messages ("u8", "u32", "u64").
    std::uint64_t unsigned_int(const Node& node, std::uint64_t max, std::string_view expected);
    // Any number.
    double number(const Node& node);
    // An array, each item read by `read_item(reader, item)`.
    template <class Fn>
    auto list(const Node& node, Fn read_item) -> std::vector<decltype(read_item(*this, node))> {
        std::vector<decltype(read_item(*this, node))> out;
        if (!ok()) return out;
        if (node.kind != strict_json::Kind::array) {
            refuse(wrong_type(node, "a sequence"));
            return out;
        }
        out.reserve(node.items.size());
        for (const Node& item : node.items) {
            out.push_back(read_item(*this, item));
            if (!ok()) break;
        }
        return out;
    }

    // The fields of one record: an object holding only the record's keys or, where the record
    // allows it, an array with exactly one value per key in key order.
    class Fields {
      public:
        // The value of `key`; refuses "missing field `key`" (and gives null) when it is absent.
        const Node& required(std::string_view key) const;
        // nullptr when the key is absent or its value is null.
        const Node* optional(std::string_view key) const;

      private:
        friend class Reader;
        Fields(Reader& reader, const Node& record) : reader_(reader), record_(record) {}
        Reader& reader_;
        const Node& record_;
        std::map<std::string_view, const Node*> values_;
    };
    enum class Positional { refused, allowed };
    Fields fields(const Node& node, std::string_view record, std::initializer_list<std::string_view> keys,
                  Positional positional = Positional::refused);

  private:
    Result<void> state_;  // the first refusal, once there is one
};

}  // namespace sorumika::json_record
