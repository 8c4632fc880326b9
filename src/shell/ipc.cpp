#include "shell/ipc.h"

#include <atomic>
#include <exception>
#include <utility>

#include "input_limits.h"

namespace sorumika::shell {

struct IpcChannel::Shared {
    std::string origin;
    IpcHandler handler;
    WebKitWebView* view = nullptr;
    bool open = true;  // main thread only
};

namespace {

using nlohmann::json;

std::string error_text(const std::string& text) { return json(text).dump(); }

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// The WebKit reply of one request. Created, used and freed on the main thread only.
class ReplySink {
public:
    ReplySink(std::shared_ptr<IpcChannel::Shared> channel, WebKitScriptMessageReply* reply, JSCContext* context)
        : channel_(std::move(channel)),
          reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ReplySink() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    ReplySink(const ReplySink&) = delete;
    ReplySink& operator=(const ReplySink&) = delete;

    void send(bool ok, std::string text) {
        if (!channel_->open) return;
        if (!ok) {
            webkit_script_message_reply_return_error_message(reply_, text.c_str());
            return;
        }
        // One JS string: the page parses it. Far cheaper than building a tree of JS values.
        auto* owned = new std::string(std::move(text));
        GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                   [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
        JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

private:
    std::shared_ptr<IpcChannel::Shared> channel_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

struct Delivery {
    ReplySink* sink;
    bool ok;
    std::string text;
};

gboolean deliver(gpointer data) {
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    std::unique_ptr<ReplySink> sink(delivery->sink);
    sink->send(delivery->ok, std::move(delivery->text));
    return G_SOURCE_REMOVE;
}

// Shared by every copy of one request's reply function: the first answer wins. A request
// whose every copy is dropped unanswered still gets an answer, so the page never hangs.
class PendingReply {
public:
    PendingReply(ReplySink* sink, std::string command) : sink_(sink), command_(std::move(command)) {}
    ~PendingReply() {
        if (!answered_.exchange(true)) post(false, error_text("command " + command_ + " ended without an answer"));
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(bool ok, std::string text) {
        if (answered_.exchange(true)) return;
        post(ok, std::move(text));
    }

private:
    void post(bool ok, std::string text) {
        auto* delivery = new Delivery{std::exchange(sink_, nullptr), ok, std::move(text)};
        if (on_main_thread()) {
            deliver(delivery);
        } else {
            // Async commands answer from worker threads; WebKit is only touched on the main thread.
            g_idle_add_full(G_PRIORITY_DEFAULT, deliver, delivery, nullptr);
        }
    }

    std::atomic<bool> answered_{false};
    ReplySink* sink_;
    std::string command_;
};

bool shows_own_page(const IpcChannel::Shared& shared) {
    if (!shared.view) return false;
    const char* uri = webkit_web_view_get_uri(shared.view);
    if (!uri) return false;
    std::string_view page(uri);
    return page == shared.origin || page.starts_with(shared.origin + "/");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& channel = *static_cast<std::shared_ptr<IpcChannel::Shared>*>(data);
    if (!channel->open) return FALSE;
    auto sink = std::make_unique<ReplySink>(channel, reply, jsc_value_get_context(value));

    if (!shows_own_page(*channel)) {
        sink->send(false, error_text("IPC refused: the message does not come from the application's page"));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        sink->send(false, error_text("IPC message must be a JSON text"));
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    // Refused before parsing: a deep value would overflow the stack of whatever walks it later.
    const bool too_deep = input_limits::nests_too_deep(raw);
    json message = too_deep ? json(nullptr) : json::parse(raw, nullptr, false);
    g_free(raw);
    if (too_deep) {
        sink->send(false, error_text("IPC message refused: " + input_limits::too_deep_text()));
        return TRUE;
    }
    if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        sink->send(false, error_text("IPC message must be a JSON object with a command name \"cmd\""));
        return TRUE;
    }
    json args = message.contains("args") ? std::move(message["args"]) : json::object();
    if (!args.is_object()) {
        sink->send(false, error_text("IPC message arguments \"args\" must be a JSON object"));
        return TRUE;
    }

    std::string command = message["cmd"].get<std::string>();
    auto pending = std::make_shared<PendingReply>(sink.release(), command);
    IpcCall call{command, std::move(args),
                 [pending](bool ok, std::string text) { pending->answer(ok, std::move(text)); }};
    try {
        channel->handler(std::move(call));
    } catch (const std::exception& e) {
        pending->answer(false, error_text("command " + input_limits::quoted(command) + " failed: " + e.what()));
    }
    return TRUE;
}

}  // namespace

IpcChannel::IpcChannel(WebKitUserContentManager* manager, std::string origin, IpcHandler handler)
    : shared_(std::make_shared<Shared>()), manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))) {
    shared_->origin = std::move(origin);
    shared_->handler = std::move(handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager_, "ipc", nullptr);
    signal_ = g_signal_connect_data(
        manager_, "script-message-with-reply-received::ipc", G_CALLBACK(on_message),
        new std::shared_ptr<Shared>(shared_),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Shared>*>(data); }, GConnectFlags{});
}

IpcChannel::~IpcChannel() {
    close();
    g_signal_handler_disconnect(manager_, signal_);
    g_object_unref(manager_);
}

void IpcChannel::attach(WebKitWebView* view) { shared_->view = view; }

void IpcChannel::close() {
    shared_->open = false;
    shared_->view = nullptr;
}

}  // namespace sorumika::shell
