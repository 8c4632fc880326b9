/*
 * Brings the one answer of each request from whatever thread produced it to its sink on the main
 * thread. dispatch wraps the sink in a PendingReply shared by the call's reply functions; the
 * first answer claims an atomic flag and moves the sink into a Delivery, which deliver sends and
 * frees.
 */
#include "shell/ipc_reply.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "input_limits.h"

namespace sorumika::shell {
namespace {

bool on_main_thread() {
    // The thread that runs the main loop owns GLib's default context while it iterates it.
    return g_main_context_is_owner(g_main_context_default());
}

struct Delivery {
    AnswerSink* sink;
    bool ok;
    std::string text;
    std::shared_ptr<const std::string> bytes;  // a raw value (with `text` its record, if any)
};

gboolean deliver(gpointer data) {
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    std::unique_ptr<AnswerSink> sink(delivery->sink);
    // The pointer decides, not the size: an empty byte string still goes out as bytes.
    if (delivery->bytes)
        sink->send_bytes(std::move(delivery->text), std::move(delivery->bytes));
    else
        sink->send(delivery->ok, std::move(delivery->text));
    return G_SOURCE_REMOVE;
}

// Shared by every copy of one request's reply function.
class PendingReply {
  public:
    // Held as a raw pointer because the last copy of the reply may be dropped on a worker thread,
    // while the sink must be freed on the main thread by deliver.
    PendingReply(std::unique_ptr<AnswerSink> sink, std::string command)
        : sink_(sink.release()), command_(std::move(command)) {}
    ~PendingReply() {
        // Runs when the last reply copy is gone; the flag tells whether an answer was already
        // given.
        if (!answered_.exchange(true)) post(false, error_text("command " + command_ + " ended without an answer"));
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(bool ok, std::string text) {
        // The exchange lets just one caller through, even when threads race, so only the winner
        // touches sink_.
        if (answered_.exchange(true)) return;
        post(new Delivery{std::exchange(sink_, nullptr), ok, std::move(text), nullptr});
    }
    void answer_bytes(std::string record, std::shared_ptr<const std::string> bytes) {
        if (answered_.exchange(true)) return;
        post(new Delivery{std::exchange(sink_, nullptr), true, std::move(record), std::move(bytes)});
    }

  private:
    void post(bool ok, std::string text) {
        post(new Delivery{std::exchange(sink_, nullptr), ok, std::move(text), nullptr});
    }
    void post(Delivery* delivery) {
        if (on_main_thread()) {
            deliver(delivery);
        } else {
            // Async commands answer from worker threads; WebKit is only touched on the main thread.
            g_idle_add_full(G_PRIORITY_DEFAULT, deliver, delivery, nullptr);
        }
    }

    std::atomic<bool> answered_{false};
    AnswerSink* sink_;
    std::string command_;
};

}  // namespace

std::string error_text(const std::string& text) {
    return nlohmann::json(text).dump();
}

bool shows_own_page(const ChannelState& channel) {
    if (!channel.view) return false;
    const char* uri = webkit_web_view_get_uri(channel.view);
    if (!uri) return false;
    std::string_view page(uri);
    return page == channel.origin || page.starts_with(channel.origin + "/");
}

void dispatch(ChannelState& channel, std::string command, strict_json::Node args, std::unique_ptr<AnswerSink> sink,
              bool raw_answers) {
    // This local copy outlives the handler call, so an exception's text is answered before the
    // destructor could report a missing answer. If the handler had already answered, the
    // exception's text is ignored.
    auto pending = std::make_shared<PendingReply>(std::move(sink), command);
    IpcCall call{command, std::move(args),
                 [pending](bool ok, std::string text) { pending->answer(ok, std::move(text)); }, nullptr};
    if (raw_answers)
        call.reply_bytes = [pending](std::string record, std::shared_ptr<const std::string> bytes) {
            pending->answer_bytes(std::move(record), std::move(bytes));
        };
    try {
        channel.handler(std::move(call));
    } catch (const std::exception& e) {
        pending->answer(false, error_text("command " + input_limits::quoted(command) + " failed: " + e.what()));
    }
}

}  // namespace sorumika::shell
