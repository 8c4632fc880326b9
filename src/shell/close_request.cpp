/*
 * Turns a window's delete-event into an asynchronous question to the page. on_delete starts the
 * script and holds the window open; on_page_answer runs later from the main loop and destroys the
 * window unless the answer was true. Both work on one CloseRequest stored on the window, whose
 * flag tells whether an answer is still awaited.
 */
#include "shell/close_request.h"

#include <string>

namespace sorumika::shell {
namespace {

constexpr const char* kRequestKey = "sorumika-close-request";

struct CloseRequest {
    GtkWindow* window;
    WebKitWebView* view;
    bool asking = false;  // the page has not answered yet
};

// The answer may come after the window is gone: it reaches the window through a weak reference.
void on_page_answer(GObject* source, GAsyncResult* result, gpointer data) {
    // This callback owns the weak reference, and has to clear it before deleting it because
    // GObject keeps its address.
    auto* weak = static_cast<GWeakRef*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool page_asks = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    GObject* window = static_cast<GObject*>(g_weak_ref_get(weak));
    g_weak_ref_clear(weak);
    delete weak;
    if (!window) return;
    auto* request = static_cast<CloseRequest*>(g_object_get_data(window, kRequestKey));
    if (request && request->asking) {
        request->asking = false;
        // Destroying emits no delete-event, so the page is not asked again.
        if (!page_asks) gtk_widget_destroy(GTK_WIDGET(window));
    }
    g_object_unref(window);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* request = static_cast<CloseRequest*>(data);
    if (request->asking) {
        request->asking = false;
        return FALSE;  // the page did not answer the first request: close
    }
    request->asking = true;
    // The typeof test turns a missing function into false instead of an exception, and "=== true"
    // makes a promise or other truthy value count as no.
    const std::string script = std::string("typeof globalThis.") + kPageCloseRequest +
                               " === 'function' && globalThis." + kPageCloseRequest + "() === true";
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, request->window);
    webkit_web_view_evaluate_javascript(request->view, script.c_str(), -1, nullptr, nullptr, nullptr, on_page_answer,
                                        weak);
    return TRUE;
}

}  // namespace

void ask_page_before_closing(GtkWindow* window, WebKitWebView* view) {
    auto* request = new CloseRequest{window, view};
    // The window owns the request and frees it.
    g_object_set_data_full(G_OBJECT(window), kRequestKey, request,
                           [](gpointer p) { delete static_cast<CloseRequest*>(p); });
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), request);
}

}  // namespace sorumika::shell
