/*
 * Registration gives WebKit one heap record holding the assets, the policy and the two handlers,
 * and serve receives that record with each request for the scheme. It checks the origin first,
 * then tries the byte road, the media prefix and last the embedded assets, so this order decides
 * who answers a path. Handlers take the request over, while asset answers are built here from
 * memory. A path that matches no asset ends in a not-found error.
 */
#include "shell/scheme.h"

#include <memory>

#include "shell/media_route.h"

namespace sorumika::shell {

// Hashes are appended as given, so the caller supplies their quotes. This works because script-src
// is the last directive of the literal: the hash 'sha256-abc' turns its end into script-src 'self'
// 'sha256-abc', and only then does the semicolon open connect-src.
std::string content_security_policy(std::span<const std::string_view> script_hashes) {
    std::string policy =
        "default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self'; script-src 'self'";
    for (std::string_view hash : script_hashes) {
        policy += ' ';
        policy += hash;
    }
    // The byte road of the IPC channel is a request to the page's own origin.
    policy += "; connect-src 'self'";
    return policy;
}

namespace {

// Owned by the scheme's registration, which deletes it. The policy is a copy, but assets is only a
// view of the caller's table.
struct PageSource {
    std::span<const EmbeddedAsset> assets;
    std::string policy;
    ByteRoadHandler byte_road;
    MediaRoute media;
};

void serve_media(const MediaRoute& media, WebKitURISchemeRequest* request, std::string_view path) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // A missing Range header stays null and reaches the route as nullopt, so the route can tell it
    // from a header with an empty value.
    const char* range = headers ? soup_message_headers_get_one(headers, "Range") : nullptr;
    chapter_media::Served answer;  // 404 when no route is wired
    if (media)
        answer = media(method ? method : "GET", path, range ? std::optional<std::string_view>(range) : std::nullopt);
    finish_media_request(request, std::move(answer));
}

void finish_not_found(WebKitURISchemeRequest* request, const char* uri) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& source = *static_cast<const PageSource*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string_view prefix = std::string_view(kPageOrigin);
    std::string_view address(uri);
    if (!address.starts_with(prefix) || (address.size() > prefix.size() && address[prefix.size()] != '/')) {
        finish_not_found(request, uri);
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path ? raw_path : "";
    if (path == kByteRoadPath && source.byte_road) {
        source.byte_road(request);
        return;
    }
    if (path.starts_with(chapter_media::kPathPrefix)) {
        serve_media(source.media, request, path);
        return;
    }
    std::optional<std::string> body = load_asset(source.assets, path);
    if (!body) {
        finish_not_found(request, uri);
        return;
    }
    // The lookup above already used the path as requested. The rename only makes the root count as
    // HTML below, so that it carries the policy too.
    if (path.empty() || path == "/") path = "/index.html";

    // The GBytes borrow the string's buffer instead of copying it. The string is deleted with the
    // last reference to them, which may be the stream's, after this function has returned.
    auto* owned = new std::string(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string mime(mime_type_for(path));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (path.ends_with(".html")) {
        soup_message_headers_append(headers, "Content-Security-Policy", source.policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets, const std::string& policy,
                          ByteRoadHandler byte_road, MediaRoute media) {
    auto* source = new PageSource{assets, policy, std::move(byte_road), std::move(media)};
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve, source,
                                           [](gpointer p) { delete static_cast<PageSource*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace sorumika::shell
