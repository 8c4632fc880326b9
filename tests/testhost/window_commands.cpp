/*
 * Supplies extra commands with which tests inspect the real window and exercise its message
 * channel. window_test_commands() returns one function that picks a branch by command name, reads
 * arguments through the small helpers here and replies in JSON text. Quick commands reply before
 * returning, while sleeping and file writing run on env.runtime and reply from there.
 */
#include "window_commands.h"

#include <chrono>
#include <string>
#include <thread>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "strict_json.h"

#include "atomic_file.h"
#include "shell/desktop.h"

namespace sorumika::testhost {
namespace {

using nlohmann::json;

// Without a main window the result is JSON null, and test_window still replies with success.
json window_facts() {
    std::optional<shell::WindowFacts> facts = shell::main_window_facts();
    if (!facts) return nullptr;
    json menu = json::array();
    for (const shell::ShownSubmenu& submenu : facts->menu) {
        json items = json::array();
        for (const shell::ShownItem& item : submenu.items) {
            items.push_back({{"label", item.label}, {"separator", item.separator}, {"sensitive", item.sensitive}});
        }
        menu.push_back({{"title", submenu.title}, {"items", items}});
    }
    return {{"title", facts->title},
            {"width", facts->width},
            {"height", facts->height},
            {"page_width", facts->page_width},
            {"page_height", facts->page_height},
            {"menu", menu},
            {"icon", {{"width", facts->icon_width}, {"height", facts->icon_height}}}};
}

// Byte i holds i % 251, so byte 250 is 250 and byte 251 starts again at 0; a receiver can work out
// the expected content from the size alone.
std::string bytes_as_base64(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    // GLib allocates the text, so it is copied into a std::string and released with g_free.
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded(text);
    g_free(text);
    return encoded;
}

// Counts the decoded bytes, not the characters: "AAAA" gives 3. Decoding overwrites its input,
// hence the copy.
size_t base64_size(const std::string& text) {
    gsize size = 0;
    std::string copy = text;  // decoded in place
    g_base64_decode_inplace(copy.data(), &size);
    return size;
}

// A page value handed back as it came (test_reject echoes one).
json as_json(const strict_json::Node& node) {
    using strict_json::Kind;
    // A number is kept as its source text, so it is parsed again to come out as a JSON number and
    // not as a string. Arrays and objects recurse.
    switch (node.kind) {
        case Kind::boolean:
            return node.boolean;
        case Kind::number:
            return json::parse(node.text);
        case Kind::string:
            return node.text;
        case Kind::array: {
            json out = json::array();
            for (const auto& item : node.items) out.push_back(as_json(item));
            return out;
        }
        case Kind::object: {
            json out = json::object();
            for (const auto& [key, member] : node.members) out[key] = as_json(member);
            return out;
        }
        default:
            return nullptr;
    }
}

// Returns null when the key is absent, so callers check before they dereference.
const strict_json::Node* arg(const IpcRequest& request, const char* key) {
    return strict_json::member(request.args, key);
}

// A missing key, or a value that is not a plain unsigned number, counts as 0: test_send then sends
// an empty string and test_sleep does not wait.
std::size_t size_arg(const IpcRequest& request, const char* key) {
    const strict_json::Node* value = arg(request, key);
    return value && strict_json::is_plain_unsigned(*value) ? std::stoull(value->text) : 0;
}

// On failure this has already sent the error reply, so the caller must not reply again. After
// true, arg() for the same key can be dereferenced. A value of another type gets the same
// "missing" text.
bool string_arg(const IpcRequest& request, const char* key) {
    if (const auto* value = arg(request, key); value && value->kind == strict_json::Kind::string) return true;
    request.reply(false, json("command " + request.command + " missing required key " + key).dump());
    return false;
}

}  // namespace

// The function returns true once a name is recognised, even if its arguments were refused, and
// false for a name it does not know.
ExtraCommands window_test_commands() {
    return [](CommandEnv& env, IpcRequest& request) {
        const std::string& name = request.command;
        if (name == "test_window") {
            request.reply(true, window_facts().dump());
        } else if (name == "test_close_window") {
            // As the close button: the page is asked before the window goes.
            request.reply(true, "null");
            // The reply goes out first, while the page that asked is still there to receive it.
            shell::close_main_window();
        } else if (name == "test_sleep") {
            const long ms = static_cast<long>(size_arg(request, "ms"));
            // The task runs after this call may have returned, so it copies the reply function and
            // the number instead of keeping a reference to the request.
            env.runtime.spawn([reply = request.reply, ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                reply(true, "null");
            });
        } else if (name == "test_receive") {
            if (string_arg(request, "bodyBase64")) {
                request.reply(true, json(base64_size(arg(request, "bodyBase64")->text)).dump());
            }
        } else if (name == "test_send") {
            request.reply(true, json(bytes_as_base64(size_arg(request, "size"))).dump());
        } else if (name == "test_write_file") {
            if (string_arg(request, "path")) {
                const std::string path = arg(request, "path")->text;
                const size_t size = size_arg(request, "size");
                env.runtime.spawn([reply = request.reply, path, size] {
                    std::string bytes(size, '\0');
                    // The first term repeats every 256 bytes; the shift adds one for each 2048
                    // bytes, so neighbouring blocks differ: byte 0 is 0 and byte 2048 is 1.
                    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + (i >> 11)) & 255);
                    // The clock starts after the buffer is filled, so "ms" covers replace_file
                    // alone.
                    const auto start = std::chrono::steady_clock::now();
                    const auto written = replace_file(path, bytes);
                    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                    if (!written)
                        reply(false, json(written.error()).dump());
                    else
                        reply(true, json{{"ms", took.count()}}.dump());
                });
            }
        } else if (name == "test_reject") {
            const strict_json::Node* value = arg(request, "value");
            // Always replies as an error, carrying the caller's own value, or null if none was
            // given.
            request.reply(false, value ? as_json(*value).dump() : "null");
        } else if (name == "test_echo") {
            // Sends the text back without decoding it, so the same characters travel both ways.
            if (string_arg(request, "bodyBase64")) request.reply(true, json(arg(request, "bodyBase64")->text).dump());
        } else {
            return false;
        }
        return true;
    };
}

}  // namespace sorumika::testhost
