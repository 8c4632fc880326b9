/*
 * Checks requests against a fixed route table, sends them through the shared HTTP client and wraps
 * the reply as an answer record. In http_request the settings and the route come first, then the
 * token, the query keys and the body size, and only then is the outgoing request built. The same
 * table judges redirects through may_follow, so a new row also opens a redirect destination.
 * Failures leave as a RelayError, whose kind is a short word and whose message is text.
 */
#include "relay.h"

#include <algorithm>
#include <chrono>

#include "app_info.h"
#include "base64.h"
#include "input_limits.h"
#include "json_read.h"
#include "json_record.h"

namespace sorumika::relay {
namespace {

using namespace std::chrono_literals;

// Built on first use and constant afterwards, so the row pointers handed out by find_route stay
// valid until the program ends. An empty key list means that the route takes no query at all.
const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {Target::sorumika, "POST", "/v1/normalize", {}},
        {Target::sorumika, "POST", "/v1/feedback", {}},
        {Target::sorumika, "POST", "/v1/candidates", {}},
        {Target::sorumika, "POST", "/v1/range", {}},
        {Target::sorumika, "POST", "/v1/estimate", {}},
        {Target::sorumika, "POST", "/v1/proofread", {}},
        {Target::sorumika, "GET", "/readyz", {}},
        {Target::sorumika, "GET", "/v1/account", {}},
        {Target::sorumika, "POST", "/v1/account/logout", {}},
        {Target::sorumika, "POST", "/v1/learn", {}},
        {Target::voicevox, "GET", "/speakers", {}},
        {Target::voicevox, "POST", "/audio_query", {"speaker", "text"}},
        {Target::voicevox, "POST", "/synthesis", {"speaker"}},
        {Target::voicevox, "POST", "/accent_phrases", {"speaker", "text"}},
    };
    return table;
}

// Service paths that work without a stored token (sent without Authorization).
bool token_optional(std::string_view path) {
    // http_request asks this twice: when the store cannot be read, and when no token is there. A
    // path listed here still carries the token if one is stored.
    return path == "/readyz" || path == "/v1/estimate" || path == "/v1/normalize" || path == "/v1/candidates";
}

using json_record::Field;
using strict_json::Kind;
using strict_json::Node;

Result<Target> read_target(const Node& v) {
    if (v.kind != Kind::string) return json_read::invalid_type(v, "enum Target");
    if (v.text == "sorumika") return Target::sorumika;
    if (v.text == "voicevox") return Target::voicevox;
    return fail("unknown variant `" + input_limits::quoted(v.text) + "`, expected `sorumika` or `voicevox`");
}

Result<std::pair<std::string, std::string>> read_pair(const Node& v) {
    if (v.kind != Kind::array) return json_read::invalid_type(v, "a tuple of size 2");
    // The length is checked before the items are indexed: ["speaker"] answers "invalid length 1,
    // expected a tuple of size 2".
    if (v.items.size() != 2)
        return fail("invalid length " + std::to_string(v.items.size()) + ", expected a tuple of size 2");
    std::pair<std::string, std::string> pair;
    if (auto read = store(pair.first, json_read::string(v.items[0])); !read) return fail(read.error());
    if (auto read = store(pair.second, json_read::string(v.items[1])); !read) return fail(read.error());
    return pair;
}

// Whole strings are compared, so "/readyz/" or "/speakers?x=1" finds no row; query parameters must
// come in the separate query field.
const Route* find_route(Target target, std::string_view method, std::string_view path) {
    for (const Route& r : routes())
        if (r.target == target && r.method == method && r.path == path) return &r;
    return nullptr;
}

std::chrono::milliseconds timeout_for(const RelayRequest& request) {
    if (request.target == Target::voicevox || request.path == "/v1/proofread") return 120s;
    return 60s;
}

}  // namespace

RelayError err(std::string_view kind, std::string message) {
    return {std::string(kind), std::move(message)};
}

ordered_json error_json(const RelayError& error) {
    ordered_json out;
    out["kind"] = error.kind;
    out["message"] = error.message;
    return out;
}

Answer answer(std::uint16_t status, const std::optional<std::string>& content_type, std::string body) {
    // dump quotes and escapes the type so that it can be spliced into the record text. It throws
    // on invalid UTF-8, so callers must pass a type that is valid UTF-8.
    const std::string type = content_type ? ordered_json(*content_type).dump() : "null";
    // The field names and their order must stay the same as in response_json. A reply 204 without
    // a type starts {"status":204,"content_type":null.
    return Answer::record("{\"status\":" + std::to_string(status) + ",\"content_type\":" + type +
                              ",\"body_base64\":" + std::string(kBytesPlace) + "}",
                          std::move(body));
}

ordered_json response_json(std::uint16_t status, const std::optional<std::string>& content_type,
                           std::string_view body) {
    ordered_json out;
    out["status"] = status;
    out["content_type"] = content_type ? ordered_json(*content_type) : ordered_json(nullptr);
    out["body_base64"] = base64_encode(body);
    return out;
}

Result<RelayRequest> read_request(const Node& value) {
    RelayRequest request;
    // Makes a reader that fills one string of the request. It holds a reference to that string, so
    // it must not outlive request.
    const auto text = [](std::string& slot) {
        return [&slot](const Node& n) { return store(slot, json_record::read_string(n)); };
    };
    // Without a query the list stays empty, and without a body the optional stays unset, which
    // later means that no Content-Type header is sent.
    auto read = json_record::read_record(
        value, "struct RelayRequest",
        {Field{"target", true, [&](const Node& n) { return store(request.target, read_target(n)); }},
         Field{"method", true, text(request.method)}, Field{"path", true, text(request.path)},
         Field{"query", false, [&](const Node& n) { return store(request.query, json_read::list(n, read_pair)); }},
         Field{"body", false, [&](const Node& n) { return json_record::read_nullable_string(n, request.body); }}},
        3);
    if (!read) return fail(read.error());
    return request;
}

Result<const Route*, RelayError> route(const RelayRequest& request) {
    if (const Route* row = find_route(request.target, request.method, request.path)) return row;
    // Method and path are still the page's own text here, hence the quoting; after a match the
    // path equals a table entry and is used as it is.
    return fail(err("forbidden", input_limits::quoted(request.method) + " " + input_limits::quoted(request.path) +
                                     " is not allowed"));
}

bool may_follow(Target target, const RedirectHop& hop) {
    if (!same_origin_redirect(hop)) return false;
    // The row is looked up with the method of the next hop, which may differ from the first. A
    // POST to "/synthesis" redirected as GET to "/speakers" has a row, but a "speaker" key there
    // would refuse it, since that row lists no keys.
    const Route* row = find_route(target, hop.method, hop.to.path);
    return row && std::all_of(hop.to.query_keys.begin(), hop.to.query_keys.end(), [&](const std::string& key) {
               return std::find(row->query_keys.begin(), row->query_keys.end(), key) != row->query_keys.end();
           });
}

Result<std::optional<std::string>, RelayError> read_token(const SecretStore& store) {
    return usable_token(store.get());
}

// Takes the store's result by value so that the token can be moved out. http_request calls this
// directly instead of read_token because it may first replace a store failure with "no token".
Result<std::optional<std::string>, RelayError> usable_token(Result<std::optional<std::string>> got) {
    if (!got) return fail(err("bad_request", got.error()));
    if (!*got || (*got)->empty()) return std::optional<std::string>();
    // The explicit length 3 keeps the NUL in the set; without it the literal would end before the
    // NUL. A CR or LF in the token would break the Authorization header line.
    if ((*got)->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return fail(
            err("bad_request",
                "the stored API token is unusable (it holds a line break or NUL); log in or set the token again"));
    return std::move(got).value();
}

Result<Answer, RelayError> http_request(AppState& state, const RelayRequest& request) {
    // Works on a copy, so a change of settings during the request does not affect it.
    const std::optional<Settings> settings = state.settings.copy();
    if (!settings) return fail(err("bad_request", "settings are unavailable"));

    auto found = route(request);
    if (!found) return fail(found.error());
    const Route& row = **found;

    // Only the service gets the token, so only its requests read the store: the engine must
    // work on a desktop that has no Secret Service, and so must the service routes that need
    // no token (they go without one when the store cannot be read).
    const bool to_service = request.target == Target::sorumika;
    std::optional<std::string> token;
    if (to_service) {
        Result<std::optional<std::string>> stored = state.token_store->get();
        // Only a failure of the store is forgiven. A token that was read but holds a line break
        // still ends the request below, even on these routes.
        if (!stored && token_optional(request.path)) stored = std::optional<std::string>();
        auto token_read = usable_token(std::move(stored));
        if (!token_read) return fail(token_read.error());
        token = std::move(token_read).value();
    }

    for (const auto& [key, value] : request.query) {
        if (std::find(row.query_keys.begin(), row.query_keys.end(), key) == row.query_keys.end())
            return fail(err("forbidden", "query " + input_limits::quoted(key) + " is not allowed for " + request.path));
    }
    // A body of exactly kMaxBodyBytes still passes.
    if (request.body && request.body->size() > kMaxBodyBytes) return fail(err("bad_request", "body too large"));

    HttpRequest out;
    out.method = request.method == "GET" ? "GET" : "POST";
    out.url = (to_service ? settings->api_url : settings->voicevox_url) + request.path;
    if (const std::string query = form_urlencoded(request.query); !query.empty()) out.url += "?" + query;
    // The scale applies to the chosen time-out: 60 s with a time_scale of 0.5 gives 30000 ms.
    out.timeout = std::chrono::milliseconds(state.peers.scaled_ms(timeout_for(request).count()));
    out.max_body = kMaxAnswerBytes;
    out.follow_redirect = [target = request.target](const RedirectHop& hop) { return may_follow(target, hop); };

    if (to_service) {
        out.headers.emplace_back("x-sorumika-version", app_info::kVersion);
        // A missing token is reported only now, so a forbidden query key or an oversized body
        // answers first. Without a token "/v1/account" ends in "no_token", while "/v1/estimate"
        // goes out without the header.
        if (token)
            out.headers.emplace_back("Authorization", "Bearer " + *token);
        else if (!token_optional(request.path))
            return fail(err("no_token", "the API token is not set"));
    }
    if (request.body) {
        out.headers.emplace_back("Content-Type", "application/json");
        out.body = request.body;
    }

    HttpResult result = state.http_client->send(out);
    if (!result) {
        const HttpFailure& failure = result.error();
        // The order of these tests decides the kind: a failure in the body stage answers "network"
        // even if it is also marked as timed out, so "timeout" is left for the earlier stages.
        if (failure.too_large)
            return fail(err("bad_request", request.path + " response is too large (over " +
                                               std::to_string(kMaxAnswerBytes / (1024 * 1024)) + " MiB)"));
        if (failure.stage == HttpFailure::Stage::body)
            return fail(err("network", request.path + " response was cut off"));
        if (failure.timed_out) return fail(err("timeout", request.path + " timed out"));
        return fail(err("network", request.path + " could not be reached"));
    }
    HttpResponse& reply = result.value();
    // The type is taken from the reply before its body is moved away.
    const auto content_type = printable_content_type(reply);
    return answer(reply.status, content_type, std::move(reply.body));
}

std::string base64_encode(std::string_view bytes) {
    return base64::encode(bytes);
}

}  // namespace sorumika::relay
