// sorumika_testhost: test equipment built from the program's own library and command table.
// Never installed.
//
//   --headless             no window: one request a line on standard input,
//                            {"id":ID,"cmd":"NAME","args":{...}}   ("args" may be left out)
//                          dispatched through the command table exactly as an IPC request;
//                          one reply a line on standard output, in the order they finish,
//                            {"id":ID,"ok":VALUE}  or  {"id":ID,"err":VALUE}
//                          A name outside the table gets the not-found text; a line that is not
//                          a request gets {"id":ID or null,"err":"bad request line: ..."}; so does
//                          a line nested too deep (its id when that is a plain value). Lines are
//                          read by the program's own JSON reader, as the window reads messages.
//                          A request with "bytes":true takes the byte road, as the window's page
//                          does for large answers: an answer carrying bytes comes as
//                            {"id":ID,"ok":RECORD,"bytes":N} and a newline, then N raw bytes,
//                          where RECORD holds {"$bytes":0} in the bytes' place (or is only that).
//                          At end of input the pending replies are written, then exit 0.
//   --config-dir DIR       the configuration folder (default: the XDG one)
//   --dialog-answers FILE  each native dialog takes the next answer (see answer_dialogs.h)
//   --dialog-log FILE      each native dialog appends what it was asked (see answer_dialogs.h)
//   --openai-origin URL, --release-url URL, --time-scale X   the fixed peers (Peers)
//   --automation           window mode for WebKitWebDriver (added with the desktop shell)
//   --report-status        window mode: print a line when the status line is first written
//                          (for the start-up benchmark; see status_report.h)
//   --list-commands        print the command table's names, one a line, and exit
// A bad option: usage on standard error, exit 2.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "answer_dialogs.h"
#include "lib.h"
#include "status_report.h"
#include "window_commands.h"
#include "app_state.h"
#include "command_result.h"
#include "command_table.h"
#include "input_limits.h"
#include "runtime.h"
#include "shell/config_dir.h"
#include "strict_json.h"

namespace {

using nlohmann::json;
using sorumika::strict_json::Kind;
using namespace sorumika;

struct Options {
    bool headless = false;
    bool automation = false;
    bool report_status = false;
    bool list_commands = false;
    std::optional<std::filesystem::path> config_dir;
    std::optional<std::filesystem::path> dialog_answers;
    std::optional<std::filesystem::path> dialog_log;
    Peers peers;
};

void usage() {
    std::cerr << "usage: sorumika_testhost [--headless | --automation | --report-status | --list-commands]\n"
                 "                         [--config-dir DIR]\n"
                 "                         [--dialog-answers FILE] [--dialog-log FILE] [--openai-origin URL]\n"
                 "                         [--release-url URL] [--time-scale X]\n";
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--automation") {
            o.automation = true;
        } else if (arg == "--report-status") {
            o.report_status = true;
        } else if (arg == "--list-commands") {
            o.list_commands = true;
        } else if (arg == "--config-dir" && (v = value())) {
            o.config_dir = *v;
        } else if (arg == "--dialog-answers" && (v = value())) {
            o.dialog_answers = *v;
        } else if (arg == "--dialog-log" && (v = value())) {
            o.dialog_log = *v;
        } else if (arg == "--openai-origin" && (v = value())) {
            o.peers.openai_origin = *v;
        } else if (arg == "--release-url" && (v = value())) {
            o.peers.release_url = *v;
        } else if (arg == "--time-scale" && (v = value())) {
            try {
                o.peers.time_scale = std::stod(*v);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (!(o.peers.time_scale > 0)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (o.headless && o.report_status) return std::nullopt;
    return o;
}

// The request and reply streams on descriptors of their own: programs the commands start
// (the browser opener) inherit standard input and output, and must not read requests or
// write into the replies. They get /dev/null and standard error instead.
struct Protocol {
    FILE* in;
    FILE* out;
};

Protocol take_protocol_streams() {
    const int in = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(2, 1) < 0) {
        std::perror("sorumika_testhost");
        std::exit(2);
    }
    ::close(null);
    return {::fdopen(in, "r"), ::fdopen(out, "w")};
}

// One reply line per request; async replies come from pool threads.
class ReplyWriter {
  public:
    explicit ReplyWriter(FILE* out) : out_(out) {}
    // `id` as JSON text.
    void write(const std::string& id, bool ok, const std::string& value_json) {
        // The value is written as it is, not copied into a line first: answers reach several MB.
        const std::string head = "{\"id\":" + id + (ok ? ",\"ok\":" : ",\"err\":");
        std::lock_guard lock(mutex_);
        std::fwrite(head.data(), 1, head.size(), out_);
        std::fwrite(value_json.data(), 1, value_json.size(), out_);
        std::fwrite("}\n", 1, 2, out_);
        std::fflush(out_);
    }

    // An answer of the byte road: the record (empty for bytes alone) on a line, then the bytes.
    void write_bytes(const std::string& id, const std::string& record, const std::string& bytes) {
        const std::string head = "{\"id\":" + id + ",\"ok\":" + (record.empty() ? std::string(kBytesPlace) : record) +
                                 ",\"bytes\":" + std::to_string(bytes.size()) + "}\n";
        std::lock_guard lock(mutex_);
        std::fwrite(head.data(), 1, head.size(), out_);
        std::fwrite(bytes.data(), 1, bytes.size(), out_);
        std::fflush(out_);
    }

  private:
    FILE* out_;
    std::mutex mutex_;
};

constexpr const char* kNotARequest = "expected {\"id\":…,\"cmd\":\"…\",\"args\":{…}}";

// A request's id as its answer carries it: a plain value as written, anything else as null.
std::string id_text(const strict_json::Node* id) {
    if (!id) return "null";
    switch (id->kind) {
        case Kind::number:
            return id->text;
        case Kind::string:
            return json(id->text).dump();
        case Kind::boolean:
            return id->boolean ? "true" : "false";
        default:
            return "null";
    }
}

// The id of a line the reader refused, when the line is JSON at all (a line nested too deep is):
// found by a lenient parser that only looks at the top level's "id".
std::string id_of_unread(const std::string& line) {
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object()) return "null";
    const auto it = request.find("id");
    return it != request.end() && it->is_primitive() ? it->dump() : "null";
}

std::optional<std::string> read_line(FILE* in) {
    char* buffer = nullptr;
    size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, in);
    std::optional<std::string> line;
    if (n >= 0) line.emplace(buffer, static_cast<size_t>(n) - (n > 0 && buffer[n - 1] == '\n'));
    std::free(buffer);
    return line;
}

// Reads {"id":…,"cmd":"…","args":{…}} lines from standard input and dispatches each through the
// command table exactly as an IPC request. At end of input waits for pending replies.
int run_headless(CommandEnv& env, Protocol protocol) {
    ReplyWriter out(protocol.out);
    while (const auto read = read_line(protocol.in)) {
        const std::string& line = *read;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Read by the program's own reader, as the window's channel reads a message.
        auto request = strict_json::parse(line, strict_json::Positions::dropped);
        if (!request) {
            const bool too_deep = request.error() == input_limits::too_deep_text();
            out.write(id_of_unread(line), false,
                      json("bad request line: " + (too_deep ? request.error() : std::string(kNotARequest))).dump());
            continue;
        }
        const std::string id = id_text(strict_json::member(*request, "id"));
        const strict_json::Node* command = strict_json::member(*request, "cmd");
        const strict_json::Node* args = strict_json::member(*request, "args");
        if (request->kind != Kind::object || !command || command->kind != Kind::string ||
            (args && args->kind != Kind::object)) {
            out.write(id, false, json(std::string("bad request line: ") + kNotARequest).dump());
            continue;
        }
        IpcRequest ipc{command->text, {}, [&out, id](bool ok, std::string value) { out.write(id, ok, value); }};
        ipc.args.kind = Kind::object;
        if (args) ipc.args = *args;
        if (const auto* road = strict_json::member(*request, "bytes");
            road && road->kind == Kind::boolean && road->boolean)
            ipc.reply_bytes = [&out, id](std::string record, std::shared_ptr<const std::string> bytes) {
                out.write_bytes(id, record, *bytes);
            };
        command_table(env, std::move(ipc));
    }
    env.runtime.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    if (options->list_commands) {
        for (const std::string& name : command_names()) std::cout << name << '\n';
        return 0;
    }
    if (!options->headless) {
        // The real window; with --automation WebKitWebDriver drives it.
        DesktopOptions desktop;
        desktop.config_dir = options->config_dir;
        desktop.peers = options->peers;
        desktop.automation = options->automation;
        try {
            if (options->dialog_answers || options->dialog_log)
                desktop.dialogs =
                    std::make_unique<testhost::AnswerDialogs>(options->dialog_answers, options->dialog_log);
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return 2;
        }
        desktop.extra_commands = testhost::window_test_commands();
        if (options->report_status) testhost::report_status_written();
        run_desktop(std::move(desktop));
    }
    std::optional<testhost::AnswerDialogs> dialogs;
    try {
        dialogs.emplace(options->dialog_answers, options->dialog_log);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
    auto state = make_app_state(options->config_dir.value_or(shell::config_dir()), options->peers, desktop_platform());
    Runtime runtime;
    CommandEnv env{*state, *dialogs, runtime};
    return run_headless(env, take_protocol_streams());
}
