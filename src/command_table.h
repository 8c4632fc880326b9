#pragma once
// The native side's one entry point for the page: a fixed table of named commands.
// The shell (window IPC or the headless test host) hands every request here.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app_state.h"
#include "runtime.h"
#include "shell/dialogs.h"
#include "strict_json.h"

namespace sorumika {

// Exactly one call per request: ok=true with the answer as JSON text, or ok=false with
// the error value (a JSON string or a RelayError object) as JSON text.
using ReplyFn = std::function<void(bool ok, std::string json)>;

// A value answer of raw bytes, where the road carries them (shares the one answer with `reply`):
// the bytes alone (`record` empty), or a record's JSON text holding kBytesPlace and its bytes.
using BytesReplyFn = std::function<void(std::string record, std::shared_ptr<const std::string> bytes)>;

struct IpcRequest {
    std::string command;
    strict_json::Node args;  // always an object
    ReplyFn reply;
    BytesReplyFn reply_bytes = nullptr;  // empty: every answer goes to `reply` as a JSON text
};

// Everything a command may take besides its page arguments: `state` and `app`.
struct CommandEnv {
    AppState& state;
    shell::Dialogs& dialogs;
    Runtime& runtime;
};

// The parts a command body may take one of (its first parameter says which).
inline auto env_parts(CommandEnv& env) {
    return std::tie(env.state, env.dialogs, env.runtime);
}

// Runs one request and answers it exactly once; a name the table does not have is answered
// with the shell's not-found text.
void command_table(CommandEnv& env, IpcRequest request);

// True for a command that may start while its one byte argument is still arriving (the byte
// road then hands it the bytes piece by piece).
bool streams_bytes(const std::string& command);

// The names of the table's commands, in table order (the page's bridge is checked against them).
std::vector<std::string> command_names();

}  // namespace sorumika
