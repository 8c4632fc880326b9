// The account bodies where the test must control the store, the settings lock or the opener,
// and the payment-page rule on its own.
#include <gtest/gtest.h>

#include "account.h"
#include "memory_store.h"
#include "recording_opener.h"
#include "service_state.h"
#include "stand_in.h"

namespace sorumika {
namespace {

using nlohmann::json;
using testing::MemoryStore;
using testing::ServiceStateTest;
using testing::StandIn;

TEST(PaymentPage, OnlyTheProvidersPagesWithoutBlanksOrControls) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://checkout.stripe.com/c/pay/cs_test_a1", true},
        {"https://billing.stripe.com/p/session/test_b2", true},
        {"https://checkout.stripe.com/", true},
        {"http://checkout.stripe.com/c/pay/cs_test_a1", false},
        {"https://Checkout.stripe.com/c/pay/cs_test_a1", false},
        {"https://checkout.stripe.com.example.org/c", false},
        {"https://checkout.stripe.com", false},
        {"https://evil.example/https://checkout.stripe.com/", false},
        {"https://checkout.stripe.com/c pay", false},
        {"https://checkout.stripe.com/c\tpay", false},
        {"https://checkout.stripe.com/c\npay", false},
        {"https://checkout.stripe.com/c\u00a0pay", false},
        {"https://checkout.stripe.com/c\u3000pay", false},
        {"https://checkout.stripe.com/c\u2028pay", false},
        {"https://checkout.stripe.com/c\u0085pay", false},
        {"https://checkout.stripe.com/c\x7fpay", false},
        {"https://checkout.stripe.com/c\u009fpay", false},
        {std::string("https://checkout.stripe.com/c\0pay", 33), false},
        {"https://checkout.stripe.com/c/支払い", true},
        {"", false},
    };
    for (const auto& [url, accepted] : cases) EXPECT_EQ(account::is_payment_page(url), accepted) << url;
}

using AccountTest = ServiceStateTest;

// Each command must give up before it has any effect outside the process, so the test checks the
// service and the opener as well as the three replies.
TEST_F(AccountTest, PoisonedSettingsRefuseEveryCommandUnsent) {
    state.settings.poison_for_test();
    // With a usable token in the store, the refusals can only come from the poisoned settings.
    store->value = "operator-token-0123456789";
    const std::string unavailable = R"({"kind":"bad_request","message":"settings are unavailable"})";
    EXPECT_EQ(CommandResult::from(account::account_request_code(state, "a@example.com")).json, unavailable);
    EXPECT_EQ(CommandResult::from(account::account_login(state, "a@example.com", "123456", "Linux")).json, unavailable);
    EXPECT_EQ(CommandResult::from(account::billing_open(state, "p1000")).json, unavailable);
    EXPECT_TRUE(service->received().empty());
    EXPECT_TRUE(opener->urls().empty());
}

TEST_F(AccountTest, StoreFailuresBecomeBadRequests) {
    account::account_request_code(state, "a@example.com");
    // Set after the code request, so that login and billing are the calls that meet the failing
    // store. Its text must reach the user unchanged as the message.
    store->failure = "keyring: no secret service";
    const CommandResult login = CommandResult::from(account::account_login(state, "a@example.com", "123456", "Linux"));
    EXPECT_EQ(login.json, R"({"kind":"bad_request","message":"keyring: no secret service"})");
    const CommandResult billing = CommandResult::from(account::billing_open(state, std::nullopt));
    EXPECT_EQ(billing.json, R"({"kind":"bad_request","message":"keyring: no secret service"})");
}

// A failing opener does not turn the command into an error: the result stays ok with the service's
// status 200, and only `opened` tells the difference. The recorded address shows that the opener
// was in fact asked.
TEST_F(AccountTest, OpenerThatCannotStartAnswersNotOpened) {
    const std::string token = "operator-token-0123456789";
    store->value = token;
    service->script("POST /v1/billing/portal", {{"body", {{"url", "https://billing.stripe.com/p/session/x"}}}});
    opener->failure = "No such file or directory (os error 2)";
    const CommandResult result = CommandResult::from(account::billing_open(state, std::nullopt));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.json, R"({"status":200,"error":null,"opened":false})");
    EXPECT_EQ(opener->urls(), std::vector<std::string>{"https://billing.stripe.com/p/session/x"});
}

// Only a payment page that came with a 200 reaches the opener, and exactly as it came.
TEST_F(AccountTest, BillingHandsOnlyAPaymentPageToTheOpener) {
    store->value = "operator-token-0123456789";
    // Each refused row breaks one condition. The second has a payment address inside another
    // site's URL, with status 200; the third has a proper payment page, but with 201 instead of
    // 200.
    const struct {
        const char* name;
        int status;
        std::string url;
        bool opened;
    } rows[] = {
        {"a checkout page", 200, "https://checkout.stripe.com/c/pay/cs_test_a1#fragment", true},
        {"another site", 200, "https://evil.example/https://checkout.stripe.com/", false},
        {"a payment page in a refusal", 201, "https://billing.stripe.com/p/session/test_1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new opener for each row keeps the addresses of earlier rows out of the comparison. The
        // raw pointer is taken before the move because `state` owns the object afterwards, and the
        // fixture's `opener` must follow it, as the assignment below lets go of the previous one.
        auto recording = std::make_unique<testing::RecordingOpener>();
        opener = recording.get();
        state.opener = std::move(recording);
        service->script("POST /v1/billing/checkout", {{"status", row.status}, {"body", {{"url", row.url}}}});
        const CommandResult result = CommandResult::from(account::billing_open(state, "p1000"));
        // The service's status is passed on even when nothing is opened: the third row expects
        // {"status":201,"error":null,"opened":false}.
        EXPECT_EQ(result.json, R"({"status":)" + std::to_string(row.status) + R"(,"error":null,"opened":)" +
                                   (row.opened ? "true" : "false") + "}");
        EXPECT_EQ(opener->urls(), row.opened ? std::vector<std::string>{row.url} : std::vector<std::string>{});
    }
}

// The token goes to the billing path only: a redirect, even on the same origin, comes back as
// it came and opens nothing.
TEST_F(AccountTest, BillingFollowsNoRedirect) {
    store->value = "operator-token-0123456789";
    for (const char* location : {"/v1/billing/portal", "/v1/account"}) {
        SCOPED_TRACE(location);
        // The request count below is for one round, so what the first location left behind has to
        // go before the second is tried.
        service->clear();
        // A 307 asks the client to repeat the same method and body at the new location, so a
        // client that followed it would send a second POST.
        service->script("POST /v1/billing/checkout", {{"status", 307}, {"headers", {{"Location", location}}}});
        const CommandResult result = CommandResult::from(account::billing_open(state, "p1000"));
        EXPECT_EQ(result.json, R"({"status":307,"error":null,"opened":false})");
        // One request means that the redirect target was never contacted. The reply alone could
        // not show this.
        EXPECT_EQ(service->received().size(), 1u);
    }
    EXPECT_TRUE(opener->urls().empty());
}

TEST_F(AccountTest, StoredTokenThatCannotBeSentIsCalledUnusable) {
    // In a request header the CR LF would end the line and make "X: 1" a header of its own. The
    // token must therefore be refused before anything is sent, which the empty request list
    // confirms.
    store->value = "operator-token-0123456789\r\nX: 1";
    EXPECT_EQ(
        CommandResult::from(account::billing_open(state, std::nullopt)).json,
        R"({"kind":"bad_request","message":"the stored API token is unusable (it holds a line break or NUL); log in or set the token again"})");
    EXPECT_TRUE(service->received().empty());
}

TEST_F(AccountTest, RepliesOverOneMebibyteAreRefused) {
    // The body is 1,048,577 bytes, a single byte over the limit, so a check that is off by one
    // fails here. The 202 does not excuse the size.
    service->script("POST /v1/auth/code", {{"status", 202}, {"body", std::string(1024 * 1024 + 1, 'x')}});
    // The raw string needs its own delimiter because the message contains )" after "1 MiB", which
    // would end a plain R"( literal early.
    EXPECT_EQ(CommandResult::from(account::account_request_code(state, "a@example.com")).json,
              R"x({"kind":"bad_request","message":"/v1/auth/code response is too large (over 1 MiB)"})x");
}

}  // namespace
}  // namespace sorumika
