#pragma once
// What the IPC channel's two roads (script messages and the byte road) share: the channel's
// state, the check that a request comes from the application's own page, and the one answer
// of each request.
#include <atomic>
#include <memory>
#include <string>

#include "strict_json.h"
#include <webkit2/webkit2.h>

#include "shell/ipc_call.h"

namespace sorumika::shell {

struct ByteUploads;  // the byte road's calls whose bytes are still arriving (shell/byte_road.cpp)

struct ChannelState {
    std::string origin;
    IpcHandler handler;
    StreamsBytes streams_bytes;  // may be empty: every call waits for all its bytes
    WebKitWebView* view = nullptr;
    bool open = true;                      // main thread only
    std::shared_ptr<ByteUploads> uploads;  // main thread only; made by the first upload
};

// Where one request's answer goes. Created, used and freed on the main thread only; sends
// nothing once the channel is closed.
class AnswerSink {
  public:
    virtual ~AnswerSink() = default;
    virtual void send(bool ok, std::string text) = 0;
    // A value made of raw bytes, alone or in a record (IpcBytesReply); only sinks whose road
    // carries them are given one.
    virtual void send_bytes(std::string record, std::shared_ptr<const std::string> bytes) = 0;
};

// An error text as the page receives it: a JSON string.
std::string error_text(const std::string& text);

// True while the channel's view shows a page of the channel's origin.
bool shows_own_page(const ChannelState& channel);

// Hands one request to the channel's handler with a reply function that answers exactly once:
// the first answer wins, later ones are ignored, and a request whose every copy of the reply
// is dropped unanswered still gets an error answer, so the page never hangs. With
// `raw_answers` the call may also answer raw bytes (IpcCall::reply_bytes).
void dispatch(ChannelState& channel, std::string command, strict_json::Node args, std::unique_ptr<AnswerSink> sink,
              bool raw_answers = false);

}  // namespace sorumika::shell
