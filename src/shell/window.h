#pragma once
// The window "main": a menu bar above the web view that shows the page.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window_icon.h"

namespace sorumika::shell {

struct WindowConfig {
    std::string label;  // "main"
    std::string title;
    int width = 0;  // of the page's area, in logical pixels
    int height = 0;
    std::string start_page;  // a path under the page origin, e.g. "index.html"
    WindowIcon icon;         // none when empty
};

class Window {
  public:
    // Builds the window around `view` (takes its floating reference). Not shown yet.
    Window(const WindowConfig& config, WebKitWebView* view);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    GtkAccelGroup* accelerators() const { return accelerators_; }
    const WindowConfig& config() const { return config_; }
    GtkWidget* menu_bar() const { return menu_bar_; }

    // Puts `bar` above the page in place of the menu bar shown before (if any).
    void replace_menu_bar(GtkWidget* bar);
    // Sizes the window so that the page's area has the configured size, then shows it.
    void show();

  private:
    WindowConfig config_;
    GtkWindow* window_;
    GtkWidget* box_;
    WebKitWebView* view_;
    GtkAccelGroup* accelerators_;
    GtkWidget* menu_bar_ = nullptr;
};

}  // namespace sorumika::shell
