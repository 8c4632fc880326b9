#pragma once
// Serves the embedded page under the custom scheme sorumika://app/…, registered secure and
// CORS-enabled. HTML answers carry the content-security policy.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "chapter_media.h"
#include "shell/assets.h"

namespace sorumika::shell {

inline constexpr const char* kPageScheme = "sorumika";
inline constexpr const char* kPageOrigin = "sorumika://app";

// The policy sent with every HTML answer: the page loads only its own files, images from
// object and data URLs, audio from object URLs and its own origin (the chapter files it plays),
// and may connect to its own origin only (the byte road of the IPC channel) and to nothing else. The scripts' hashes
// follow 'self'.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// The address of the IPC channel's byte road under the page origin.
inline constexpr const char* kByteRoadPath = "/ipc";

// Takes a request for kByteRoadPath; it must finish it exactly once (or leave it when the
// window is gone).
using ByteRoadHandler = std::function<void(WebKitURISchemeRequest*)>;

// Answers a request under chapter_media::kPathPrefix from its method, path and Range header.
// Runs on the main thread; the file's bytes are read later, off it.
using MediaRoute = std::function<chapter_media::Served(std::string_view method, std::string_view path,
                                                       std::optional<std::string_view> range)>;

// Registers the scheme on `context`. `assets` must outlive the context.
void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets, const std::string& policy,
                          ByteRoadHandler byte_road, MediaRoute media = {});

}  // namespace sorumika::shell
