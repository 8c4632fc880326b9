#pragma once
// What a command body hands back to the dispatcher: the answer or the error value, already as
// JSON text (records keep their declared key order, so they are written with ordered_json).
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace sorumika {

using ordered_json = nlohmann::ordered_json;

struct CommandResult {
    bool ok = true;
    std::string json = "null";

    static CommandResult value(const ordered_json& v) { return {true, v.dump()}; }
    static CommandResult null() { return {true, "null"}; }
    // An error text: sent as a JSON string.
    static CommandResult error(const std::string& text) { return {false, ordered_json(text).dump()}; }
    // A structured error value such as a RelayError object.
    static CommandResult error_value(const ordered_json& v) { return {false, v.dump()}; }
};

}  // namespace sorumika
