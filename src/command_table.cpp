#include "command_table.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account.h"
#include "app_info.h"
#include "chapter_media.h"
#include "chapters.h"
#include "command_row.h"
#include "costs.h"
#include "files.h"
#include "input_limits.h"
#include "json_read.h"
#include "list_file.h"
#include "local.h"
#include "misreads.h"
#include "openai.h"
#include "relay.h"
#include "release.h"
#include "settings_commands.h"
#include "settings_json.h"
#include "text_units.h"
#include "token_commands.h"
#include "userdict.h"

namespace sorumika {
namespace {

// Where a command runs: on the main thread inside the call, or as a task of the runtime's kind
// for its work (so a command that waits on a peer or on the user never holds up another kind);
// blocking: on the blocking pool; in_order: on the blocking pool, one at a time in call order;
// chapters: the same on a line of its own, so a list save never waits behind a chapter read of
// a GB, nor a chapter behind a list.
enum class Mode { sync, async, network, dialog, blocking, in_order, chapters };

struct Command {
    const char* name;
    Mode mode;
    command_row::Bound<CommandEnv> bound;
    // The answer when the runtime has no room for one more task of the kind.
    CommandResult (*busy)() = nullptr;
    // Starts while its byte argument is still arriving and takes it piece by piece.
    bool streams_bytes = false;

    Command when_full(CommandResult (*answer)()) && {
        busy = answer;
        return std::move(*this);
    }
    Command bytes_as_they_come() && {
        streams_bytes = true;
        return std::move(*this);
    }
};

// A row: the body, the name, where it runs and its page arguments, typed and in reading order.
template <auto Body, class... T>
Command row(const char* name, Mode mode, command_row::Arg<T>... args) {
    return Command{name, mode, command_row::bind<Body, CommandEnv>(name, args...)};
}

CommandResult too_many_network_requests() {
    return CommandResult::error_value(relay::error_json(relay::err(
        "bad_request", "too many network requests at once (at most " + std::to_string(kMaxNetworkTasks) + ")")));
}

CommandResult too_many_dialogs() {
    return CommandResult::error("ほかのダイアログを閉じてから、もう一度試してください");
}

// ---- the three commands whose bodies belong to the table itself ----

Result<std::string> app_version() {
    return std::string(app_info::kVersion);
}

Result<bool> open_page(AppState& state, const std::string& page) {
    static const std::pair<const char*, const char*> kPages[] = {
        {"voicevox", "https://voicevox.hiroshiba.jp/"},
        {"download", "https://sorumika.app/download"},
    };
    for (const auto& [key, url] : kPages)
        if (page == key) return state.opener->open(url).ok();
    return fail("unknown page");
}

Result<std::optional<std::string>> pick_folder(shell::Dialogs& dialogs) {
    const shell::DialogChoice choice = dialogs.pick_folder();
    if (choice.cancelled) return std::nullopt;
    if (!choice.path) return fail("このフォルダは使えません");
    if (auto found = check_dicdir(*choice.path); !found) return fail(found.error());
    return text::utf8_lossy(*choice.path);
}

// ---- bodies that only adapt a module's function to its row ----

template <std::filesystem::path AppState::*Path, const auto& Format>
Result<ordered_json> list_get(AppState& state) {
    return list_file::get_command(state.*Path, Format);
}

template <std::filesystem::path AppState::*Path, const auto& Format, class Record>
Result<ordered_json> list_set(AppState& state, const std::vector<Record>& list) {
    return list_file::set_command(state.*Path, Format, list, state.list_refusals);
}

Result<std::optional<ordered_json>> file_open_document(CommandEnv& env) {
    return files::file_open_document(env.state, env.dialogs);
}

Result<std::optional<ordered_json>> chapters_open_folder(CommandEnv& env) {
    return chapters::chapters_open_folder(env.state, env.dialogs);
}

Result<std::optional<std::string>> chapters_new_folder(CommandEnv& env, const std::string& folder) {
    return chapters::chapters_new_folder(env.state, env.dialogs, folder);
}

// ---- the table: every command the page can call ----

const std::vector<Command>& commands() {
    using command_row::arg;
    using command_row::record;
    static const std::vector<Command> table = {
        row<&app_version>("app_version", Mode::sync),
        row<&token_set>("token_set", Mode::sync, arg<std::string>("token")),
        row<&token_clear>("token_clear", Mode::sync),
        // The first keyring read of a run opens an encrypted session (milliseconds; up to the
        // keyring's time-out when it is slow to answer), so the status reads never hold up the
        // window: the page asks them at start, beside its other reads.
        row<&token_status>("token_status", Mode::blocking),
        row<&ai_key_set>("ai_key_set", Mode::sync, arg<std::string>("key")),
        row<&ai_key_clear>("ai_key_clear", Mode::sync),
        row<&ai_key_status>("ai_key_status", Mode::blocking),
        row<&open_page>("open_page", Mode::sync, arg<std::string>("page")),
        row<&settings_get>("settings_get", Mode::sync),
        row<&settings_set>("settings_set", Mode::sync, record<&settings_from_value>("settings")),
        row<&list_get<&AppState::userdict_path, userdict::format>>("userdict_get", Mode::in_order),
        row<&list_set<&AppState::userdict_path, userdict::format, userdict::WordDict>>(
            "userdict_set", Mode::in_order, record<&userdict::read_dicts>("dicts")),
        row<&list_get<&AppState::misreads_path, misreads::format>>("misreads_get", Mode::in_order),
        row<&list_set<&AppState::misreads_path, misreads::format, misreads::Misread>>(
            "misreads_set", Mode::in_order, record<&misreads::read_records>("records")),
        row<&list_get<&AppState::costs_path, costs::format>>("costs_get", Mode::in_order),
        row<&list_set<&AppState::costs_path, costs::format, costs::CostRecord>>(
            "costs_set", Mode::in_order, record<&costs::read_records>("records")),
        row<&local_check>("local_check", Mode::sync),
        row<&analyze_local>("analyze_local", Mode::blocking, arg<std::string>("text")),
        row<&pick_folder>("pick_folder", Mode::dialog).when_full(too_many_dialogs),
        row<&files::file_open_text>("file_open_text", Mode::dialog).when_full(too_many_dialogs),
        // the open button: a project comes in parts, pulled by the page as it reads them
        row<&file_open_document>("file_open_document", Mode::dialog).when_full(too_many_dialogs),
        row<&files::file_read_part>("file_read_part", Mode::blocking, arg<std::string>("id"),
                                    record<&files::read_offset>("at")),
        row<&files::file_save_text>("file_save_text", Mode::dialog, arg<std::string>("suggestedName"),
                                    arg<std::string>("text"))
            .when_full(too_many_dialogs),
        // the save dialog is asked while the bytes cross; they are written as they arrive
        row<&files::file_save_bytes>("file_save_bytes", Mode::dialog, arg<std::string>("suggestedName"),
                                     record<&ByteArg::read>("bodyBase64"))
            .when_full(too_many_dialogs)
            .bytes_as_they_come(),
        row<&files::file_save_many>("file_save_many", Mode::dialog, arg<std::string>("folder"),
                                    record<&files::read_named_bytes_list>("files"))
            .when_full(too_many_dialogs),
        row<&relay::http_request>("http_request", Mode::network, record<&relay::read_request>("req"))
            .when_full(too_many_network_requests),
        row<&openai::ai_request>("ai_request", Mode::network, record<&openai::read_request>("req"))
            .when_full(too_many_network_requests),
        row<&account::account_request_code>("account_request_code", Mode::network, arg<std::string>("email"))
            .when_full(too_many_network_requests),
        row<&account::account_login>("account_login", Mode::network, arg<std::string>("email"),
                                     arg<std::string>("code"), arg<std::string>("device"))
            .when_full(too_many_network_requests),
        row<&account::billing_open>("billing_open", Mode::network, arg<std::optional<std::string>>("item"))
            .when_full(too_many_network_requests),
        // The update check is silent: with no room it simply finds nothing.
        row<&release::latest_release>("latest_release", Mode::network).when_full([] { return CommandResult::null(); }),
        // the chapter folder of this run; its file work off the main thread, one at a time in call order
        row<&chapters_open_folder>("chapters_open_folder", Mode::dialog).when_full(too_many_dialogs),
        row<&chapters_new_folder>("chapters_new_folder", Mode::dialog, arg<std::string>("folder"))
            .when_full(too_many_dialogs),
        row<&chapters::chapters_write>("chapters_write", Mode::chapters, arg<std::string>("name"),
                                       record<&ByteArg::read>("bodyBase64")),
        row<&chapters::chapters_read>("chapters_read", Mode::chapters, arg<std::string>("name")),
        row<&chapters::chapters_concat>("chapters_concat", Mode::chapters, arg<std::vector<std::string>>("names")),
        row<&chapter_media::chapters_listen>("chapters_listen", Mode::chapters, arg<std::string>("name")),
    };
    return table;
}

const Command* find(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

// Runs one request to its end and sends its one answer. A failure inside the command becomes
// its error answer.
void run(const Command& c, CommandEnv& env, IpcRequest& request) {
    CommandResult result;
    try {
        result = c.bound.call(env, request.args);
    } catch (const std::exception& e) {
        result = CommandResult::error("command " + std::string(c.name) + " failed: " + e.what());
    } catch (...) {
        result = CommandResult::error("command " + std::string(c.name) + " failed");
    }
    // Where the road carries bytes, they go raw whatever their size: measured in the window, a
    // raw answer costs no more than its JSON text even for a few bytes (bench/ipc_bytes.md).
    if (result.ok && result.bytes && request.reply_bytes)
        request.reply_bytes(std::move(result.json), std::move(result.bytes));
    else
        request.reply(result.ok, result.text());
}

// The shell's own text for a name the table does not have.
std::string not_found_text(const std::string& command) {
    return "command " + input_limits::quoted(command) + " not found";
}

}  // namespace

void command_table(CommandEnv& env, IpcRequest request) {
    const Command* command = find(request.command);
    if (!command) {
        request.reply(false, CommandResult::error(not_found_text(request.command)).json);
        return;
    }
    if (command->mode == Mode::sync) {
        run(*command, env, request);
        return;
    }
    // The request stays here until the runtime takes the task, so a refused one is still answered.
    auto shared = std::make_shared<IpcRequest>(std::move(request));
    auto task = [command, env, shared]() mutable { run(*command, env, *shared); };
    bool taken = true;
    switch (command->mode) {
        case Mode::network:
            taken = env.runtime.spawn_network(std::move(task));
            break;
        case Mode::dialog:
            taken = env.runtime.spawn_dialog(std::move(task));
            break;
        case Mode::blocking:
            env.runtime.spawn_blocking(std::move(task));
            break;
        case Mode::in_order:
            // A long list is read, checked and written without holding up the window.
            env.runtime.spawn_in_order(Runtime::Line::lists, std::move(task));
            break;
        case Mode::chapters:
            env.runtime.spawn_in_order(Runtime::Line::chapters, std::move(task));
            break;
        default:
            env.runtime.spawn(std::move(task));
            break;
    }
    if (!taken) {
        const CommandResult refused = command->busy();
        shared->reply(refused.ok, refused.json);
    }
}

bool streams_bytes(const std::string& command) {
    const Command* found = find(command);
    return found && found->streams_bytes;
}

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const Command& c : commands()) names.emplace_back(c.name);
    return names;
}

}  // namespace sorumika
