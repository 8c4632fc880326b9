#pragma once
// The one HTTP client the network commands share. Each request carries its own time-out,
// which covers the whole exchange including the answer body. Only http and https are
// spoken; each request says which redirects it follows (by default only those that stay on
// the same scheme, host and port); any other answers as the redirect itself. The client may be
// used from any number of threads at once; connections to the same host are reused.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace sorumika {

// A URL as the client reads it: scheme and host in lower case, the port always given, the path
// as it will be sent, and the keys of the query decoded ("+" and %XX).
struct UrlParts {
    std::string scheme, host, port, path;
    std::vector<std::string> query_keys;
};

// One redirect the client may follow: from the URL just asked to the one the answer names,
// with the method the next request would use.
struct RedirectHop {
    const UrlParts& from;
    const UrlParts& to;
    std::string_view method;
};

using RedirectRule = std::function<bool(const RedirectHop&)>;

// Follows a redirect only while it stays on the same scheme, host and port.
bool same_origin_redirect(const RedirectHop& hop);

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent unchanged whatever the method. No Content-Type is added on the client's own.
    std::optional<std::string> body;
    std::chrono::milliseconds timeout{30000};
    // The most answer bytes accepted; a longer answer fails while its body is read. 0: no limit.
    std::size_t max_body = 0;
    // Which redirects are followed (at most ten in a row).
    RedirectRule follow_redirect = same_origin_redirect;
};

struct HttpResponse {
    std::uint16_t status = 0;
    // The raw value of the answer's first Content-Type header (nullopt when it has none).
    std::optional<std::string> content_type;
    std::string body;
};

// Why an exchange produced no answer. `stage` tells whether the answer's status and headers
// had arrived: failures before that are failures to send, later ones cut the body off.
struct HttpFailure {
    enum class Stage { send, body };
    Stage stage = Stage::send;
    bool timed_out = false;
    bool too_large = false;  // the body grew past the request's max_body
};

using HttpResult = Result<HttpResponse, HttpFailure>;

class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResult send(const HttpRequest& request) const;

  private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// The Content-Type value as the page may see it: only when every byte is a tab or lies in
// 0x20..0x7E, else nullopt.
std::optional<std::string> printable_content_type(const HttpResponse& response);

// `pairs` as an application/x-www-form-urlencoded query ("a=1&b=x+y"); "" for no pairs.
std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace sorumika
