#include "command_table.h"

#include <any>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "account.h"
#include "app_info.h"
#include "chapters.h"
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
#include "shell/opener.h"
#include "text_units.h"
#include "token_commands.h"
#include "userdict.h"

namespace sorumika {
namespace {

using nlohmann::json;

// ---- argument readers: each turns one page argument into its typed value or throws
// json_read::ReadError with the reader's message ----

std::any text_arg(const json& v) { return json_read::string(v); }

std::any optional_text_arg(const json& v) {
    return v.is_null() ? std::optional<std::string>() : std::optional<std::string>(json_read::string(v));
}

std::any text_list_arg(const json& v) { return json_read::list(v, json_read::string); }

template <auto Reader>
std::any record_arg(const json& v) {
    return Reader(v);
}

std::any settings_arg(const json& v) {
    auto read = settings_from_value(v);
    if (!read) throw json_read::ReadError(read.error());
    return std::move(read).value();
}

struct Arg {
    const char* key;
    std::any (*read)(const json&);
    bool optional = false;  // a missing key reads as null
};

Arg text(const char* key) { return {key, text_arg}; }
Arg optional_text(const char* key) { return {key, optional_text_arg, true}; }
Arg text_list(const char* key) { return {key, text_list_arg}; }
template <auto Reader>
Arg record(const char* key) {
    return {key, record_arg<Reader>};
}

// The values of a request's page arguments, in table order.
class Args {
public:
    explicit Args(std::vector<std::any> values) : values_(std::move(values)) {}
    template <class T>
    const T& at(std::size_t i) const {
        return std::any_cast<const T&>(values_[i]);
    }
    const std::string& text(std::size_t i) const { return at<std::string>(i); }

private:
    std::vector<std::any> values_;
};

// Where a command runs: on the main thread inside the call, or as a task of the runtime's kind
// for its work (so a command that waits on a peer or on the user never holds up another kind);
// blocking: on the blocking pool; in_order: on the blocking pool, one at a time in call order.
enum class Mode { sync, async, network, dialog, blocking, in_order };

struct Command {
    const char* name;
    Mode mode;
    std::vector<Arg> args;
    CommandResult (*body)(CommandEnv& env, const Args& args);
    // The answer when the runtime has no room for one more task of the kind.
    CommandResult (*busy)() = nullptr;
};

CommandResult too_many_network_requests() {
    return relay::failed(relay::err("bad_request", "too many network requests at once (at most " +
                                                       std::to_string(kMaxNetworkTasks) + ")"));
}

CommandResult too_many_dialogs() { return CommandResult::error("ほかのダイアログを閉じてから、もう一度試してください"); }

// ---- the three commands whose bodies belong to the table itself ----

CommandResult app_version() { return CommandResult::value(app_info::kVersion); }

CommandResult open_page(const std::string& page) {
    static const std::pair<const char*, const char*> kPages[] = {
        {"voicevox", "https://voicevox.hiroshiba.jp/"},
        {"download", "https://sorumika.app/download"},
    };
    for (const auto& [key, url] : kPages)
        if (page == key) return CommandResult::value(!shell::open_in_browser(url).has_value());
    return CommandResult::error("unknown page");
}

CommandResult pick_folder(shell::Dialogs& dialogs) {
    const shell::DialogChoice choice = dialogs.pick_folder();
    if (choice.cancelled) return CommandResult::null();
    if (!choice.path) return CommandResult::error("このフォルダは使えません");
    if (auto missing = check_dicdir(*choice.path)) return CommandResult::error(*missing);
    return CommandResult::value(text::utf8_lossy(*choice.path));
}

// ---- the table: every command the page can call ----

const std::vector<Command>& commands() {
    using E = CommandEnv&;
    using A = const Args&;
    static const std::vector<Command> table = {
        {"app_version", Mode::sync, {}, [](E, A) { return app_version(); }},
        {"token_set", Mode::sync, {text("token")}, [](E e, A a) { return token_set(e.state, a.text(0)); }},
        {"token_clear", Mode::sync, {}, [](E e, A) { return token_clear(e.state); }},
        {"token_status", Mode::sync, {}, [](E e, A) { return token_status(e.state); }},
        {"ai_key_set", Mode::sync, {text("key")}, [](E e, A a) { return ai_key_set(e.state, a.text(0)); }},
        {"ai_key_clear", Mode::sync, {}, [](E e, A) { return ai_key_clear(e.state); }},
        {"ai_key_status", Mode::sync, {}, [](E e, A) { return ai_key_status(e.state); }},
        {"open_page", Mode::sync, {text("page")}, [](E, A a) { return open_page(a.text(0)); }},
        {"settings_get", Mode::sync, {}, [](E e, A) { return settings_get(e.state); }},
        {"settings_set", Mode::sync, {{"settings", settings_arg}},
         [](E e, A a) { return settings_set(e.state, a.at<Settings>(0)); }},
        {"userdict_get", Mode::in_order, {},
         [](E e, A) { return list_file::get_command(e.state.userdict_path, userdict::format); }},
        {"userdict_set", Mode::in_order, {record<userdict::read_dicts>("dicts")},
         [](E e, A a) {
             return list_file::set_command(e.state.userdict_path, userdict::format,
                                           a.at<std::vector<userdict::WordDict>>(0), e.state.list_refusals);
         }},
        {"misreads_get", Mode::in_order, {},
         [](E e, A) { return list_file::get_command(e.state.misreads_path, misreads::format); }},
        {"misreads_set", Mode::in_order, {record<misreads::read_records>("records")},
         [](E e, A a) {
             return list_file::set_command(e.state.misreads_path, misreads::format,
                                           a.at<std::vector<misreads::Misread>>(0), e.state.list_refusals);
         }},
        {"costs_get", Mode::in_order, {},
         [](E e, A) { return list_file::get_command(e.state.costs_path, costs::format); }},
        {"costs_set", Mode::in_order, {record<costs::read_records>("records")},
         [](E e, A a) {
             return list_file::set_command(e.state.costs_path, costs::format,
                                           a.at<std::vector<costs::CostRecord>>(0), e.state.list_refusals);
         }},
        {"local_check", Mode::sync, {}, [](E e, A) { return local_check(e.state); }},
        {"analyze_local", Mode::blocking, {text("text")}, [](E e, A a) { return analyze_local(e.state, a.text(0)); }},
        {"pick_folder", Mode::dialog, {}, [](E e, A) { return pick_folder(e.dialogs); }, too_many_dialogs},
        {"file_open_text", Mode::dialog, {}, [](E e, A) { return files::file_open_text(e.dialogs); }, too_many_dialogs},
        {"file_save_text", Mode::dialog, {text("suggestedName"), text("text")},
         [](E e, A a) { return files::file_save_text(e.dialogs, a.text(0), a.text(1)); }, too_many_dialogs},
        {"file_save_bytes", Mode::dialog, {text("suggestedName"), record<ByteArg::read>("bodyBase64")},
         [](E e, A a) { return files::file_save_bytes(e.dialogs, a.text(0), a.at<ByteArg>(1)); }, too_many_dialogs},
        {"file_save_many", Mode::dialog, {text("folder"), record<files::read_named_bytes_list>("files")},
         [](E e, A a) { return files::file_save_many(e.dialogs, a.text(0), a.at<std::vector<files::NamedBytes>>(1)); },
         too_many_dialogs},
        {"http_request", Mode::network, {record<relay::read_request>("req")},
         [](E e, A a) { return relay::http_request(e.state, a.at<relay::RelayRequest>(0)); },
         too_many_network_requests},
        {"ai_request", Mode::network, {record<openai::read_request>("req")},
         [](E e, A a) { return openai::ai_request(e.state, a.at<openai::AiRequest>(0)); },
         too_many_network_requests},
        {"account_request_code", Mode::network, {text("email")},
         [](E e, A a) { return account::account_request_code(e.state, a.text(0)); }, too_many_network_requests},
        {"account_login", Mode::network, {text("email"), text("code"), text("device")},
         [](E e, A a) { return account::account_login(e.state, a.text(0), a.text(1), a.text(2)); },
         too_many_network_requests},
        {"billing_open", Mode::network, {optional_text("item")},
         [](E e, A a) {
             return account::billing_open(e.state, a.at<std::optional<std::string>>(0), [](const std::string& url) {
                 return !shell::open_in_browser(url).has_value();
             });
         },
         too_many_network_requests},
        // The update check is silent: with no room it simply finds nothing.
        {"latest_release", Mode::network, {}, [](E e, A) { return release::latest_release(e.state); },
         [] { return CommandResult::null(); }},
        // the chapter folder of this run; its file work off the main thread, one at a time in call order
        {"chapters_open_folder", Mode::dialog, {},
         [](E e, A) { return chapters::chapters_open_folder(e.state, e.dialogs); }, too_many_dialogs},
        {"chapters_new_folder", Mode::dialog, {text("folder")},
         [](E e, A a) { return chapters::chapters_new_folder(e.state, e.dialogs, a.text(0)); }, too_many_dialogs},
        {"chapters_write", Mode::in_order, {text("name"), record<ByteArg::read>("bodyBase64")},
         [](E e, A a) { return chapters::chapters_write(e.state, a.text(0), a.at<ByteArg>(1)); }},
        {"chapters_read", Mode::in_order, {text("name")},
         [](E e, A a) { return chapters::chapters_read(e.state, a.text(0)); }},
        {"chapters_concat", Mode::in_order, {text_list("names")},
         [](E e, A a) { return chapters::chapters_concat(e.state, a.at<std::vector<std::string>>(0)); }},
    };
    return table;
}

const Command* find(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

// Reads the page arguments in table order; the first that is missing or does not read ends
// the request with the shell's text.
std::variant<Args, std::string> read_args(const Command& c, const json& object) {
    static const json null_value;
    std::vector<std::any> values;
    for (const Arg& arg : c.args) {
        const json* value = &null_value;
        if (object.is_object()) {
            if (auto it = object.find(arg.key); it != object.end()) value = &*it;
        }
        if (value == &null_value && !arg.optional)
            return "command " + std::string(c.name) + " missing required key " + arg.key;
        try {
            values.push_back(arg.read(*value));
        } catch (const json_read::ReadError& e) {
            return "invalid args `" + std::string(arg.key) + "` for command `" + c.name + "`: " + e.what();
        }
    }
    return Args(std::move(values));
}

// Runs one request to its end and sends its one answer. A failure inside the command becomes
// its error answer.
void run(const Command& c, CommandEnv& env, IpcRequest& request) {
    CommandResult result;
    try {
        auto args = read_args(c, request.args);
        if (auto* refused = std::get_if<std::string>(&args))
            result = CommandResult::error(*refused);
        else
            result = c.body(env, std::get<Args>(args));
    } catch (const std::exception& e) {
        result = CommandResult::error("command " + std::string(c.name) + " failed: " + e.what());
    } catch (...) {
        result = CommandResult::error("command " + std::string(c.name) + " failed");
    }
    if (result.ok && result.bytes && request.reply_bytes)
        request.reply_bytes(std::move(result.bytes));
    else
        request.reply(result.ok, result.text());
}

}  // namespace

bool command_table(CommandEnv& env, IpcRequest request) {
    const Command* command = find(request.command);
    if (!command) return false;
    if (command->mode == Mode::sync) {
        run(*command, env, request);
        return true;
    }
    // The request stays here until the runtime takes the task, so a refused one is still answered.
    auto shared = std::make_shared<IpcRequest>(std::move(request));
    auto task = [command, env, shared]() mutable { run(*command, env, *shared); };
    bool taken = true;
    switch (command->mode) {
        case Mode::network: taken = env.runtime.spawn_network(std::move(task)); break;
        case Mode::dialog: taken = env.runtime.spawn_dialog(std::move(task)); break;
        case Mode::blocking: env.runtime.spawn_blocking(std::move(task)); break;
        case Mode::in_order:
            // A long list is read, checked and written without holding up the window.
            env.runtime.spawn_in_order(std::move(task));
            break;
        default: env.runtime.spawn(std::move(task)); break;
    }
    if (!taken) {
        const CommandResult refused = command->busy();
        shared->reply(refused.ok, refused.json);
    }
    return true;
}

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const Command& c : commands()) names.emplace_back(c.name);
    return names;
}

std::string not_found_text(const std::string& command) {
    return "command " + input_limits::quoted(command) + " not found";
}

}  // namespace sorumika
