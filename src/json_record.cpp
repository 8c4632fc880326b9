/*
 * Turns strict JSON trees into typed values and words every refusal with what was found, what was
 * expected and where. read_record drives a table of Field callbacks and stops at the first that
 * fails. Reader works the other way: the caller pulls values out one by one, and its shared state
 * keeps the first refusal while later reads give empty values. A caller therefore opens a record
 * with fields(), passes the nodes from required() and optional() to the read methods, and must
 * take the outcome from result() or ok() before trusting what was read.
 */
#include "json_record.h"

#include <charconv>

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

// An object is matched by key and an array by position, so the order of `fields` is part of the
// format. Values go straight to the callbacks, and those read before a failure are not undone.
Result<void> read_record(const Node& node, std::string_view record_name, const std::vector<Field>& fields,
                         std::size_t min_elements) {
    if (node.kind == Kind::object) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : node.members) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (key != fields[i].name) continue;
                // A key that matches no field falls out of the inner loop without a refusal; a
                // matching key must read, even for an optional field.
                if (auto read = fields[i].read(value); !read) return read;
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!seen[i] && fields[i].required) return fail(missing_field(fields[i].name, node));
        return done();
    }
    if (node.kind == Kind::array) {
        const std::size_t count = node.items.size();
        // Elements are read before the count is checked, so a bad element is reported ahead of a
        // wrong length.
        for (std::size_t i = 0; i < count && i < fields.size(); ++i)
            if (auto read = fields[i].read(node.items[i]); !read) return read;
        if (count > fields.size())
            return fail("invalid length " + std::to_string(count) + ", expected fewer elements in array" +
                        where(node.items[fields.size()].position));
        // In the array form `min_elements` decides what may be left out, and `required` is not
        // consulted. With five fields and a minimum of three, four elements pass and the fifth
        // field's callback is not run.
        if (count < min_elements)
            return fail("invalid length " + std::to_string(count) + ", expected " + std::string(record_name) +
                        " with " + std::to_string(fields.size()) + " elements" + where(node.position));
        return done();
    }
    return fail(wrong_type(node, record_name));
}

Result<std::size_t> read_variant(const Node& node, std::string_view enum_name,
                                 std::initializer_list<std::string_view> names) {
    const auto expected_names = [&] {
        std::string list;
        std::size_t i = 0;
        for (auto name : names) {
            // The last name is joined with "or": three names give "`a`, `b` or `c`", and a single
            // name stands alone.
            if (i > 0) list += (i + 1 == names.size()) ? " or " : ", ";
            list += "`" + std::string(name) + "`";
            ++i;
        }
        return list;
    };
    const auto find = [&](const std::string& text, const Node& at) -> Result<std::size_t> {
        std::size_t i = 0;
        for (auto name : names) {
            if (text == name) return i;
            ++i;
        }
        return fail("unknown variant `" + input_limits::quoted(text) + "`, expected " + expected_names() +
                    where(at.position));
    };
    if (node.kind == Kind::string) return find(node.text, node);
    if (node.kind == Kind::object) {
        if (node.members.size() != 1)
            return fail("invalid value: map with " + std::to_string(node.members.size()) +
                        " keys, expected a map with a single key" + where(node.position));
        const auto& [key, value] = node.members.front();
        // The key is looked up before its value is examined, so an unknown name is reported even
        // when the value is not null either.
        auto index = find(key, node);
        if (!index) return index;
        if (value.kind != Kind::null) return fail(wrong_type(value, "null"));
        return index;
    }
    return fail(wrong_type(node, "a string or a map (" + std::string(enum_name) + ")"));
}

Result<std::string> read_string(const Node& node) {
    if (node.kind != Kind::string) return fail(wrong_type(node, "a string"));
    return node.text;
}

Result<void> read_nullable_string(const Node& node, std::optional<std::string>& slot) {
    if (node.kind == Kind::null) return done();
    return store(slot, read_string(node));
}

Result<double> read_double(const Node& node) {
    const auto value = strict_json::as_double(node);
    if (!value) return fail(wrong_type(node, "f64"));
    return *value;
}

namespace {

// Stands in for an absent required value. It lives at namespace scope because required() returns a
// reference that must stay valid after the call.
const Node kNull{};

std::string ticked(std::string_view s) {
    return "`" + std::string(s) + "`";
}

}  // namespace

void Reader::refuse(std::string why) {
    if (state_) state_ = fail(std::move(why));
}

std::string Reader::string(const Node& node) {
    std::string out;
    if (ok())
        if (auto read = store(out, read_string(node)); !read) refuse(read.error());
    return out;
}

std::uint64_t Reader::unsigned_int(const Node& node, std::uint64_t max, std::string_view expected) {
    if (!ok()) return 0;
    const std::string& text = node.text;
    // The number's text is tested, not its value, so 1.0 and 1e3 are refused as the wrong type
    // although they are whole.
    if (node.kind != Kind::number || text.find_first_of(".eE") != std::string::npos) {
        refuse(wrong_type(node, expected));
        return 0;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no minus sign for an unsigned type and reports overflow past 64 bits; the
    // end check demands that the whole text was used. With `max` 255, 255 passes while 256 and -1
    // are invalid values.
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        refuse(invalid_value(node, expected));  // negative, or above `max`
        return 0;
    }
    return value;
}

double Reader::number(const Node& node) {
    double out = 0;
    if (ok())
        if (auto read = store(out, read_double(node)); !read) refuse(read.error());
    return out;
}

// The result points into `node`, this reader and the texts of `keys`, so all three must outlive
// it. After a refusal it holds no values, and required() then gives null without replacing the
// first message.
Reader::Fields Reader::fields(const Node& node, std::string_view record, std::initializer_list<std::string_view> keys,
                              Positional positional) {
    Fields fields(*this, node);
    if (!ok()) return fields;
    const std::string record_name = "struct " + std::string(record);
    if (node.kind == Kind::object) {
        // Unknown keys are refused here, before any value is read; a missing key is noticed only
        // when required() asks for it.
        for (const auto& [key, value] : node.members) {
            bool known = false;
            for (auto k : keys) known = known || k == key;
            if (!known) {
                std::string names;
                for (auto k : keys) names += (names.empty() ? "" : ", ") + ticked(k);
                refuse("unknown field " + ticked(input_limits::quoted(key)) + ", expected one of " + names +
                       where(value.position));
                return fields;
            }
        }
        for (auto k : keys)
            if (const Node* value = strict_json::member(node, k)) fields.values_[k] = value;
    } else if (node.kind == Kind::array && positional == Positional::allowed) {
        if (node.items.size() != keys.size()) {
            refuse("invalid length " + std::to_string(node.items.size()) + ", expected " + record_name + " with " +
                   std::to_string(keys.size()) + " elements" + where(node.position));
            return fields;
        }
        std::size_t i = 0;
        // Values are paired with keys by position, so reordering `keys` changes the meaning of
        // records in array form.
        for (auto k : keys) fields.values_[k] = &node.items[i++];
    } else {
        refuse(wrong_type(node, record_name));
    }
    return fields;
}

// A key present with null is returned as it is, so the read that follows refuses it as a wrong
// type, not as a missing field.
const Node& Reader::Fields::required(std::string_view key) const {
    auto it = values_.find(key);
    if (it != values_.end()) return *it->second;
    if (reader_.ok()) reader_.refuse(missing_field(key, record_));
    return kNull;
}

const Node* Reader::Fields::optional(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second->kind == Kind::null) return nullptr;
    return it->second;
}

}  // namespace sorumika::json_record
