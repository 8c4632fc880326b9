#pragma once
// The user's own OpenAI key: its form check before it is stored, and the one command through
// which the page reaches OpenAI with it. The page never sees the key; a request body must fit a
// fixed allow-list (three kinds, three models, strict JSON answers, nothing stored by OpenAI, a
// bounded answer) and OpenAI's error bodies are cut down to their code and type.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "command_result.h"
#include "relay.h"
#include "result.h"
#include "strict_json.h"

namespace sorumika::openai {

enum class AiKind { respond, count, check };

// The `req` argument of `ai_request`: a null or missing body means none.
struct AiRequest {
    AiKind kind = AiKind::check;
    std::optional<std::string> body;
};

// Applies the secret rule of the stores, then requires an OpenAI secret key's prefix; a key in
// the form of an Anthropic key gets its own message. Answers the key to store.
Result<std::string> normalize_key(std::string_view text);

// Reads the page's `req`: an object (other keys ignored) or [kind, body]. The error is the
// reader's message.
Result<AiRequest> read_request(const strict_json::Node& value);

// The request path of a kind ("/v1/responses", "/v1/responses/input_tokens", "/v1/models").
std::string_view path_of(AiKind kind);

// Holds the body against the kind's allow-list; the first rule that fails answers.
Result<void, relay::RelayError> check_body(AiKind kind, const std::optional<std::string>& body);

// "bad_request" "{key} must be a string" unless the object holds a JSON string under `key`.
Result<void, relay::RelayError> string_field(const strict_json::Node& object, std::string_view key);

// An error answer of OpenAI as {"error":{"code":..,"type":..}}: the two strings when they are
// there, else null. Its message (which may quote part of the key) and all else are dropped.
std::string scrub_error(std::string_view bytes);

// Sends one checked request with `key` as bearer token and turns OpenAI's answer into the
// relay's answer record.
Result<Answer, relay::RelayError> send(AppState& state, const AiRequest& request, const std::string& key);

// The command `ai_request`.
Result<Answer, relay::RelayError> ai_request(AppState& state, const AiRequest& request);

}  // namespace sorumika::openai
