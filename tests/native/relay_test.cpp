// The relay body with a store and settings the test controls: the cases the test host cannot
// bring about (a failing store, a poisoned settings lock, a token stored as "") and the exact
// JSON of its answer and error records.
#include <gtest/gtest.h>

#include "memory_store.h"
#include "relay.h"
#include "service_state.h"
#include "stand_in.h"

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
    CommandResult call(Target target, const std::string& method, const std::string& path) {
        return relay::http_request(state, RelayRequest{target, method, path, {}, std::nullopt});
    }
};

TEST_F(RelayTest, FailingStoreFailsEveryRequestBeforeTheRouteIsLookedUp) {
    store->failure = "keyring: the keyring is locked";
    const std::vector<RelayRequest> requests = {
        {Target::voicevox, "GET", "/speakers", {}, std::nullopt},
        {Target::sorumika, "GET", "/readyz", {}, std::nullopt},
        {Target::sorumika, "GET", "/v1/normalize", {}, std::nullopt},
    };
    for (const RelayRequest& request : requests) {
        SCOPED_TRACE(request.path);
        const CommandResult result = relay::http_request(state, request);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.json, R"({"kind":"bad_request","message":"keyring: the keyring is locked"})");
    }
    EXPECT_TRUE(service->received().empty());
}

TEST_F(RelayTest, PoisonedSettingsComeFirst) {
    store->failure = "keyring: the keyring is locked";
    state.settings.poison_for_test();
    const CommandResult result = call(Target::sorumika, "GET", "/readyz");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.json, R"({"kind":"bad_request","message":"settings are unavailable"})");
}

TEST_F(RelayTest, TokenStoredAsEmptyTextCountsAsMissing) {
    store->value = "";
    EXPECT_TRUE(call(Target::sorumika, "GET", "/readyz").ok);
    const CommandResult refused = call(Target::sorumika, "POST", "/v1/range");
    EXPECT_EQ(refused.json, R"({"kind":"no_token","message":"the API token is not set"})");
    const json received = service->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(testing::has_header(received[0], "authorization"));
}

TEST_F(RelayTest, AnswerRecordKeepsItsKeyOrder) {
    service->script("GET /readyz", {{"status", 404}, {"headers", {{"Content-Type", "text/plain"}}}, {"body", "abc"}});
    service->script("GET /readyz", {{"status", 200}});
    const CommandResult with_body = call(Target::sorumika, "GET", "/readyz");
    const CommandResult empty = call(Target::sorumika, "GET", "/readyz");
    EXPECT_TRUE(with_body.ok);
    EXPECT_EQ(with_body.json, R"({"status":404,"content_type":"text/plain","body_base64":"YWJj"})");
    EXPECT_EQ(empty.json, R"({"status":200,"content_type":null,"body_base64":""})");
}

TEST(RelayBase64, StandardAlphabetWithPadding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(relay::base64_encode(bytes), text);
}

}  // namespace
}  // namespace sorumika
