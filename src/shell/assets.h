#pragma once
// The page stored inside the executable: one Brotli stream per file, keyed by absolute path
// ("/index.html"). The table is generated at build time (cmake/embed_assets.mjs).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sorumika::shell {

struct EmbeddedAsset {
    std::string_view path;
    const unsigned char* data;
    std::size_t stored_size;   // Brotli bytes
    std::size_t decoded_size;  // bytes of the file itself
};

// Generated: every page file, and the SHA-256 source expression ('sha256-…') of each script.
std::span<const EmbeddedAsset> page_assets();
std::span<const std::string_view> page_script_hashes();

// The file for a request path ("" and "/" mean "/index.html"), decoded anew on every call.
// nullopt when no such entry exists or its stream does not decode to the recorded size.
std::optional<std::string> load_asset(std::span<const EmbeddedAsset> assets, std::string_view request_path);

// The content type served for a path, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace sorumika::shell
