#pragma once
// The web view that shows the page: its own web context with persistent website data (local
// storage survives restarts), the page scheme, and, for the test host only, WebDriver control.
#include <span>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/assets.h"
#include "shell/scheme.h"

namespace sorumika::shell {

struct WebViewOptions {
    std::string application_name;
    std::string identifier;  // names the data and cache folders under the XDG ones
    std::span<const EmbeddedAsset> assets;
    std::string policy;
    WebKitUserContentManager* content_manager = nullptr;
    bool automation = false;    // let WebKitWebDriver drive this view
    ByteRoadHandler byte_road;  // the IPC channel's requests under the page origin
    MediaRoute media;           // the chapter files the page plays
};

// A floating reference, to be packed into the window.
WebKitWebView* create_page_view(const WebViewOptions& options);

}  // namespace sorumika::shell
