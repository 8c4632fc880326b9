#pragma once
// Serves the embedded page under the custom scheme sorumika://app/…, registered secure and
// CORS-enabled. HTML answers carry the content-security policy.
#include <span>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/assets.h"

namespace sorumika::shell {

inline constexpr const char* kPageScheme = "sorumika";
inline constexpr const char* kPageOrigin = "sorumika://app";

// The policy sent with every HTML answer: the page loads only its own files, images from
// object and data URLs, audio from object URLs, and may open no connection at all (the IPC
// channel is a script message handler, not a URL). The scripts' hashes follow 'self'.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// Registers the scheme on `context`. `assets` must outlive the context.
void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets,
                          const std::string& policy);

}  // namespace sorumika::shell
