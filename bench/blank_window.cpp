// The start-up baseline: the least a WebKitGTK program does to show a page. One window of the
// program's size with a web view that loads an empty document; when the document has loaded,
// a script in it reports the page's clock and the program prints
//   loaded {"at":EPOCH_MS}
// on standard output, as the test host's --report-status does for the real page.
// Built and run by bench/boot.mjs.
#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kReport = R"JS(document.addEventListener('DOMContentLoaded', () =>
  window.webkit.messageHandlers.loaded.postMessage(
    JSON.stringify({ at: performance.timeOrigin + performance.now() }))); )JS";

void on_loaded(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("loaded %s\n", text);
    std::fflush(stdout);
    g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::loaded", G_CALLBACK(on_loaded), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "loaded");
    WebKitUserScript* script = webkit_user_script_new(kReport, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
