/*
 * Builds the web view and wires the callbacks through which WebKit comes back to this code.
 * create_page_view makes the context, registers the page scheme on it, then creates the view on
 * that context and connects its signals. From then on navigation and new-window decisions go
 * through on_decide_policy. With automation on, a starting session reaches on_automation_started,
 * which offers the existing view for control.
 */
#include "shell/webview.h"

#include <string_view>

#include "shell/scheme.h"

namespace sorumika::shell {
namespace {

// The caller owns the returned reference. With the identifier "demo" and the default XDG folders,
// data goes to ~/.local/share/demo and cache to ~/.cache/demo.
WebKitWebContext* create_context(const WebViewOptions& options) {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), options.identifier.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), options.identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager.
    g_object_unref(data);
    // One page, served from memory, never navigated back and forth: no page or resource cache
    // is worth the memory it holds.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

bool allowed_address(std::string_view uri) {
    const std::string_view origin(kPageOrigin);
    return uri == "about:blank" || (uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/');
}

// The view shows only the application's own page: the IPC channel trusts that page alone.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves the decision to WebKit's default handling, and TRUE says it was settled here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // A new window, such as a link with target="_blank" asks for, is refused whatever its address.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without an address falls through to the refusal.
    if (uri && allowed_address(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Shared by both automation callbacks. The view is a plain pointer that holds no reference.
struct AutomationTarget {
    std::string name;
    WebKitWebView* view;
};

// The session gets the page's own view to drive, and no second one is made.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<AutomationTarget*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* target = static_cast<AutomationTarget*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, target->name.c_str());
    webkit_application_info_set_version(info, WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session borrows the target without a deleter, because the closure on the context's
    // signal already owns it and a second deleter would free it twice.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

}  // namespace

WebKitWebView* create_page_view(const WebViewOptions& options) {
    WebKitWebContext* context = create_context(options);
    register_page_scheme(context, options.assets, options.policy, options.byte_road, options.media);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // The test host shows the page's console and policy reports on its own output.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);

    // Audio made by the page plays without waiting for a gesture.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    // The context, the content manager, the website policies and the automation flag can only be
    // set while the view is constructed, so they are passed here and not through setters
    // afterwards.
    GtkWidget* widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                "user-content-manager", options.content_manager, "website-policies", policies,
                                "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
    g_object_unref(policies);
    g_object_unref(settings);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    if (options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        // Freed by the closure's destroy notify when the signal is disconnected or the context
        // goes away.
        auto* target = new AutomationTarget{options.application_name, view};
        g_signal_connect_data(
            context, "automation-started", G_CALLBACK(on_automation_started), target,
            [](gpointer p, GClosure*) { delete static_cast<AutomationTarget*>(p); }, GConnectFlags{});
    }
    // The context lives exactly as long as the view.
    g_object_set_data_full(G_OBJECT(view), "sorumika-web-context", context, g_object_unref);
    return view;
}

}  // namespace sorumika::shell
