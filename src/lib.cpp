#include "lib.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "atomic_file.h"
#include "runtime.h"
#include "shell/config_dir.h"
#include "shell/desktop.h"
#include "shell/keyring.h"
#include "shell/menu.h"
#include "shell/opener.h"

namespace sorumika {
namespace {

// Ends the process at once. Async commands still running are abandoned, not waited for; a
// file one of them is still writing is removed, so no half-written file stays behind.
[[noreturn]] void end_process(int status) {
    remove_unfinished_files();
    std::fflush(nullptr);
    std::_Exit(status);
}

[[noreturn]] void fatal(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    end_process(101);
}

// The context is built on a thread of its own with a large stack, as the shell expects.
shell::AppContext build_context() {
    struct Job {
        std::optional<shell::AppContext> context;
        std::string error;
    } job;
    constexpr size_t kStackBytes = 8u * 1024 * 1024;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int failed = pthread_attr_setstacksize(&attributes, kStackBytes);
    pthread_t thread;
    if (!failed) {
        failed = pthread_create(
            &thread, &attributes,
            [](void* data) -> void* {
                auto& job = *static_cast<Job*>(data);
                try {
                    job.context = shell::make_app_context(shell::page_assets(), shell::page_script_hashes());
                } catch (const std::exception& e) {
                    job.error = e.what();
                }
                return nullptr;
            },
            &job);
    }
    pthread_attr_destroy(&attributes);
    if (failed) fatal("unable to create thread with 8MiB stack: " + os_error_text(failed));
    pthread_join(thread, nullptr);
    if (!job.context) fatal("the generated application context failed during creation: " + job.error);
    return std::move(*job.context);
}

// The application menu: standard items only, in the words of a GNOME desktop. Services, hiding
// the program or the others and showing them all have no meaning on Linux, so they are left out.
std::vector<shell::Submenu> app_menu() {
    using K = shell::StandardItem;
    const shell::MenuItem separator{K::Separator, ""};
    return {
        {"SoruMika", {{K::About, "SoruMika について"}, separator, {K::Quit, "SoruMika を終了"}}},
        {"ファイル", {{K::CloseWindow, "ウインドウを閉じる"}}},
        {"編集",
         {{K::Undo, "取り消す"},
          {K::Redo, "やり直す"},
          separator,
          {K::Cut, "カット"},
          {K::Copy, "コピー"},
          {K::Paste, "ペースト"},
          {K::SelectAll, "すべてを選択"}}},
        {"表示", {{K::Fullscreen, "フルスクリーンにする"}}},
        {"ウインドウ", {{K::Minimize, "最小化"}, {K::Zoom, "最大化"}}},
    };
}

// Everything the commands share, alive until the process ends.
struct Running {
    DesktopOptions options;
    Runtime runtime;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CommandEnv> env;
    std::unique_ptr<shell::App> app;
};

Result<void> setup(Running& running, shell::Window& window) {
    shell::set_app_menu(window, app_menu());
    try {
        running.state = make_app_state(running.options.config_dir.value_or(shell::config_dir()), running.options.peers,
                                       desktop_platform());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    running.env = std::make_unique<CommandEnv>(CommandEnv{*running.state, running.app->dialogs(), running.runtime});
    return done();
}

void dispatch(Running& running, shell::IpcCall call) {
    IpcRequest request{std::move(call.command), std::move(call.args), std::move(call.reply),
                       std::move(call.reply_bytes)};
    if (running.options.extra_commands && running.options.extra_commands(*running.env, request)) return;
    command_table(*running.env, std::move(request));
}

}  // namespace

Platform desktop_platform() {
    return {shell::secret_service_keychain(), shell::xdg_opener()};
}

void run_desktop(DesktopOptions options) {
    // Never destroyed: tasks still running when the window closes must not be waited for.
    auto* running = new Running;
    running->options = std::move(options);

    // The keyring's encrypted session is negotiated while the window and its page are made,
    // so the page's first secret read at start does not wait for it.
    running->runtime.spawn_blocking(shell::open_keyring_session);

    shell::ShellBuilder builder;
    builder.dialogs = std::move(running->options.dialogs);
    builder.setup = [running](shell::Window& window) { return setup(*running, window); };
    builder.ipc = [running](shell::IpcCall call) { dispatch(*running, std::move(call)); };
    builder.streams_bytes = [](const std::string& command) { return streams_bytes(command); };
    builder.media = [running](std::string_view method, std::string_view path, std::optional<std::string_view> range) {
        // Before the setup step there is no chapter folder and so nothing to play.
        if (!running->state) return chapter_media::Served{};
        return chapter_media::serve(*running->state, method, path, range);
    };
    builder.automation = running->options.automation;
    // Copies with a configuration folder of their own (test copies) may run side by side.
    builder.single_instance = !running->options.config_dir;

    shell::AppContext context = build_context();
    std::string error;
    running->app = shell::App::build(std::move(builder), std::move(context), error);
    if (!running->app) fatal("error while running the SoruMika desktop app: " + error);
    end_process(running->app->run());
}

void run() {
    run_desktop(DesktopOptions{});
}

}  // namespace sorumika
