/*
 * Takes the page's script messages, checks them and passes them on as commands. The constructor
 * connects on_message to the "ipc" handler; on_message wraps the WebKit reply in a MessageSink,
 * refuses bad messages through it, and gives good ones to dispatch together with the sink. The
 * ChannelState is shared by the channel, the signal's data, the sinks and the byte road's handler,
 * so it outlives the IpcChannel while any of them remains, and its open flag tells them that the
 * channel is closed.
 */
#include "shell/ipc.h"

#include <utility>

#include "command_result.h"
#include "shell/byte_road.h"
#include "shell/ipc_reply.h"
#include "strict_json.h"

namespace sorumika::shell {
namespace {

// The WebKit reply of one script message.
class MessageSink : public AnswerSink {
  public:
    // Takes its own references to the reply and the context, since an answer may come long after
    // the signal handler has returned.
    MessageSink(std::shared_ptr<ChannelState> channel, WebKitScriptMessageReply* reply, JSCContext* context)
        : channel_(std::move(channel)),
          reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~MessageSink() override {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;

    void send(bool ok, std::string text) override {
        // Checked when the answer is sent, not when the request arrives, so a command that
        // finishes after close is dropped silently.
        if (!channel_->open) return;
        if (!ok) {
            webkit_script_message_reply_return_error_message(reply_, text.c_str());
            return;
        }
        // One JS string: the page parses it. Far cheaper than building a tree of JS values.
        auto* owned = new std::string(std::move(text));
        // The bytes wrap the moved string without copying it; the free function deletes the string
        // when the last reference to the bytes goes.
        GBytes* bytes = g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
        JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

    // Never given one: this road answers JSON texts only.
    void send_bytes(std::string record, std::shared_ptr<const std::string> bytes) override {
        send(true, CommandResult{true, std::move(record), std::move(bytes)}.text());
    }

  private:
    std::shared_ptr<ChannelState> channel_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& channel = *static_cast<std::shared_ptr<ChannelState>*>(data);
    // FALSE leaves the message unhandled. Past this point each path returns TRUE and answers
    // through the sink, refusals included.
    if (!channel->open) return FALSE;
    auto sink = std::make_unique<MessageSink>(channel, reply, jsc_value_get_context(value));

    if (!shows_own_page(*channel)) {
        sink->send(false, error_text("IPC refused: the message does not come from the application's page"));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        sink->send(false, error_text("IPC message must be a JSON text"));
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    auto message = strict_json::parse(raw, strict_json::Positions::dropped);
    g_free(raw);
    if (!message) {
        sink->send(false, error_text("IPC message refused: " + message.error()));
        return TRUE;
    }
    // Points into the parsed message, so the message has to stay alive until dispatch has copied
    // the name.
    const strict_json::Node* command = strict_json::member(*message, "cmd");
    if (!command || command->kind != strict_json::Kind::string) {
        sink->send(false, error_text("IPC message must be a JSON object with a command name \"cmd\""));
        return TRUE;
    }
    // A message without "args" keeps this empty object: {"cmd":"x"} runs with {}, while
    // {"cmd":"x","args":[1]} is refused below. Moving the "args" member out leaves the "cmd" node
    // untouched.
    strict_json::Node args;
    args.kind = strict_json::Kind::object;
    for (auto& [key, member] : message->members)
        if (key == "args") args = std::move(member);
    if (args.kind != strict_json::Kind::object) {
        sink->send(false, error_text("IPC message arguments \"args\" must be a JSON object"));
        return TRUE;
    }
    dispatch(*channel, command->text, std::move(args), std::move(sink));
    return TRUE;
}

}  // namespace

IpcChannel::IpcChannel(WebKitUserContentManager* manager, std::string origin, IpcHandler handler,
                       StreamsBytes streams_bytes)
    : shared_(std::make_shared<ChannelState>()), manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))) {
    shared_->origin = std::move(origin);
    shared_->handler = std::move(handler);
    shared_->streams_bytes = std::move(streams_bytes);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager_, "ipc", nullptr);
    // The signal holds its own heap-allocated shared_ptr to the state; the destroy callback
    // deletes it once the handler is disconnected.
    signal_ = g_signal_connect_data(
        manager_, "script-message-with-reply-received::ipc", G_CALLBACK(on_message),
        new std::shared_ptr<ChannelState>(shared_),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ChannelState>*>(data); }, GConnectFlags{});
}

IpcChannel::~IpcChannel() {
    // Closing comes first, so that answers still on their way find the channel shut even though
    // their sinks keep the state alive.
    close();
    g_signal_handler_disconnect(manager_, signal_);
    g_object_unref(manager_);
}

void IpcChannel::attach(WebKitWebView* view) {
    // Until a view is attached, shows_own_page is false and script messages are refused. The
    // pointer is borrowed, and close clears it.
    shared_->view = view;
}

ByteRoadHandler IpcChannel::byte_road() const {
    // Captures the shared state rather than this, so the handler may outlive the channel object.
    return [channel = shared_](WebKitURISchemeRequest* request) { take_byte_request(channel, request); };
}

void IpcChannel::close() {
    shared_->open = false;
    shared_->view = nullptr;
}

}  // namespace sorumika::shell
