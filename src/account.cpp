/*
 * Builds JSON requests to the service's sign-in and billing routes and turns the answers into
 * small ordered JSON objects for the caller. Each command takes a copy of the settings first, then
 * sends through post_json, which reports transport failures as errors but passes every HTTP status
 * on. Reply bodies are read strictly, and an unusable one becomes an empty reply while its status
 * is kept. A successful login ends with the normalized token in the token store, which the billing
 * command later reads back for its Authorization header.
 */
#include "account.h"

#include <chrono>

#include "strict_json.h"
#include "text_units.h"
#include "token.h"

namespace sorumika::account {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using relay::err;
using relay::RelayError;
using strict_json::Kind;
using strict_json::Node;

constexpr std::chrono::milliseconds kTimeout = 30s;
// The service's sign-in and billing replies are a few hundred bytes.
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// The payment provider's hosted checkout and billing-portal pages.
constexpr std::string_view kPaymentPrefixes[] = {"https://checkout.stripe.com/", "https://billing.stripe.com/"};

// One answer of the service, or the error "{path} could not be reached".
Result<HttpResponse, RelayError> post_json(const HttpClient& client, const Settings& settings, const Peers& peers,
                                           std::string_view path, const json& value,
                                           const std::optional<std::string>& token) {
    HttpRequest request;
    request.method = "POST";
    request.url = settings.api_url + std::string(path);
    // The limit passes through peers.scaled_ms, so the wait in effect is whatever the peers make
    // of the 30 seconds.
    request.timeout = std::chrono::milliseconds(peers.scaled_ms(kTimeout.count()));
    request.max_body = kMaxReplyBytes;
    if (token) {
        request.headers.emplace_back("Authorization", "Bearer " + *token);
        // The token goes to this one path only; a redirect is answered as it came.
        request.follow_redirect = nullptr;
    }
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = value.dump();  // nlohmann::json keeps object keys sorted
    HttpResult result = client.send(request);
    if (!result) {
        const HttpFailure& failure = result.error();
        // Size is tested before the timeout flag because it has its own code and text; what
        // remains is either "timeout" or "network", both with the same wording.
        if (failure.too_large)
            return fail(err("bad_request", std::string(path) + " response is too large (over 1 MiB)"));
        return fail(err(failure.timed_out ? "timeout" : "network", std::string(path) + " could not be reached"));
    }
    return std::move(result).value();
}

// The reply as a strict JSON object (nesting limited, no key twice, UTF-8), else nullopt.
std::optional<Node> parse_object(const std::string& body) {
    auto value = strict_json::parse(body);
    // Valid JSON that is not an object, such as a list or a bare string, is refused here, so the
    // readers below can look up members without checking the kind again.
    if (!value || value->kind != Kind::object) return std::nullopt;
    return std::move(value).value();
}

// Reads an optional text member: absent and null read as none; false when it has another type.
bool read_optional_text(const Node& object, std::string_view key, std::optional<std::string>& into) {
    const Node* value = strict_json::member(object, key);
    if (!value || value->kind == Kind::null) return true;
    if (value->kind != Kind::string) return false;
    into = value->text;
    return true;
}

// A member of the wrong type discards the whole reply, including members already read:
// {"token":"abc","new_user":1} gives no token at all. Unlike the two texts, new_user may be absent
// but not null, since null is not a boolean.
ServerReply read_server_reply(const std::string& body) {
    auto object = parse_object(body);
    if (!object) return {};
    ServerReply reply;
    if (!read_optional_text(*object, "token", reply.token) || !read_optional_text(*object, "error", reply.error))
        return {};
    if (const Node* new_user = strict_json::member(*object, "new_user")) {
        if (new_user->kind != Kind::boolean) return {};
        reply.new_user = new_user->boolean;
    }
    return reply;
}

// Both members stay empty when the body is unreadable, so billing_open then opens nothing and
// reports a null error next to the HTTP status.
struct BillingServerReply {
    std::optional<std::string> url;
    std::optional<std::string> error;
};

BillingServerReply read_billing_reply(const std::string& body) {
    auto object = parse_object(body);
    if (!object) return {};
    BillingServerReply reply;
    if (!read_optional_text(*object, "url", reply.url) || !read_optional_text(*object, "error", reply.error)) return {};
    return reply;
}

// An absent text becomes an explicit null, so the key is present in the answer either way.
ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

// Shared by both sign-in commands so that their answers have the same three keys in the same
// order. The token is deliberately not among the arguments: it does not leave through this answer.
ordered_json account_reply(std::uint16_t status, const std::optional<std::string>& error, bool new_user) {
    ordered_json out;
    out["status"] = status;
    out["error"] = optional_text(error);
    out["new_user"] = new_user;
    return out;
}

// Accepts 1 to 32 characters of digits, lower-case ASCII letters and underscore. For example
// "pack_10" passes, while "Pack-10" fails at its first letter.
bool valid_item(std::string_view item) {
    if (item.empty() || item.size() > 32) return false;
    for (char c : item)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

// Besides white space this covers the control ranges U+0000 to U+001F and U+007F to U+009F.
bool white_space_or_control(char32_t c) {
    return text::is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

Failure<RelayError> settings_unavailable() {
    return fail(err("bad_request", "settings are unavailable"));
}

}  // namespace

// Fails only when no usable HTTP answer arrived. A 4xx or 5xx status is a normal result here, and
// the caller has to look at the number before trusting the reply's members.
Result<std::pair<std::uint16_t, ServerReply>, RelayError> post(const HttpClient& client, const Settings& settings,
                                                               const Peers& peers, std::string_view path,
                                                               const json& value) {
    auto answer = post_json(client, settings, peers, path, value, std::nullopt);
    if (!answer) return fail(answer.error());
    return std::pair{answer->status, read_server_reply(answer->body)};
}

bool is_payment_page(std::string_view url) {
    bool known = false;
    for (std::string_view prefix : kPaymentPrefixes) known = known || url.starts_with(prefix);
    if (!known) return false;
    if (!text::is_utf8(url)) return false;
    for (std::size_t i = 0; i < url.size();)
        if (white_space_or_control(text::next_code_point(url, i))) return false;
    return true;
}

Result<ordered_json, RelayError> account_request_code(AppState& state, const std::string& email) {
    const auto settings = state.settings.copy();
    if (!settings) return settings_unavailable();
    auto sent = post(*state.http_client, *settings, state.peers, "/v1/auth/code", json{{"email", email}});
    if (!sent) return fail(sent.error());
    const auto& [status, reply] = *sent;
    // new_user is fixed at false because asking for a code settles nothing about the account; a
    // value in the reply is ignored.
    return account_reply(status, reply.error, false);
}

Result<ordered_json, RelayError> account_login(AppState& state, const std::string& email, const std::string& code,
                                               const std::string& device) {
    const auto settings = state.settings.copy();
    if (!settings) return settings_unavailable();
    auto sent = post(*state.http_client, *settings, state.peers, "/v1/auth/token",
                     json{{"email", email}, {"code", code}, {"device", device}});
    if (!sent) return fail(sent.error());
    const auto& [status, reply] = *sent;
    // Only status 200 touches the token store. Any other status skips this block and is returned
    // as an ordinary answer with the server's error text, so a wrong code does not replace a
    // stored token.
    if (status == 200) {
        if (!reply.token) return fail(err("bad_request", "the server did not return a token"));
        // The token is normalized before it is stored, and a failure at either step makes the
        // whole command fail, so the caller is not told 200 while nothing was saved.
        const Result<std::string> normalized = normalize_token(*reply.token);
        if (!normalized) return fail(err("bad_request", normalized.error()));
        if (auto stored = state.token_store->set(*normalized); !stored) return fail(err("bad_request", stored.error()));
    }
    return account_reply(status, reply.error, reply.new_user);
}

Result<ordered_json, RelayError> billing_open(AppState& state, const std::optional<std::string>& item) {
    const auto settings = state.settings.copy();
    if (!settings) return settings_unavailable();
    auto token_read = relay::read_token(*state.token_store);
    if (!token_read) return fail(token_read.error());
    const std::optional<std::string> token = std::move(token_read).value();
    // The token is checked before the item, so without a token the caller gets "no_token" even for
    // an item that is not valid.
    if (!token) return fail(err("no_token", "the API token is not set"));

    if (item && !valid_item(*item)) return fail(err("bad_request", "unknown item"));
    // An item selects the checkout route and is sent as {"item":"..."}; without one the portal
    // route is called with an empty object.
    const std::string_view path = item ? "/v1/billing/checkout" : "/v1/billing/portal";
    const json body = item ? json{{"item", *item}} : json::object();

    auto answer = post_json(*state.http_client, *settings, state.peers, path, body, token);
    if (!answer) return fail(answer.error());
    const HttpResponse& response = *answer;
    const BillingServerReply reply = read_billing_reply(response.body);

    // The order of the conditions matters: the opener runs last and only for an address that
    // passed is_payment_page. A false result covers a refused status, a missing or foreign address
    // and a browser that did not start; the status and error beside it help tell them apart.
    const bool opened =
        response.status == 200 && reply.url && is_payment_page(*reply.url) && state.opener->open(*reply.url).ok();
    ordered_json out;
    out["status"] = response.status;
    out["error"] = optional_text(reply.error);
    out["opened"] = opened;
    return out;
}

}  // namespace sorumika::account
