/*
 * Finds a page file by exact path in a table of Brotli streams and decodes it into a new string; a
 * separate lookup gives the content type by extension.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

namespace sorumika::shell {

std::optional<std::string> load_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path) {
    if (request_path.empty() || request_path == "/") request_path = "/index.html";
    for (const EmbeddedAsset& asset : assets) {
        if (asset.path != request_path) continue;
        std::string bytes(asset.decoded_size, '\0');
        // Goes in as the room in the buffer and comes out as the bytes written. A stream too long
        // for the buffer fails to decode; a shorter one is caught by the size comparison.
        size_t decoded = bytes.size();
        BrotliDecoderResult result =
            BrotliDecoderDecompress(asset.stored_size, asset.data, &decoded, reinterpret_cast<uint8_t*>(bytes.data()));
        if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.decoded_size) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

// Case counts, and "/" is not mapped to "/index.html" here, so it gives the fallback type.
std::string_view mime_type_for(std::string_view path) {
    auto ends_with = [&](std::string_view ext) { return path.ends_with(ext); };
    if (ends_with(".html")) return "text/html; charset=utf-8";
    if (ends_with(".js") || ends_with(".mjs")) return "text/javascript; charset=utf-8";
    if (ends_with(".css")) return "text/css; charset=utf-8";
    if (ends_with(".json")) return "application/json";
    if (ends_with(".svg")) return "image/svg+xml";
    if (ends_with(".png")) return "image/png";
    if (ends_with(".woff2")) return "font/woff2";
    return "application/octet-stream";
}

}  // namespace sorumika::shell
