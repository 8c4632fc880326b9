#include "openai.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "http.h"
#include "input_limits.h"
#include "json_read.h"
#include "json_record.h"
#include "token.h"

namespace sorumika::openai {
namespace {

using namespace std::chrono_literals;
using json_record::Field;
using relay::err;
using relay::RelayError;
using strict_json::Kind;
using strict_json::member;
using strict_json::Node;

constexpr std::string_view kKeyPrefix = "sk-";
constexpr std::string_view kAnthropicPrefix = "sk-ant-";

constexpr std::array<std::string_view, 7> kRespondKeys = {"model", "instructions",      "input",    "text",
                                                          "store", "max_output_tokens", "reasoning"};
constexpr std::array<std::string_view, 4> kCountKeys = {"model", "instructions", "input", "text"};
constexpr std::array<std::string_view, 3> kModels = {"gpt-6-luna", "gpt-6.1-sol", "gpt-6-astra"};
constexpr std::array<std::string_view, 3> kEfforts = {"none", "low", "medium"};
constexpr long kMaxOutputTokens = 8192;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_string(const Node* node, std::string_view value) {
    return node && node->kind == Kind::string && node->text == value;
}

std::chrono::milliseconds timeout_of(AiKind kind) {
    return kind == AiKind::respond ? 90s : 15s;
}

Result<AiKind> read_kind(const Node& v) {
    if (v.kind != Kind::string) return json_read::invalid_type(v, "enum AiKind");
    if (v.text == "respond") return AiKind::respond;
    if (v.text == "count") return AiKind::count;
    if (v.text == "check") return AiKind::check;
    return fail("unknown variant `" + input_limits::quoted(v.text) + "`, expected one of `respond`, `count`, `check`");
}

// Rules 5 to 13 on a parsed body object.
Result<void, RelayError> check_object(AiKind kind, const Node& body) {
    std::vector<std::string_view> keys;
    keys.reserve(body.members.size());
    for (const auto& [name, value] : body.members) keys.push_back(name);
    std::sort(keys.begin(), keys.end());
    for (std::string_view key : keys) {
        const bool allowed = kind == AiKind::respond ? listed(kRespondKeys, key) : listed(kCountKeys, key);
        if (!allowed) return fail(err("forbidden", std::string(key) + " is not allowed"));
    }

    const Node* model = member(body, "model");
    if (!model || model->kind != Kind::string || !listed(kModels, model->text))
        return fail(err("forbidden", "this model is not allowed"));
    if (auto e = string_field(body, "instructions"); !e) return e;
    if (auto e = string_field(body, "input"); !e) return e;

    const Node* text = member(body, "text");
    const Node* format = text && text->kind == Kind::object ? member(*text, "format") : nullptr;
    if (!format || format->kind != Kind::object) return fail(err("bad_request", "text.format is required"));
    const Node* strict = member(*format, "strict");
    if (!is_string(member(*format, "type"), "json_schema") || !strict || strict->kind != Kind::boolean ||
        !strict->boolean)
        return fail(err("forbidden", "the answer must be strict JSON"));

    if (kind == AiKind::count) return {};

    const Node* store = member(body, "store");
    if (!store || store->kind != Kind::boolean || store->boolean) return fail(err("forbidden", "store must be false"));

    // Digits only: a sign, fraction or exponent fails, and so does anything longer than 8192 needs.
    const Node* tokens = member(body, "max_output_tokens");
    const bool tokens_ok = tokens && strict_json::is_plain_unsigned(*tokens) && tokens->text.size() <= 4 &&
                           std::stol(tokens->text) >= 1 && std::stol(tokens->text) <= kMaxOutputTokens;
    if (!tokens_ok) return fail(err("forbidden", "max_output_tokens is out of range"));

    if (const Node* reasoning = member(body, "reasoning")) {
        const bool reasoning_ok = reasoning->kind == Kind::object && reasoning->members.size() == 1 &&
                                  reasoning->members[0].first == "effort" &&
                                  reasoning->members[0].second.kind == Kind::string &&
                                  listed(kEfforts, reasoning->members[0].second.text);
        if (!reasoning_ok) return fail(err("forbidden", "reasoning is out of range"));
    }
    return {};
}

ordered_json string_or_null(const Node* node) {
    return node && node->kind == Kind::string ? ordered_json(node->text) : ordered_json(nullptr);
}

}  // namespace

Result<std::string> normalize_key(std::string_view text) {
    auto key = normalize_token(text);
    if (!key) return key;
    // Anthropic keys begin with OpenAI's prefix too, so they are told apart first.
    if (key.value().starts_with(kAnthropicPrefix))
        return fail("これは Anthropic（Claude）の鍵の形です。OpenAI の鍵（" + std::string(kKeyPrefix) +
                    " で始まる）を入れてください");
    if (key.value().starts_with(kKeyPrefix)) return key;
    return fail("OpenAI の鍵は " + std::string(kKeyPrefix) +
                " で始まります。OpenAI のダッシュボードの API keys からコピーし直してください");
}

Result<AiRequest> read_request(const Node& value) {
    AiRequest request;
    auto read = json_record::read_record(
        value, "struct AiRequest",
        {Field{"kind", true, [&](const Node& n) { return store(request.kind, read_kind(n)); }},
         Field{"body", false, [&](const Node& n) { return json_record::read_nullable_string(n, request.body); }}},
        1);
    if (!read) return fail(read.error());
    return request;
}

std::string_view path_of(AiKind kind) {
    switch (kind) {
        case AiKind::respond:
            return "/v1/responses";
        case AiKind::count:
            return "/v1/responses/input_tokens";
        case AiKind::check:
            return "/v1/models";
    }
    return "/v1/models";
}

Result<void, RelayError> string_field(const Node& object, std::string_view key) {
    const Node* value = member(object, key);
    if (value && value->kind == Kind::string) return {};
    return fail(err("bad_request", std::string(key) + " must be a string"));
}

Result<void, RelayError> check_body(AiKind kind, const std::optional<std::string>& body) {
    if (kind == AiKind::check) {
        if (body) return fail(err("bad_request", "check has no body"));
        return {};
    }
    if (!body) return fail(err("bad_request", "body is required"));
    if (body->size() > relay::kMaxBodyBytes) return fail(err("bad_request", "body too large"));
    // The strict reader also refuses a key written twice: OpenAI might read the other copy than
    // the one checked here.
    auto parsed = strict_json::parse(*body);
    if (!parsed) return fail(err("bad_request", "body is not JSON"));
    if (parsed->kind != Kind::object) return fail(err("bad_request", "body must be an object"));
    return check_object(kind, *parsed);
}

std::string scrub_error(std::string_view bytes) {
    const Node* code = nullptr;
    const Node* type = nullptr;
    auto parsed = strict_json::parse(bytes);
    if (parsed && parsed->kind == Kind::object) {
        if (const Node* error = member(*parsed, "error"); error && error->kind == Kind::object) {
            code = member(*error, "code");
            type = member(*error, "type");
        }
    }
    ordered_json inner;
    inner["code"] = string_or_null(code);
    inner["type"] = string_or_null(type);
    ordered_json out;
    out["error"] = std::move(inner);
    return out.dump();
}

Result<Answer, RelayError> send(AppState& state, const AiRequest& request, const std::string& key) {
    const std::string path(path_of(request.kind));
    HttpRequest out;
    out.method = request.kind == AiKind::check ? "GET" : "POST";
    out.url = state.peers.openai_origin + path;
    out.timeout = std::chrono::milliseconds(state.peers.scaled_ms(timeout_of(request.kind).count()));
    // A redirect would carry the key to wherever OpenAI's answer points.
    out.follow_redirect = nullptr;
    out.max_body = relay::kMaxAnswerBytes;
    out.headers.emplace_back("Authorization", "Bearer " + key);
    if (request.body) {
        out.headers.emplace_back("Content-Type", "application/json");
        out.body = request.body;
    }

    HttpResult result = state.http_client->send(out);
    if (!result) {
        const HttpFailure& failure = result.error();
        if (failure.too_large)
            return fail(err("bad_request", "OpenAI " + path + " response is too large (over " +
                                               std::to_string(relay::kMaxAnswerBytes / (1024 * 1024)) + " MiB)"));
        if (failure.stage == HttpFailure::Stage::body)
            return fail(err("network", "OpenAI " + path + " response was cut off"));
        if (failure.timed_out) return fail(err("timeout", "OpenAI " + path + " timed out"));
        return fail(err("network", "OpenAI " + path + " could not be reached"));
    }
    HttpResponse& answer = result.value();
    const auto content_type = printable_content_type(answer);
    if (answer.status >= 400)
        return Answer::value(relay::response_json(answer.status, content_type, scrub_error(answer.body)));
    if (request.kind == AiKind::check) return Answer::value(relay::response_json(answer.status, content_type, "{}"));
    return relay::answer(answer.status, content_type, std::move(answer.body));
}

Result<Answer, RelayError> ai_request(AppState& state, const AiRequest& request) {
    auto stored = state.ai_key_store->get();
    if (!stored) return fail(err("bad_request", stored.error()));
    if (auto checked = check_body(request.kind, request.body); !checked) return fail(checked.error());
    const std::optional<std::string>& key = stored.value();
    if (!key || key->empty()) return fail(err("no_ai_key", "the OpenAI key is not set"));
    return send(state, request, *key);
}

}  // namespace sorumika::openai
