#pragma once
// Start-up of the desktop program: the shell, the application state, the command table, and
// the wiring of the table into the window's IPC channel.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app_state.h"
#include "command_table.h"
#include "peers.h"
#include "shell/dialogs.h"

namespace sorumika {

// Commands that only test equipment offers, tried before the table. Returns true when it
// took the request (and then answers it itself); false leaves the request untouched.
using ExtraCommands = std::function<bool(CommandEnv&, IpcRequest&)>;

// What the shipping program always uses by default; only the test host changes it.
struct DesktopOptions {
    std::optional<std::filesystem::path> config_dir;  // default: the per-user configuration folder
    Peers peers;
    bool automation = false;                  // WebKitWebDriver may drive the window
    std::unique_ptr<shell::Dialogs> dialogs;  // default: the native dialogs
    ExtraCommands extra_commands;
};

// The desktop's own keyring (the Secret Service) and browser opener (xdg-open).
Platform desktop_platform();

// Starts the program as shipped. Never returns: the process ends when the window's loop
// ends, or with a start-up failure reported on standard error.
[[noreturn]] void run();

// The same start-up with the test host's overrides.
[[noreturn]] void run_desktop(DesktopOptions options);

}  // namespace sorumika
