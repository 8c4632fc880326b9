#pragma once
// The relay: the page's only road to the reading service and the local VOICEVOX engine.
// A request is checked against a fixed table of routes, gets the service's headers (version
// and stored token) and is sent with the shared HTTP client; the remote answer comes back
// as status, content type and Base64 body, error statuses included.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_state.h"
#include "command_result.h"
#include "http.h"
#include "result.h"
#include "strict_json.h"
#include "token.h"

namespace sorumika::relay {

enum class Target { sorumika, voicevox };

struct RelayRequest {
    Target target = Target::sorumika;
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::optional<std::string> body;
};

// The error of every network command, written to the page as {"kind", "message"}.
struct RelayError {
    std::string kind;
    std::string message;
};

struct Route {
    Target target;
    std::string_view method;
    std::string_view path;
    std::vector<std::string_view> query_keys;
};

inline constexpr std::size_t kMaxBodyBytes = 1'000'000;
// The largest answer taken from a peer. The largest real ones are a few MB: a checked chunk
// of 20,000 characters (about 2 MB of answer per 15,000), a synthesized speech unit of at most
// 150 characters at the slowest speed (24 kHz 16-bit mono, under 8 MB). Past this the answer is
// no answer of the service or the engine, and holding it (with its Base64 copy) would cost
// several times its size.
inline constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

RelayError err(std::string_view kind, std::string message);
// {"kind", "message"}: how a command's RelayError reaches the page.
ordered_json error_json(const RelayError& error);

// The answer record shared with the OpenAI relay: {"status", "content_type", "body_base64"}.
ordered_json response_json(std::uint16_t status, const std::optional<std::string>& content_type, std::string_view body);
// The same record as the command's answer, holding the body as bytes: the byte road carries
// them raw, a text road as the record's Base64 text (CommandResult::text). No JSON writer
// passes over the body.
Answer answer(std::uint16_t status, const std::optional<std::string>& content_type, std::string body);

// The route table row for the request's target, method and path (compared byte for byte),
// or "forbidden".
Result<const Route*, RelayError> route(const RelayRequest& request);

// The stored service token; a token stored as "" counts as none. The store's failure becomes
// "bad_request" with its own message, as does a stored token that no request can carry (one
// holding CR, LF or NUL).
Result<std::optional<std::string>, RelayError> read_token(const SecretStore& store);
// read_token on what a store's get answered.
Result<std::optional<std::string>, RelayError> usable_token(Result<std::optional<std::string>> got);

// Whether a redirect of a request to `target` may be followed: only on the same origin, and
// only to a path that is itself a route of the target for the next method, with its query keys.
bool may_follow(Target target, const RedirectHop& hop);

// Reads the page's `req` argument: an object (other keys ignored) or the five fields as an
// array in order. The error is the reader's message.
Result<RelayRequest> read_request(const strict_json::Node& value);

// The command `http_request`.
Result<Answer, RelayError> http_request(AppState& state, const RelayRequest& request);

std::string base64_encode(std::string_view bytes);

}  // namespace sorumika::relay
