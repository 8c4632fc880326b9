#pragma once
// Closing the window (its close button, the menu's close and quit items, their shortcuts) asks
// the page first, so that unsaved work is not lost without a question. The page answers at
// once whether it will ask the user; when it does, it closes the window itself once the user
// has chosen (window.close(), which the view's "close" signal carries out).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace sorumika::shell {

// The function the page defines: true when it asks the user and closes the window itself.
inline constexpr const char* kPageCloseRequest = "__sorumikaCloseRequest";

// Connects the window's delete-event. A page that does not answer true (not loaded, no such
// function, an error) lets the window close; so does a second request while the page has not
// yet answered the first (a page that hangs never keeps the window open).
void ask_page_before_closing(GtkWindow* window, WebKitWebView* view);

}  // namespace sorumika::shell
