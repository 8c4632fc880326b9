#pragma once
// What a command body hands back to the dispatcher: the answer or the error value, already as
// JSON text (records keep their declared key order, so they are written with ordered_json).
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace sorumika {

using ordered_json = nlohmann::ordered_json;

// Where the bytes of a record answer stand in its JSON text.
inline constexpr std::string_view kBytesPlace = R"({"$bytes":0})";

struct CommandResult {
    bool ok = true;
    std::string json = "null";
    // An answer that is bytes, or a record that holds bytes: the byte road carries the bytes
    // raw. Alone (`json` empty) they are the whole answer; in a record, `json` is the record's
    // text with kBytesPlace where they belong. `text()` puts them in as the JSON string of
    // their standard Base64, for roads that carry text only.
    std::shared_ptr<const std::string> bytes = nullptr;

    // The answer as a JSON text.
    std::string text() const;
    static CommandResult raw(std::string bytes) {
        CommandResult result;
        result.bytes = std::make_shared<const std::string>(std::move(bytes));
        result.json.clear();
        return result;
    }
    // `record` is a JSON text holding kBytesPlace once, as a value.
    static CommandResult record(std::string record, std::string bytes) {
        CommandResult result;
        result.bytes = std::make_shared<const std::string>(std::move(bytes));
        result.json = std::move(record);
        return result;
    }

    static CommandResult value(const ordered_json& v) { return {true, v.dump()}; }
    static CommandResult null() { return {true, "null"}; }
    // An error text: sent as a JSON string.
    static CommandResult error(const std::string& text) { return {false, ordered_json(text).dump()}; }
    // A structured error value such as a RelayError object.
    static CommandResult error_value(const ordered_json& v) { return {false, v.dump()}; }
};

}  // namespace sorumika
