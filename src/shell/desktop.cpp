/*
 * Assembles the desktop application and runs it until its window is gone. make_app_context gathers
 * the fixed values, App::build initializes GTK and moves the builder's parts into Impl, and
 * App::run wires the IPC channel, the page view and the window together before blocking in
 * gtk_main. While run holds its window, live_window points at it, and close_main_window and
 * main_window_facts work through that pointer.
 */
#include "shell/desktop.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_info.h"
#include "shell/close_request.h"
#include "shell/gtk_dialogs.h"
#include "shell/ipc.h"
#include "shell/scheme.h"
#include "shell/webview.h"
#include "shell/window.h"

namespace sorumika::shell {

AppContext make_app_context(std::span<const EmbeddedAsset> assets, std::span<const std::string_view> script_hashes,
                            WindowIcon icon) {
    AppContext context;
    context.product_name = app_info::kProductName;
    context.version = app_info::kVersion;
    context.identifier = app_info::kIdentifier;
    context.window_label = "main";
    context.window_title = "SoruMika";
    context.window_width = 1200;
    context.window_height = 800;
    context.start_page = "index.html";
    context.assets = assets;
    context.icon = icon;
    // Assets are looked up with a leading slash, here "/index.html". An unusable page stops
    // start-up at this point, before App::build can be given a context.
    if (!load_asset(assets, "/" + context.start_page)) {
        throw std::runtime_error("the embedded page has no usable " + context.start_page);
    }
    context.content_security_policy = content_security_policy(script_hashes);
    return context;
}

namespace {
// Points at a local of App::run, so both of its returns after the window exists clear this before
// the Window is destroyed.
Window* live_window = nullptr;  // main thread only
}

struct App::Impl {
    AppContext context;
    std::unique_ptr<Dialogs> dialogs;
    // Does not own: it aliases the object held by dialogs, so that run can set the parent window,
    // which is not known until then.
    GtkDialogs* gtk_dialogs = nullptr;  // set when the GTK dialogs are in use
    std::function<Result<void>(Window&)> setup;
    IpcHandler ipc;
    StreamsBytes streams_bytes;
    MediaRoute media;
    bool automation = false;
    bool single_instance = true;
};

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::~App() = default;

std::unique_ptr<App> App::build(ShellBuilder builder, AppContext context, std::string& error) {
    // Unlike gtk_init, this reports a missing display to the caller instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = gdk_get_display_arg_name();
        if (!display) display = g_getenv("DISPLAY");
        // With DISPLAY=:5 and no name from GDK, the message ends in ":5"; an empty name is
        // reported as not set.
        error = std::string("cannot open display: ") + (display && *display ? display : "DISPLAY is not set");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->context = std::move(context);
    if (builder.dialogs) {
        impl->dialogs = std::move(builder.dialogs);
    } else {
        auto gtk = std::make_unique<GtkDialogs>();
        // Taken before the move; the pointer stays valid because moving a unique_ptr leaves the
        // object where it is.
        impl->gtk_dialogs = gtk.get();
        impl->dialogs = std::move(gtk);
    }
    impl->setup = std::move(builder.setup);
    impl->ipc = std::move(builder.ipc);
    impl->streams_bytes = std::move(builder.streams_bytes);
    impl->media = std::move(builder.media);
    impl->automation = builder.automation;
    impl->single_instance = builder.single_instance;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<App>(new App(std::move(impl)));
}

Dialogs& App::dialogs() {
    return *impl_->dialogs;
}

namespace {

// Destroys the window directly, without a delete-event, so a page that closes itself is not asked
// once more.
void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

// The copy that runs first owns the identifier's name on the session bus. A later start finds
// it there, asks it to activate (it brings its window forward) and ends. Without a session bus
// every copy runs on its own.
class Uniqueness {
  public:
    explicit Uniqueness(const std::string& identifier)
        : app_(g_application_new(identifier.c_str(), static_cast<GApplicationFlags>(0))) {
        GError* error = nullptr;
        // When registration fails, remote_ stays false and this copy starts as if it were the
        // first.
        if (!g_application_register(app_, nullptr, &error)) {
            g_error_free(error);
            return;
        }
        remote_ = g_application_get_is_remote(app_);
    }
    ~Uniqueness() { g_object_unref(app_); }
    Uniqueness(const Uniqueness&) = delete;
    Uniqueness& operator=(const Uniqueness&) = delete;

    bool another_runs() const { return remote_; }
    // Sends the activation to the running copy; returns once it has gone out.
    void wake_the_other() { g_application_run(app_, 0, nullptr); }
    void present_on_activation(GtkWindow* window) {
        // Disconnected by itself when the window goes.
        g_signal_connect_object(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer window) {
                                    gtk_window_present(GTK_WINDOW(window));
                                }),
                                window, GConnectFlags{});
    }

  private:
    // An owned reference, dropped in the destructor; a copied object would drop it twice, hence
    // the deleted copy operations.
    GApplication* app_;
    bool remote_ = false;
};

}  // namespace

int App::run() {
    const AppContext& context = impl_->context;
    // Declared at function level so that the registration lasts through gtk_main; ending it
    // earlier would let a second copy start as the first.
    std::optional<Uniqueness> unique;
    if (impl_->single_instance) {
        unique.emplace(context.identifier);
        if (unique->another_runs()) {
            unique->wake_the_other();
            return 0;
        }
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The channel comes before the view because the view's options carry its byte road; attach
    // then makes the view known to it. Being declared before the window, it is also destroyed
    // after it.
    IpcChannel channel(content, kPageOrigin, impl_->ipc, impl_->streams_bytes);

    WebViewOptions view_options;
    view_options.application_name = context.product_name;
    view_options.identifier = context.identifier;
    view_options.assets = context.assets;
    view_options.policy = context.content_security_policy;
    view_options.content_manager = content;
    view_options.automation = impl_->automation;
    view_options.byte_road = channel.byte_road();
    view_options.media = impl_->media;
    WebKitWebView* view = create_page_view(view_options);
    g_object_unref(content);  // the view holds it
    channel.attach(view);

    WindowConfig config{context.window_label,  context.window_title, context.window_width,
                        context.window_height, context.start_page,   context.icon};
    Window window(config, view);
    live_window = &window;
    if (unique) unique->present_on_activation(window.gtk_window());
    if (impl_->gtk_dialogs) impl_->gtk_dialogs->set_parent(window.gtk_window());
    // Whichever path closes the window, its destruction is what ends gtk_main below.
    g_signal_connect(window.gtk_window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window.gtk_window());
    ask_page_before_closing(window.gtk_window(), view);
    // Under automation the driver navigates; loading the page here too would boot it twice.
    if (!impl_->automation) {
        const std::string start = std::string(kPageOrigin) + "/" + context.start_page;
        // This only starts the load. Its requests are served from the main loop, so the setup hook
        // still runs first, provided the hook does not run the loop itself.
        webkit_web_view_load_uri(view, start.c_str());
    }

    if (impl_->setup) {
        if (const Result<void> set_up = impl_->setup(window); !set_up) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                         set_up.error().c_str());
            // The loop has not started and the window has not been shown on this path, so the
            // cleanup that otherwise follows gtk_main is done here.
            live_window = nullptr;
            channel.close();
            return 101;
        }
    }
    window.show();
    gtk_main();
    // The window is gone: whatever is still running answers no one.
    live_window = nullptr;
    channel.close();
    return 0;
}

void close_main_window() {
    // Goes through the delete-event, and so through the question to the page. GTK sends that event
    // from the loop, so the window still exists when this returns.
    if (live_window) gtk_window_close(live_window->gtk_window());
}

std::optional<WindowFacts> main_window_facts() {
    if (!live_window) return std::nullopt;
    WindowFacts facts;
    facts.title = gtk_window_get_title(live_window->gtk_window());
    gtk_window_get_size(live_window->gtk_window(), &facts.width, &facts.height);
    GtkWidget* page = GTK_WIDGET(live_window->view());
    // Allocated sizes come from the last layout pass, so they describe the page only once the
    // window has been laid out.
    facts.page_width = gtk_widget_get_allocated_width(page);
    facts.page_height = gtk_widget_get_allocated_height(page);
    facts.menu = shown_menu(*live_window);
    // The pixbuf is borrowed from the window and must not be released here.
    if (GdkPixbuf* icon = gtk_window_get_icon(live_window->gtk_window())) {
        facts.icon_width = gdk_pixbuf_get_width(icon);
        facts.icon_height = gdk_pixbuf_get_height(icon);
    }
    return facts;
}

}  // namespace sorumika::shell
