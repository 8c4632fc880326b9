#pragma once
// What a command body's Result becomes for the dispatcher: the answer or the error value,
// already as JSON text (records keep their declared key order, so they are written with
// ordered_json).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "result.h"

namespace sorumika {

using ordered_json = nlohmann::ordered_json;

// Where the bytes of a record answer stand in its JSON text.
inline constexpr std::string_view kBytesPlace = R"({"$bytes":0})";

// A command's value written for the page: a JSON text, or bytes that the byte road carries raw.
// Alone (`json` empty) the bytes are the whole answer; in a record, `json` is the record's text
// with kBytesPlace where they belong.
struct Answer {
    std::string json = "null";
    std::shared_ptr<const std::string> bytes = nullptr;

    static Answer value(const ordered_json& v) { return {v.dump()}; }
    // A JSON text the command wrote itself (settings, long analyses).
    static Answer json_text(std::string json) { return {std::move(json)}; }
    static Answer raw(std::string bytes) { return {"", std::make_shared<const std::string>(std::move(bytes))}; }
    // `record` is a JSON text holding kBytesPlace once, as a value.
    static Answer record(std::string record, std::string bytes) {
        return {std::move(record), std::make_shared<const std::string>(std::move(bytes))};
    }
};

// A body's value as the page receives it: nothing chosen is null, anything else is its JSON.
inline Answer answer_of(Answer answer) {
    return answer;
}
template <class T>
Answer answer_of(const T& value) {
    return Answer::value(ordered_json(value));
}
template <class T>
Answer answer_of(std::optional<T> value) {
    return value ? answer_of(std::move(*value)) : Answer{};
}

// A body's error as the page receives it: a text is a JSON string. An error of another type
// writes itself with an `error_json` beside the type.
inline ordered_json error_json(const std::string& text) {
    return ordered_json(text);
}

struct CommandResult {
    bool ok = true;
    std::string json = "null";
    // With `ok`, the bytes of an Answer; `text()` puts them in as the JSON string of their
    // standard Base64, for roads that carry text only.
    std::shared_ptr<const std::string> bytes = nullptr;

    // The answer as a JSON text.
    std::string text() const;

    static CommandResult answer(Answer answer) { return {true, std::move(answer.json), std::move(answer.bytes)}; }
    static CommandResult null() { return {true, "null"}; }
    // An error text: sent as a JSON string.
    static CommandResult error(const std::string& text) { return {false, ordered_json(text).dump()}; }
    // A structured error value such as a RelayError object.
    static CommandResult error_value(const ordered_json& v) { return {false, v.dump()}; }

    // What a body answered.
    template <class T, class E>
    static CommandResult from(Result<T, E> result) {
        if (!result) return error_value(error_json(result.error()));
        if constexpr (std::is_void_v<T>)
            return null();
        else
            return answer(answer_of(std::move(result).value()));
    }
};

}  // namespace sorumika
