// The relay body with a store and settings the test controls: the cases the test host cannot
// bring about (a failing store, a poisoned settings lock, a token stored as "") and the exact
// JSON of its answer and error records.
#include <tuple>

#include <gtest/gtest.h>

#include "memory_store.h"
#include "relay.h"
#include "service_state.h"
#include "stand_in.h"
#include "page_value.h"

namespace sorumika {
namespace {

using nlohmann::json;
using relay::RelayRequest;
using relay::Target;
using testing::MemoryStore;
using testing::ServiceStateTest;
using testing::StandIn;

class RelayTest : public ServiceStateTest {
  protected:
    // Sends a request with no query and no body, and folds the answer or the error into one
    // CommandResult, so a test can check `ok` and the exact JSON either way.
    CommandResult call(Target target, const std::string& method, const std::string& path) {
        return CommandResult::from(relay::http_request(state, RelayRequest{target, method, path, {}, std::nullopt}));
    }
};

// Without a Secret Service the routes that need no token still work, sent without one; the
// routes that need it fail with the store's message, and nothing is sent for them.
TEST_F(RelayTest, FailingStoreFailsOnlyTheServiceRoutesThatNeedTheToken) {
    store->failure = "keyring: Cannot autolaunch D-Bus without X11 $DISPLAY";
    // Only two of the routes get a scripted answer. The rows that are sent check just that the
    // request arrived and what headers it had, not what came back.
    service->script("GET /readyz", {{"status", 200}, {"body", "ok"}});
    service->script("POST /v1/normalize", {{"status", 200}, {"body", "{}"}});
    const struct {
        const char* method;
        const char* path;
        bool sent;
    } cases[] = {
        {"GET", "/readyz", true},         {"POST", "/v1/normalize", true}, {"POST", "/v1/estimate", true},
        {"POST", "/v1/candidates", true}, {"POST", "/v1/range", false},    {"GET", "/v1/account", false},
        {"POST", "/v1/proofread", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The received list keeps growing across the rows, so each row compares with the count
        // before its own call.
        const std::size_t before = service->received().size();
        const CommandResult result = call(Target::sorumika, c.method, c.path);
        if (c.sent) {
            // Must hold before back() is read, or the header check would look at an earlier row's
            // request.
            ASSERT_EQ(service->received().size(), before + 1);
            EXPECT_FALSE(testing::has_header(service->received().back(), "authorization"));
        } else {
            EXPECT_FALSE(result.ok);
            // The store's message is passed on word for word, under the kind bad_request.
            EXPECT_EQ(result.json,
                      R"({"kind":"bad_request","message":"keyring: Cannot autolaunch D-Bus without X11 $DISPLAY"})");
            EXPECT_EQ(service->received().size(), before);
        }
    }
    // A path that is no route is refused as such, store or not.
    EXPECT_EQ(call(Target::sorumika, "GET", "/v1/normalize").json,
              R"({"kind":"forbidden","message":"GET /v1/normalize is not allowed"})");
}

// The engine gets no token, so its requests never ask the store: they work without one.
TEST_F(RelayTest, EngineRequestsDoNotReadTheStore) {
    store->failure = "keyring: Cannot autolaunch D-Bus without X11 $DISPLAY";
    // Counts only the reads from here on.
    store->reads = 0;
    service->script("GET /speakers", {{"status", 200}, {"body", "[]"}});
    const CommandResult result = call(Target::voicevox, "GET", "/speakers");
    EXPECT_TRUE(result.ok) << result.json;
    EXPECT_EQ(store->reads, 0);
    // A route of the service is no route of the engine, so the target decides which table applies.
    // The count below shows that this refused request was never sent.
    EXPECT_EQ(call(Target::voicevox, "GET", "/v1/normalize").json,
              R"({"kind":"forbidden","message":"GET /v1/normalize is not allowed"})");
    ASSERT_EQ(service->received().size(), 1u);
}

TEST_F(RelayTest, TokenThatNoRequestCanCarryIsCalledUnusable) {
    // The third token is built with its length, 16 characters plus a NUL and three more. Built
    // from the bare literal it would end at the NUL and become an ordinary usable token.
    const std::vector<std::string> tokens = {"token-0123456789\r\nX-Injected: 1", "token-0123456789\nabc",
                                             std::string("token-0123456789\0abc", 20), "token-0123456789\r"};
    for (const std::string& token : tokens) {
        // PrintToString escapes the line breaks and the NUL, so the trace stays readable.
        SCOPED_TRACE(::testing::PrintToString(token));
        store->value = token;
        // One route that works without a token and one that needs it. An unusable token fails
        // both, unlike a store that fails, with which /readyz is still sent without a token.
        for (const char* path : {"/readyz", "/v1/range"}) {
            const CommandResult result = call(Target::sorumika, std::string(path) == "/readyz" ? "GET" : "POST", path);
            EXPECT_EQ(
                result.json,
                R"({"kind":"bad_request","message":"the stored API token is unusable (it holds a line break or NUL); log in or set the token again"})");
        }
    }
    // The refusal comes before anything is sent, for each token and both routes.
    EXPECT_TRUE(service->received().empty());
    store->value = "token-0123456789\tabc";  // a tab can be sent
    EXPECT_TRUE(call(Target::sorumika, "GET", "/readyz").ok);
}

TEST(RelayRedirect, FollowedOnlyToARouteOfTheSameTargetAndOrigin) {
    // The defaults repeat the scheme, host and port of `from`, so a row differs from it only in
    // what it spells out.
    auto url = [](std::string path, std::vector<std::string> keys = {}, std::string host = "127.0.0.1") {
        return UrlParts{"http", std::move(host), "8080", std::move(path), std::move(keys)};
    };
    const UrlParts from = url("/v1/normalize");
    // The new place is judged by method, exact path and query keys. POST /v1/normalize is a route
    // but GET is not, and a trailing slash makes another path. A key may repeat, as `speaker`
    // does, but an unlisted one such as `style` refuses the redirect. The host is compared as
    // text: localhost is not 127.0.0.1.
    const struct {
        Target target;
        const char* method;
        UrlParts to;
        bool followed;
    } cases[] = {
        {Target::sorumika, "POST", url("/v1/candidates"), true},
        {Target::sorumika, "GET", url("/readyz"), true},
        {Target::sorumika, "GET", url("/v1/normalize"), false},
        {Target::sorumika, "POST", url("/v1/auth/token"), false},
        {Target::sorumika, "POST", url("/v1/normalize/"), false},
        {Target::sorumika, "GET", url("/speakers"), false},
        {Target::sorumika, "GET", url("/readyz", {"debug"}), false},
        {Target::sorumika, "GET", url("/readyz", {}, "localhost"), false},
        {Target::voicevox, "GET", url("/speakers"), true},
        {Target::voicevox, "POST", url("/audio_query", {"speaker", "text", "speaker"}), true},
        {Target::voicevox, "POST", url("/audio_query", {"speaker", "style"}), false},
        {Target::voicevox, "POST", url("/synthesis", {"speaker", "text"}), false},
        {Target::voicevox, "POST", url("/v1/normalize"), false},
    };
    // `from` is a path of the service even in the engine rows that are followed, so only the new
    // place has to be a route of the target.
    for (const auto& c : cases)
        EXPECT_EQ(relay::may_follow(c.target, {from, c.to, c.method}), c.followed) << c.method << " " << c.to.path;
}

TEST_F(RelayTest, PoisonedSettingsComeFirst) {
    // Both the store and the settings fail, and the answer carries the settings' message. Even
    // /readyz, which survives a failing store, cannot do without settings.
    store->failure = "keyring: the keyring is locked";
    state.settings.poison_for_test();
    const CommandResult result = call(Target::sorumika, "GET", "/readyz");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.json, R"({"kind":"bad_request","message":"settings are unavailable"})");
}

TEST_F(RelayTest, TokenStoredAsEmptyTextCountsAsMissing) {
    // An empty token is not an error of the store: /readyz goes out without the header, and the
    // route that needs a token gets the kind no_token instead of bad_request.
    store->value = "";
    EXPECT_TRUE(call(Target::sorumika, "GET", "/readyz").ok);
    const CommandResult refused = call(Target::sorumika, "POST", "/v1/range");
    EXPECT_EQ(refused.json, R"({"kind":"no_token","message":"the API token is not set"})");
    const json received = service->received();
    // Only /readyz arrived; the refused call sent nothing. The size has to be settled before the
    // first element is read.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(testing::has_header(received[0], "authorization"));
}

TEST_F(RelayTest, AnswerRecordKeepsItsKeyOrder) {
    // Three answers for one route, handed out in the order they were scripted. The 404 still makes
    // a successful command: the status is data for the page, not a failure of the relay.
    service->script("GET /readyz", {{"status", 404}, {"headers", {{"Content-Type", "text/plain"}}}, {"body", "abc"}});
    service->script("GET /readyz", {{"status", 200}});
    service->script("GET /readyz",
                    {{"status", 200}, {"headers", {{"Content-Type", R"(text/x; q="a\b")"}}}, {"body", "ab"}});
    const CommandResult with_body = call(Target::sorumika, "GET", "/readyz");
    const CommandResult empty = call(Target::sorumika, "GET", "/readyz");
    const CommandResult escaped = call(Target::sorumika, "GET", "/readyz");
    EXPECT_TRUE(with_body.ok);
    // As text (the JSON channel): the body as Base64 inside the record.
    EXPECT_EQ(with_body.text(), R"({"status":404,"content_type":"text/plain","body_base64":"YWJj"})");
    // No Content-Type header gives null, while no body gives an empty string.
    EXPECT_EQ(empty.text(), R"({"status":200,"content_type":null,"body_base64":""})");
    // The quotes and the backslash of the header are escaped for JSON, and the two bytes "ab"
    // become "YWI=" with one padding sign.
    EXPECT_EQ(escaped.text(), R"({"status":200,"content_type":"text/x; q=\"a\\b\"","body_base64":"YWI="})");
    // For the byte road: the record with the bytes' place, and the bytes as they came.
    EXPECT_EQ(with_body.json, R"({"status":404,"content_type":"text/plain","body_base64":{"$bytes":0}})");
    // An empty body still has its bytes, as an empty string; checked before both are dereferenced.
    ASSERT_TRUE(with_body.bytes && empty.bytes);
    EXPECT_EQ(*with_body.bytes, "abc");
    EXPECT_EQ(*empty.bytes, "");
}

TEST(CommandResultText, PutsTheBytesInTheirPlaceAsBase64) {
    // All 256 byte values, so NUL, quotes and bytes above 0x7F pass through the record too. 256
    // bytes are 85 groups of three and one byte over, so the text ends in two padding signs.
    std::string every;
    for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
    // Raw bytes alone become one JSON string, and in a record the string takes the place of the
    // {"$bytes":0} object. The fourth row holds the same characters inside a string value, which
    // must stay as they are; only the real object after it is replaced. A plain value has no bytes
    // and comes out unchanged.
    const std::vector<std::tuple<Answer, std::string>> cases = {
        {Answer::raw(""), R"("")"},
        {Answer::raw("foob"), R"("Zm9vYg==")"},
        {Answer::record(R"({"a":{"$bytes":0}})", ""), R"({"a":""})"},
        {Answer::record(R"({"a":"{\"$bytes\":0}","b":{"$bytes":0},"c":1})", "fo"),
         R"({"a":"{\"$bytes\":0}","b":"Zm8=","c":1})"},
        {Answer::record(R"([{"$bytes":0}])", every), "[\"" + relay::base64_encode(every) + "\"]"},
        {Answer::value(ordered_json{{"x", 1}}), R"({"x":1})"},
    };
    for (const auto& [answer, text] : cases) EXPECT_EQ(CommandResult::answer(answer).text(), text);
}

TEST(RelayBase64, StandardAlphabetWithPadding) {
    // Lengths 0 to 4 cover both kinds of padding. FB FF BF splits into the six-bit values 62, 63,
    // 62, 63, which gives "+/+/" and tells the standard alphabet from the URL-safe one; it also
    // fails if bytes are widened with their sign. The last row needs its length because of the
    // NULs.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(relay::base64_encode(bytes), text);
}

// The `req` argument: values that are there are read before a missing one is named.
TEST(RelayReadRequest, RefusesWithTheFirstValueThatDoesNotRead) {
    // Reduces a request to one line, or to the error text, so that both kinds of row compare as
    // strings. The query shows only its number of pairs, and an absent body reads "none".
    const auto read = [](const char* text) -> std::string {
        auto request = relay::read_request(page_value(json::parse(text)));
        if (!request) return request.error();
        return std::string(request->target == Target::voicevox ? "voicevox" : "sorumika") + " " + request->method +
               " " + request->path + " query:" + std::to_string(request->query.size()) +
               " body:" + request->body.value_or("none");
    };
    // An array is read by position: target, method, path, query, body. Four elements do, two are
    // too few and six too many. An object may hold unknown fields and leave out query and body.
    // {"method":5} lacks its target as well, yet the wrong type is what gets reported; a missing
    // field is named only once the values present have been read.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(["voicevox","POST","/synthesis",[["speaker","3"]]])", "voicevox POST /synthesis query:1 body:none"},
        {R"({"target":"sorumika","method":"POST","path":"/v1/learn","body":"{}","extra":1})",
         "sorumika POST /v1/learn query:0 body:{}"},
        {"5", "invalid type: integer `5`, expected struct RelayRequest"},
        {R"(["sorumika","GET"])", "invalid length 2, expected struct RelayRequest with 5 elements"},
        {R"(["sorumika","GET","/readyz",[],null,1])", "invalid length 6, expected fewer elements in array"},
        {R"({"method":5})", "invalid type: integer `5`, expected a string"},
        {R"({"target":1,"method":"GET"})", "invalid type: integer `1`, expected enum Target"},
        {R"({"target":"sorumika","path":"/readyz"})", "missing field `method`"},
        {R"({"target":"sorumika","method":"GET","path":"/readyz","query":{}})",
         "invalid type: map, expected a sequence"},
        {R"({"target":"sorumika","method":"GET","path":"/readyz","query":[["a",1]]})",
         "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace sorumika
