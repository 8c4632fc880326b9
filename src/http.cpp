/*
 * Runs HTTP exchanges through libcurl easy handles and walks redirects itself, one request per
 * hop, so that the caller's rule is asked before one is followed. For a hop, send builds the
 * header list, borrows a handle from the pool, lets the callbacks fill an Exchange and gives the
 * handle back. It then fails, returns the answer or goes round again with the new URL. One
 * deadline spans all hops, and calls on one client share the pool's idle list, which its mutex
 * guards.
 */
#include "http.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

namespace sorumika {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
constexpr std::size_t kIdleHandlesKept = 32;

// The flag is shared by every client in the process, and a constructor that comes second waits
// until the first has finished the set-up, so no client hands out a handle before it.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim_blanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A header line curl would send as more than one line, or cut short, is never sent.
bool safe_header_text(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// What the callbacks learn about the answer of one hop.
struct Exchange {
    CURL* handle = nullptr;
    std::size_t max_body = 0;
    long status = 0;
    bool headers_complete = false;
    bool body_too_large = false;
    std::optional<std::string> content_type;
    std::string body;
};

// curl calls this once for each header line, with no terminating NUL, and takes a return value
// other than the full length as an order to stop the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer starts (after an interim 1xx answer the real one follows).
        ex.status = 0;
        ex.headers_complete = false;
        ex.content_type.reset();
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            long code = 0;
            // In "HTTP/1.1 404 Not Found" the digits after the first space give 4, 40, 404, and
            // the next space ends the loop.
            for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                code = code * 10 + (line[i] - '0');
            ex.status = code;
        }
    } else if (trim_blanks(line).empty()) {
        // The blank line after an interim answer such as 100 must not count, since the real answer
        // is still to come.
        if (ex.status >= 200) ex.headers_complete = true;
    } else if (!ex.content_type) {
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && equal_ignoring_case(trim_blanks(line.substr(0, colon)), "content-type"))
            ex.content_type = std::string(trim_blanks(line.substr(colon + 1)));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t n = size * count;
    // Checked before the append, so the body held never passes the limit: with max_body 10 and 8
    // bytes held, a piece of 3 is refused.
    if (ex.max_body != 0 && ex.body.size() + n > ex.max_body) {
        ex.body_too_large = true;
        return 0;  // makes curl stop with a write error
    }
    // A body of announced length is received into one buffer of that size (answers of
    // several MB would otherwise be copied each time the buffer grows); only within the limit.
    curl_off_t announced = -1;
    if (ex.body.empty() && ex.max_body != 0 &&
        curl_easy_getinfo(ex.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
        static_cast<std::uint64_t>(announced) <= ex.max_body)
        ex.body.reserve(static_cast<std::size_t>(announced));
    ex.body.append(data, n);
    return n;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The keys of a query string, each decoded as a form field name is ("+" is a space).
std::vector<std::string> query_keys(std::string_view query) {
    // "a=1&&b+c=2&d" gives "a", "b c" and "d": empty fields are skipped, values are dropped, and a
    // field without "=" is a key as a whole.
    std::vector<std::string> keys;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (field.empty()) continue;
        std::string key(field.substr(0, field.find('=')));
        // Done before the percent decoding, or an encoded plus (%2B) would turn into a space as
        // well.
        std::replace(key.begin(), key.end(), '+', ' ');
        int length = 0;
        char* decoded = curl_easy_unescape(nullptr, key.data(), static_cast<int>(key.size()), &length);
        if (decoded) {
            key.assign(decoded, static_cast<std::size_t>(length));
            curl_free(decoded);
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// The URL as curl itself reads it (and will send it); nullopt when curl cannot read it.
std::optional<UrlParts> parts_of(const char* url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<UrlParts> out;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
        UrlParts parts;
        bool complete = true;
        // A part that cannot be read clears complete, and the whole URL then counts as unreadable.
        // Only a missing query reads as empty instead.
        auto get = [&](CURLUPart part, unsigned flags) -> std::optional<std::string> {
            char* text = nullptr;
            const CURLUcode code = curl_url_get(u, part, &text, flags);
            if (code == CURLUE_NO_QUERY) return std::string();
            if (code != CURLUE_OK) {
                complete = false;
                return std::nullopt;
            }
            std::string value = text;
            curl_free(text);
            return value;
        };
        parts.scheme = lower(get(CURLUPART_SCHEME, 0).value_or(""));
        parts.host = lower(get(CURLUPART_HOST, 0).value_or(""));
        // The flag fills in the scheme's own port, so an https URL without a port and one with
        // :443 compare equal in same_origin_redirect.
        parts.port = get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
        parts.path = get(CURLUPART_PATH, 0).value_or("");
        parts.query_keys = query_keys(get(CURLUPART_QUERY, 0).value_or(""));
        if (complete) out = std::move(parts);
    }
    curl_url_cleanup(u);
    return out;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        // A failed append returns null and leaves the old list whole, so list is overwritten only
        // on success and the destructor still frees the rest.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) return false;
        list = grown;
        return true;
    }
};

}  // namespace

bool same_origin_redirect(const RedirectHop& hop) {
    return hop.from.scheme == hop.to.scheme && hop.from.host == hop.to.host && hop.from.port == hop.to.port;
}

// Holds only the handles at rest. One taken out belongs to that send call alone until it is given
// back, so no two threads use a handle at once.
struct HttpClient::Pool {
    std::mutex mutex;
    std::vector<CURL*> idle;

    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* h = idle.back();
                idle.pop_back();
                curl_easy_reset(h);  // keeps its open connections for reuse
                return h;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* h) {
        std::lock_guard lock(mutex);
        if (idle.size() < kIdleHandlesKept) {
            idle.push_back(h);
            return;
        }
        curl_easy_cleanup(h);
    }

    ~Pool() {
        for (CURL* h : idle) curl_easy_cleanup(h);
    }
};

HttpClient::HttpClient() : pool_(std::make_unique<Pool>()) {
    init_curl_once();
}
HttpClient::~HttpClient() = default;

HttpResult HttpClient::send(const HttpRequest& request) const {
    const Failure<HttpFailure> refused{{HttpFailure::Stage::send, false}};
    // Fixed once, before the first hop: of 30000 ms, a first hop that takes 12000 leaves 18000 for
    // all the others together.
    const auto deadline = Clock::now() + request.timeout;

    std::string method = request.method;
    std::string url = request.url;
    std::optional<std::string> body = request.body;
    bool keep_content_type = true;

    for (int hop = 0;; ++hop) {
        HeaderList headers;
        bool has_content_type = false;
        bool has_accept = false;
        for (const auto& [name, value] : request.headers) {
            if (!safe_header_text(name) || !safe_header_text(value)) return refused;
            has_accept = has_accept || equal_ignoring_case(name, "accept");
            const bool is_content_type = equal_ignoring_case(name, "content-type");
            // Skipped before has_content_type is set, so the line that keeps curl from adding its
            // own Content-Type is still added below.
            if (is_content_type && !keep_content_type) continue;
            has_content_type = has_content_type || is_content_type;
            if (!headers.add(name + ": " + value)) return refused;
        }
        // curl would otherwise add headers of its own choosing.
        if (!has_content_type && !headers.add("Content-Type:")) return refused;
        if (!has_accept && !headers.add("Accept:")) return refused;
        // A name with nothing after the colon makes curl leave that header out; with Expect it
        // could otherwise wait for a 100 answer before sending a larger body.
        if (!headers.add("Expect:")) return refused;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // This also keeps 0 from reaching CURLOPT_TIMEOUT_MS, where it would mean no limit at all;
        // less than one millisecond left rounds down to 0 and counts as timed out.
        if (left.count() <= 0) return fail(HttpFailure{HttpFailure::Stage::send, true});

        CURL* h = pool_->take();
        if (!h) return refused;
        Exchange ex;
        ex.handle = h;
        ex.max_body = request.max_body;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        // An answer that announces a larger body is refused before any of it is read.
        if (request.max_body != 0)
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
        // curl does not copy POSTFIELDS, so body must stay unchanged until the transfer ends. The
        // size is given apart because the body may hold NUL bytes, and "" stands for no body
        // because a null pointer would make curl use its read callback.
        if (method == "POST" || body) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->data() : "");
            if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }

        const CURLcode code = curl_easy_perform(h);
        // As browsers do: 303, and 301/302 after a POST, continue as a GET without the body.
        const bool as_get = ex.status == 303 || ((ex.status == 301 || ex.status == 302) && method == "POST");
        // Worked out before the rule is asked, since the rule sees the next request's method: a
        // POST answered 302 goes on as GET, one answered 307 stays a POST with its body.
        const std::string next_method = as_get ? "GET" : method;
        std::string next_url;
        if (code == CURLE_OK && is_redirect(ex.status)) {
            char* location = nullptr;
            // The text belongs to the handle, so it is copied into next_url before the handle goes
            // back.
            if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
                const auto from = parts_of(url.c_str());
                const auto to = parts_of(location);
                // A rule that says no, an empty rule or an unreadable URL leaves next_url empty,
                // and the redirect itself becomes the answer.
                if (from && to && request.follow_redirect && request.follow_redirect({*from, *to, next_method}))
                    next_url = location;
            }
        }
        pool_->give_back(h);

        if (code != CURLE_OK) {
            // This code comes from the CURLOPT_MAXFILESIZE_LARGE check, where on_body may not have
            // set the flag. Either way the answer had begun, so the failure belongs to the body
            // stage.
            ex.body_too_large = ex.body_too_large || code == CURLE_FILESIZE_EXCEEDED;
            const bool after_headers = ex.headers_complete || ex.body_too_large;
            HttpFailure failure{after_headers ? HttpFailure::Stage::body : HttpFailure::Stage::send,
                                code == CURLE_OPERATION_TIMEDOUT};
            failure.too_large = ex.body_too_large;
            return fail(failure);
        }
        if (next_url.empty())
            return HttpResponse{static_cast<std::uint16_t>(ex.status), std::move(ex.content_type), std::move(ex.body)};
        if (hop + 1 >= kMaxRedirects) return refused;

        url = std::move(next_url);
        if (as_get && (method != "GET" || body)) {
            method = "GET";
            body.reset();
            keep_content_type = false;
        }
    }
}

std::optional<std::string> printable_content_type(const HttpResponse& response) {
    if (!response.content_type) return std::nullopt;
    for (unsigned char c : *response.content_type)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    return response.content_type;
}

std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // The pair ("q", "a b/é") becomes "q=a+b%2F%C3%A9": a byte that is neither unreserved nor a
    // space is written as its two hex digits, so é, two bytes in UTF-8, gives two groups.
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto append = [](std::string& out, std::string_view text) {
        for (unsigned char c : text) {
            const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                    c == '*' || c == '-' || c == '.' || c == '_';
            if (unreserved) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
        }
    };
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Every pair adds at least its "=", so out is empty only before the first one, even when
        // that pair is ("", "").
        if (!out.empty()) out += '&';
        append(out, key);
        out += '=';
        append(out, value);
    }
    return out;
}

}  // namespace sorumika
