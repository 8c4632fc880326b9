#pragma once
// The desktop shell as start-up sees it: the fixed application context, a builder with the
// program's registrations (dialogs, setup hook, IPC handler), and the application that
// creates the window "main", runs the setup hook and then the GTK event loop.
// This header carries no GTK types, so the library's start-up code stays free of them.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"
#include "shell/assets.h"
#include "shell/dialogs.h"
#include "shell/ipc_call.h"
#include "shell/menu.h"
#include "shell/scheme.h"
#include "shell/window_icon.h"

namespace sorumika::shell {

class Window;

// Fixed when the program is built; read-only once made.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string window_label;
    std::string window_title;
    int window_width = 0;
    int window_height = 0;
    std::string start_page;
    std::string content_security_policy;  // with the script hashes after 'self'
    std::span<const EmbeddedAsset> assets;
    WindowIcon icon;
};

// Assembles the context from the embedded page. Throws std::runtime_error when the page is
// unusable (no decodable index.html).
AppContext make_app_context(std::span<const EmbeddedAsset> assets, std::span<const std::string_view> script_hashes,
                            WindowIcon icon = window_icon());

struct ShellBuilder {
    std::unique_ptr<Dialogs> dialogs;  // null: the native GTK dialogs
    // Runs once, on the main thread, after the window exists and before any IPC request is
    // handled. A failure ends the program.
    std::function<Result<void>(Window&)> setup;
    IpcHandler ipc;
    StreamsBytes streams_bytes;  // commands that take their bytes as they arrive
    MediaRoute media;            // the chapter files the page plays from its own origin
    bool automation = false;     // WebKitWebDriver may drive the window (test host only)
    // One running copy per user: a second start brings the first window forward and ends.
    // Off only for test copies that each have a configuration folder of their own.
    bool single_instance = true;
};

class App {
  public:
    // Initializes GTK. nullptr, with `error` set, when that fails (no display).
    static std::unique_ptr<App> build(ShellBuilder builder, AppContext context, std::string& error);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Dialogs& dialogs();
    // Creates the window "main" (it loads the start page), runs the setup hook, shows the
    // window and runs the loop until the window is gone. Returns the exit status; a failed
    // setup hook is reported on standard error. When another copy already runs, asks it to
    // bring its window forward and returns 0 at once.
    int run();

  private:
    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// What the live window shows, for tests of the real window. Main thread only; nullopt when
// no window exists.
struct WindowFacts {
    std::string title;
    int width = 0;  // the window's own area
    int height = 0;
    int page_width = 0;  // the page's area
    int page_height = 0;
    std::vector<ShownSubmenu> menu;
    int icon_width = 0;  // 0 when the window has no icon
    int icon_height = 0;
};
std::optional<WindowFacts> main_window_facts();

// Closes the live window as its close button does (the page is asked first). Main thread only.
void close_main_window();

}  // namespace sorumika::shell
