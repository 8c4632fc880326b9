// The shared HTTP client against a scripted stand-in: what an answer turns into, where an
// exchange fails, which requests are never sent, and how redirects are followed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "http.h"
#include "stand_in.h"

namespace sorumika {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::StandIn;

// Returns a loopback port on which nothing listens, so that connecting to it is refused. The
// zeroed address asks for port 0, which makes the kernel pick a free one. The socket is bound but
// never put into listening, and it is closed before the number is used.
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // bind leaves the caller's address at port 0; only getsockname tells which port was chosen, in
    // network byte order.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class HttpClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { peer = new StandIn("service"); }
    static void TearDownTestSuite() { delete peer; }
    void SetUp() override { peer->clear(); }

    // Leaves the method at its default, GET, so answers for it are scripted under "GET <path>". A
    // max_body of 0 sets no limit of zero bytes: the table's bodies still arrive whole with it.
    HttpResult get(const std::string& path, std::chrono::milliseconds timeout = 5s, std::size_t max_body = 0) {
        HttpRequest request;
        request.url = peer->url() + path;
        request.timeout = timeout;
        request.max_body = max_body;
        return client.send(request);
    }

    static StandIn* peer;
    HttpClient client;
};

StandIn* HttpClientTest::peer = nullptr;

struct Answered {
    std::uint16_t status;
    std::optional<std::string> content_type;
    std::string body;
};

// The alternative held by expected selects the checks: Answered demands a response, HttpFailure
// demands an error with the same stage and flags.
struct Case {
    const char* name;
    json answer;
    std::chrono::milliseconds timeout;
    std::size_t max_body;
    std::variant<Answered, HttpFailure> expected;
};

TEST_F(HttpClientTest, AnswersAndWhereExchangesFail) {
    const std::string hundred(100, 'x');
    // The stage tells how far the exchange got. Running out of time before the headers fails in
    // send, after them in body; a connection cut after 4 of 10 bytes also fails in body, but not
    // as timed out. The size limit is inclusive: 100 bytes pass with a limit of 100 and fail with
    // 99.
    const std::vector<Case> cases = {
        {"the first of two content types",
         {{"headers", json::array({{"Content-Type", "text/plain"}, {"Content-Type", "application/json"}})},
          {"body", "ok"}},
         5s,
         0,
         Answered{200, "text/plain", "ok"}},
        {"no content type, no body", {{"status", 204}}, 5s, 0, Answered{204, std::nullopt, ""}},
        {"an error status is an answer",
         {{"status", 503},
          {"headers", {{"content-type", "application/problem+json"}}},
          {"body", "{\"title\":\"down\"}"}},
         5s,
         0,
         Answered{503, "application/problem+json", "{\"title\":\"down\"}"}},
        {"cut off after the headers",
         {{"body", "0123456789"}, {"cutAfter", 4}},
         5s,
         0,
         HttpFailure{HttpFailure::Stage::body, false}},
        {"silent after the headers",
         {{"body", "0123456789"}, {"stallAfter", 4}},
         400ms,
         0,
         HttpFailure{HttpFailure::Stage::body, true}},
        {"silent before the headers", {{"delay", 3000}}, 400ms, 0, HttpFailure{HttpFailure::Stage::send, true}},
        {"longer than allowed", {{"body", hundred}}, 5s, 99, HttpFailure{HttpFailure::Stage::body, false, true}},
        {"exactly as long as allowed", {{"body", hundred}}, 5s, 100, Answered{200, std::nullopt, hundred}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case scripts the same path and uses its answer up with one request, so the next
        // case meets only its own.
        peer->script("GET /scripted", c.answer);
        HttpResult result = get("/scripted", c.timeout, c.max_body);
        if (const auto* want = std::get_if<Answered>(&c.expected)) {
            // A fatal check, since value() below may only be read from a success; it also ends the
            // remaining cases.
            ASSERT_TRUE(result);
            const HttpResponse* got = &result.value();
            EXPECT_EQ(got->status, want->status);
            EXPECT_EQ(got->content_type, want->content_type);
            EXPECT_EQ(got->body, want->body);
        } else {
            const auto& want_failure = std::get<HttpFailure>(c.expected);
            ASSERT_FALSE(result);
            const HttpFailure* got = &result.error();
            EXPECT_EQ(got->stage, want_failure.stage);
            EXPECT_EQ(got->timed_out, want_failure.timed_out);
            EXPECT_EQ(got->too_large, want_failure.too_large);
        }
    }
}

TEST_F(HttpClientTest, ContentTypeIsShownOnlyWhenPrintable) {
    peer->script("GET /a", {{"headers", {{"Content-Type", "text/plain;\tcharset=utf-8"}}}});
    // The script holds the é as two bytes of UTF-8, but the header arrives with the single byte
    // E9, which is not valid UTF-8 by itself. The tab in the other header does count as printable.
    peer->script("GET /b", {{"headers", {{"Content-Type", "text/plain; name=caf\u00e9"}}}});
    auto a = get("/a").value();
    auto b = get("/b").value();
    EXPECT_EQ(printable_content_type(a), "text/plain;\tcharset=utf-8");
    EXPECT_EQ(b.content_type, "text/plain; name=caf\xE9");  // the raw byte as sent
    EXPECT_EQ(printable_content_type(b), std::nullopt);
}

TEST_F(HttpClientTest, RefusedAndForeignAddressesFailToSend) {
    // One address that refuses the connection, two with schemes other than HTTP and one that does
    // not parse. All must end in the same stage, and none by waiting for the time-out.
    const std::vector<std::string> urls = {"http://127.0.0.1:" + std::to_string(closed_port()) + "/readyz",
                                           "ftp://127.0.0.1/readyz", "file:///etc/hostname", "not a url"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        HttpRequest request;
        request.url = url;
        HttpResult result = client.send(request);
        ASSERT_FALSE(result);
        const HttpFailure* failure = &result.error();
        EXPECT_EQ(failure->stage, HttpFailure::Stage::send);
        EXPECT_FALSE(failure->timed_out);
    }
}

TEST_F(HttpClientTest, HeaderThatWouldSplitIsNeverSent) {
    HttpRequest request;
    request.url = peer->url() + "/readyz";
    request.headers.emplace_back("Authorization", "Bearer abc\r\nX-Injected: 1");
    EXPECT_FALSE(client.send(request));
    EXPECT_TRUE(peer->received().empty());
}

TEST_F(HttpClientTest, SendsOnlyTheHeadersAndBodyGiven) {
    HttpRequest post;
    post.method = "POST";
    post.url = peer->url() + "/v1/account/logout";
    HttpRequest get_with_body;
    get_with_body.url = peer->url() + "/readyz";
    get_with_body.headers.emplace_back("Content-Type", "application/json");
    get_with_body.body = "{}";
    client.send(post);
    client.send(get_with_body);

    const json received = peer->received();
    // Has to be fatal, because indexing a const json array past its end is undefined.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0]["method"], "POST");
    // libcurl by itself labels a POST body as form data, so the absence of the header shows that
    // this default is suppressed.
    EXPECT_FALSE(testing::has_header(received[0], "content-type"));
    EXPECT_FALSE(testing::has_header(received[0], "expect"));
    EXPECT_FALSE(testing::has_header(received[0], "accept"));  // curl's own default is not added
    EXPECT_EQ(received[0]["body_base64"], "");
    EXPECT_EQ(received[1]["method"], "GET");
    EXPECT_EQ(testing::header_of(received[1], "content-type"), "application/json");
    EXPECT_FALSE(testing::has_header(received[1], "accept"));
    EXPECT_EQ(testing::decode_base64(received[1]["body_base64"]), "{}");
}

TEST_F(HttpClientTest, FollowsRedirectsOnlyOnTheSameOrigin) {
    const std::string port = peer->url().substr(peer->url().rfind(':') + 1);
    peer->script("POST /see-other", {{"status", 303}, {"headers", {{"Location", "/readyz"}}}});
    peer->script("POST /keep", {{"status", 307}, {"headers", {{"Location", "/v1/candidates"}}}});
    // localhost leads to the same port, yet it is another origin, because the host is compared as
    // written and not by what it resolves to.
    peer->script("POST /elsewhere",
                 {{"status", 302}, {"headers", {{"Location", "http://localhost:" + port + "/readyz"}}}});

    // Sets no follow_redirect, so the request's default rule is the one under test.
    auto post = [&](const std::string& path) {
        HttpRequest request;
        request.method = "POST";
        request.url = peer->url() + path;
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = R"({"surface":"今日"})";
        return client.send(request).value();
    };

    EXPECT_EQ(post("/see-other").status, 200);
    EXPECT_NE(post("/keep").body.find("こんにち"), std::string::npos);
    // A redirect that is not followed comes back as an ordinary answer, not as a failure.
    EXPECT_EQ(post("/elsewhere").status, 302);

    const json received = peer->received();
    // Two requests for each followed redirect and one for the refused one: 2 + 2 + 1. Following
    // the last would have made a sixth.
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[1]["method"], "GET");  // 303 continues as GET without the body
    EXPECT_EQ(received[1]["path"], "/readyz");
    EXPECT_EQ(received[1]["body_base64"], "");
    EXPECT_FALSE(testing::has_header(received[1], "content-type"));
    EXPECT_EQ(received[3]["method"], "POST");  // 307 keeps method and body
    EXPECT_EQ(received[3]["path"], "/v1/candidates");
    EXPECT_EQ(testing::decode_base64(received[3]["body_base64"]), R"({"surface":"今日"})");
    EXPECT_EQ(received[4]["path"], "/elsewhere");
}

TEST_F(HttpClientTest, TheRequestsRuleDecidesWhichRedirectsAreFollowed) {
    // Answers scripted for the same path are given out in order, one per request. In this query
    // "+" becomes a space and %73 an "s", the empty piece between the two "&" is skipped, and "=3"
    // has an empty key, which gives [a b][speaker][].
    peer->script("POST /moved", {{"status", 303}, {"headers", {{"Location", "/readyz?a+b=1&%73peaker=2&&=3"}}}});
    // The dot segments are resolved before the rule is asked, so it sees /v1/candidates and can
    // decide on the path that will really be requested.
    peer->script("POST /moved", {{"status", 307}, {"headers", {{"Location", "/x/../v1/candidates"}}}});
    peer->script("POST /moved", {{"status", 308}, {"headers", {{"Location", "/readyz"}}}});

    std::vector<std::string> seen;
    auto post = [&](RedirectRule rule) {
        HttpRequest request;
        request.method = "POST";
        request.url = peer->url() + "/moved";
        request.body = R"({"surface":"今日"})";
        request.follow_redirect = std::move(rule);
        return client.send(request).value();
    };
    // Makes a rule that notes each hop and gives a fixed answer. The answer is captured by value,
    // since the parameter is gone by the time the client calls the rule; seen outlives all the
    // calls and is shared by reference.
    auto record = [&](bool answer) {
        return [&seen, answer](const RedirectHop& hop) {
            std::string keys;
            for (const auto& key : hop.to.query_keys) keys += "[" + key + "]";
            // hop.method is the method of the request to come, so the 303 after a POST is noted as
            // GET.
            seen.push_back(std::string(hop.method) + " " + hop.from.path + " -> " + hop.to.scheme + "://" +
                           hop.to.host + ":" + hop.to.port + hop.to.path + " " + keys);
            return answer;
        };
    };

    EXPECT_EQ(post(record(true)).status, 200);
    EXPECT_NE(post(record(true)).body.find("こんにち"), std::string::npos);
    // The refused hop is noted as well, because the rule is asked before anything is sent.
    EXPECT_EQ(post(record(false)).status, 308);
    const std::string port = peer->url().substr(peer->url().rfind(':') + 1);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "GET /moved -> http://127.0.0.1:" + port + "/readyz [a b][speaker][]",
                        "POST /moved -> http://127.0.0.1:" + port + "/v1/candidates ",
                        "POST /moved -> http://127.0.0.1:" + port + "/readyz ",
                    }));

    // Without a rule no redirect is followed.
    peer->script("POST /moved", {{"status", 307}, {"headers", {{"Location", "/readyz"}}}});
    EXPECT_EQ(post(nullptr).status, 307);

    std::vector<std::string> paths;
    for (const auto& r : peer->received()) paths.push_back(r["path"]);
    // The fifth and sixth entries stand alone: one redirect was refused by its rule, the other had
    // no rule.
    EXPECT_EQ(paths, (std::vector<std::string>{"/moved", "/readyz", "/moved", "/v1/candidates", "/moved", "/moved"}));
}

// The form rules differ from ordinary percent-encoding: a space becomes "+", a literal "+" becomes
// %2B, "*" stays and "~" is escaped. Repeated names are all kept.
TEST(FormUrlencoded, EncodesPairsInOrder) {
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> cases = {
        {{}, ""},
        {{{"speaker", "1"}, {"text", "a b"}}, "speaker=1&text=a+b"},
        {{{"text", "今日"}}, "text=%E4%BB%8A%E6%97%A5"},
        {{{"k", "a&b=c+d/e?*-._~"}}, "k=a%26b%3Dc%2Bd%2Fe%3F*-._%7E"},
        {{{"text", "1"}, {"text", "2"}}, "text=1&text=2"},
    };
    for (const auto& [pairs, expected] : cases) EXPECT_EQ(form_urlencoded(pairs), expected);
}

}  // namespace
}  // namespace sorumika
