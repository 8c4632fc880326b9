#include "shell/byte_road.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input_limits.h"
#include "shell/ipc_reply.h"

namespace sorumika::shell {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

constexpr guint kValue = 200;
constexpr guint kRefused = 403;
constexpr guint kErrorValue = 422;

// The scheme request of one call, answered once with a JSON text.
class SchemeSink : public AnswerSink {
public:
    SchemeSink(std::shared_ptr<ChannelState> channel, WebKitURISchemeRequest* request)
        : channel_(std::move(channel)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~SchemeSink() override { g_object_unref(request_); }
    SchemeSink(const SchemeSink&) = delete;
    SchemeSink& operator=(const SchemeSink&) = delete;

    void send(bool ok, std::string text) override { finish(ok ? kValue : kErrorValue, std::move(text)); }

    // Streamed to the page from where the command left them, not copied.
    void send_bytes(std::shared_ptr<const std::string> bytes) override {
        auto* held = new std::shared_ptr<const std::string>(std::move(bytes));
        finish(kValue,
               g_bytes_new_with_free_func(
                   (*held)->data(), (*held)->size(),
                   [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, held),
               "application/octet-stream", true);
    }

    void finish(guint status, std::string text) {
        auto* owned = new std::string(std::move(text));
        finish(status,
               g_bytes_new_with_free_func(owned->data(), owned->size(),
                                          [](gpointer p) { delete static_cast<std::string*>(p); }, owned),
               "application/json; charset=utf-8", false);
    }

private:
    void finish(guint status, GBytes* bytes, const char* content_type, bool raw) {
        if (!channel_->open) {
            g_bytes_unref(bytes);
            return;
        }
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(response, status, nullptr);
        webkit_uri_scheme_response_set_content_type(response, content_type);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        if (raw) soup_message_headers_append(headers, kByteRoadAnswerHeader, "bytes");
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request_, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    std::shared_ptr<ChannelState> channel_;
    WebKitURISchemeRequest* request_;
};

const char* header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

// The page's own page, in the channel's own view, posting with the call header. A same-origin
// request carries no Origin (or its own); any other page's request carries its own.
bool from_own_page(const ChannelState& channel, WebKitURISchemeRequest* request) {
    if (webkit_uri_scheme_request_get_web_view(request) != channel.view || !shows_own_page(channel)) return false;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string_view(method) != "POST") return false;
    const char* origin = header(request, "Origin");
    if (origin && origin != channel.origin) return false;
    return header(request, kByteRoadCallHeader) != nullptr;
}

std::optional<json> read_call(const char* encoded) {
    char* text = g_uri_unescape_string(encoded, nullptr);
    if (!text) return std::nullopt;
    std::optional<json> call;
    if (!input_limits::nests_too_deep(text)) {
        json parsed = json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) call = std::move(parsed);
    }
    g_free(text);
    return call;
}

std::optional<std::vector<std::uint64_t>> part_sizes(const json& call) {
    auto it = call.find("parts");
    if (it == call.end()) return std::vector<std::uint64_t>{};
    if (!it->is_array()) return std::nullopt;
    std::vector<std::uint64_t> sizes;
    for (const json& size : *it) {
        if (!size.is_number_unsigned()) return std::nullopt;
        sizes.push_back(size.get<std::uint64_t>());
    }
    return sizes;
}

// The size of an in-memory body, without reading it.
std::optional<std::uint64_t> body_size(GInputStream* body) {
    if (!body) return 0;
    if (!G_IS_SEEKABLE(body) || !g_seekable_can_seek(G_SEEKABLE(body))) return std::nullopt;
    GSeekable* seekable = G_SEEKABLE(body);
    const goffset start = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return std::nullopt;
    const goffset end = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr) || end < start) return std::nullopt;
    return static_cast<std::uint64_t>(end - start);
}

bool read_exactly(GInputStream* body, Bytes& into) {
    gsize read = 0;
    return into.empty() ||
           (g_input_stream_read_all(body, into.data(), into.size(), &read, nullptr, nullptr) && read == into.size());
}

// The parts of the body, each read straight into its own buffer. A body that is shorter or
// longer than the parts together is refused.
std::optional<std::vector<Bytes>> read_parts(GInputStream* body, const std::vector<std::uint64_t>& sizes) {
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes) {
        if (size > UINT64_MAX - total) return std::nullopt;
        total += size;
    }
    const auto available = body_size(body);
    std::vector<Bytes> parts;
    if (available) {
        if (*available != total) return std::nullopt;
        parts.reserve(sizes.size());
        for (std::uint64_t size : sizes) {
            parts.emplace_back(size);
            if (!read_exactly(body, parts.back())) return std::nullopt;
        }
        return parts;
    }
    // A stream of unknown length: read it whole, then cut it.
    Bytes whole;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        whole.insert(whole.end(), chunk, chunk + n);
        if (whole.size() > total) return std::nullopt;
    }
    if (whole.size() != total) return std::nullopt;
    std::uint64_t at = 0;
    for (std::uint64_t size : sizes) {
        parts.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(at),
                           whole.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return parts;
}

bool is_placeholder(const json& value) {
    return value.is_object() && value.size() == 1 && value.contains("$bytes");
}

// Puts each part in the place of its {"$bytes": i}. Every part must be used exactly once.
bool place_parts(json& value, std::vector<std::optional<Bytes>>& parts, std::size_t& placed) {
    if (is_placeholder(value)) {
        const json& index = value["$bytes"];
        if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= parts.size()) return false;
        auto& part = parts[index.get<std::size_t>()];
        if (!part) return false;
        value = json::binary(std::move(*part));
        part.reset();
        ++placed;
        return true;
    }
    if (value.is_object() || value.is_array()) {
        for (json& item : value)
            if (!place_parts(item, parts, placed)) return false;
    }
    return true;
}

}  // namespace

void take_byte_request(const std::shared_ptr<ChannelState>& channel, WebKitURISchemeRequest* request) {
    auto sink = std::make_unique<SchemeSink>(channel, request);
    if (!channel->open) return;
    if (!from_own_page(*channel, request)) {
        sink->finish(kRefused, error_text("IPC refused: the request does not come from the application's page"));
        return;
    }
    const auto call = read_call(header(request, kByteRoadCallHeader));
    const auto sizes = call ? part_sizes(*call) : std::nullopt;
    if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string() || !sizes ||
        (call->contains("args") && !(*call)["args"].is_object())) {
        sink->finish(kErrorValue, error_text("IPC byte request must carry a call {\"cmd\", \"args\", \"parts\"}"));
        return;
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    auto read = read_parts(body, *sizes);
    if (body) g_object_unref(body);
    if (!read) {
        sink->finish(kErrorValue, error_text("IPC byte request: the body does not match its parts"));
        return;
    }
    std::vector<std::optional<Bytes>> parts(std::make_move_iterator(read->begin()), std::make_move_iterator(read->end()));
    read.reset();
    json args = call->contains("args") ? (*call)["args"] : json::object();
    std::size_t placed = 0;
    if (!place_parts(args, parts, placed) || placed != parts.size()) {
        sink->finish(kErrorValue, error_text("IPC byte request: each part must stand in the arguments once"));
        return;
    }
    dispatch(*channel, (*call)["cmd"].get<std::string>(), std::move(args), std::move(sink), true);
}

}  // namespace sorumika::shell
