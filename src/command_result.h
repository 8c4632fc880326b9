#pragma once
// What a command body hands back to the dispatcher: the answer or the error value, already as
// JSON text (records keep their declared key order, so they are written with ordered_json).
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace sorumika {

using ordered_json = nlohmann::ordered_json;

struct CommandResult {
    bool ok = true;
    std::string json = "null";
    // An answer that is bytes: the byte road carries them raw; `text()` gives them as the JSON
    // string of their standard Base64 for roads that carry text only. `json` is then unused.
    std::shared_ptr<const std::string> bytes = nullptr;

    // The answer as a JSON text.
    std::string text() const;
    static CommandResult raw(std::string bytes) {
        CommandResult result;
        result.bytes = std::make_shared<const std::string>(std::move(bytes));
        result.json.clear();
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
