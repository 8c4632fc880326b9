#include "status_report.h"

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace sorumika::testhost {
namespace {

constexpr const char* kChannel = "statusWritten";

// Runs in the page before its own script; the observer is in place long before the boot
// writes the status line, which needs several native round trips.
constexpr const char* kWatch = R"JS((() => {
  const report = (status, late) => {
    const at = performance.timeOrigin + performance.now();
    const navigation = performance.getEntriesByType('navigation')[0];
    const loaded = navigation ? performance.timeOrigin + navigation.domContentLoadedEventStart : null;
    window.webkit.messageHandlers.statusWritten.postMessage(
      JSON.stringify({ at, loaded, late, text: status.textContent }));
  };
  const watch = () => {
    const status = document.getElementById('status');
    if (!status) return;
    if (status.textContent !== '') return report(status, true);
    const observer = new MutationObserver(() => {
      if (status.textContent === '') return;
      observer.disconnect();
      report(status, false);
    });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
})();)JS";

void on_status_written(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    static bool printed = false;  // the first boot of the run only
    if (printed) return;
    printed = true;
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("status-written %s\n", text);
    std::fflush(stdout);
    g_free(text);
}

WebKitWebView* find_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) found = find_view(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// The first turn of the event loop: the window and its view exist and the start page has been
// asked for, but the web process has not made the document yet.
gboolean add_watch(gpointer) {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* view = nullptr;
    for (GList* window = windows; window && !view; window = window->next) view = find_view(GTK_WIDGET(window->data));
    g_list_free(windows);
    if (!view) {
        std::fprintf(stderr, "--report-status: no web view found\n");
        return G_SOURCE_REMOVE;
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::statusWritten", G_CALLBACK(on_status_written), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, kChannel);
    WebKitUserScript* script = webkit_user_script_new(kWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    return G_SOURCE_REMOVE;
}

}  // namespace

void report_status_written() {
    g_idle_add_full(G_PRIORITY_HIGH, add_watch, nullptr, nullptr);
}

}  // namespace sorumika::testhost
